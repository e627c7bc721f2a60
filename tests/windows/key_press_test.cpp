// A key typed at the terminal where dmxtest.exe runs under wine stops the run: RTS set, the
// device closed, status 0, and the console still showing the last progress line. A live run's
// keys typed there are taken as what they ask for, and none is left in the console at the end.
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tool_test::frames_in;

// What the file holds so far; empty until it is there.
std::string contents_of_file(const std::string &path) { return text_files::read_file(path).value_or(""); }

// Makes one shell word of any text: a quote inside closes the string, adds an escaped quote and
// reopens it, so it's becomes 'it'\''s'.
std::string quoted(const std::string &word) {
    std::string result = "'";
    for (char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Polls every 20 ms for about 20 seconds. The condition is tested before the deadline, so it is
// evaluated at least once, and one already met returns without sleeping.
bool eventually(const std::function<bool()> &condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A program under wine in a tmux session of its own, with a folder for the files it leaves.
class TerminalSession {
public:
    TerminalSession() : folder_(fs::temp_directory_path() / ("dmxtest-key-" + std::to_string(::getpid()))) {
        fs::create_directories(folder_);
    }
    ~TerminalSession() {
        tmux("kill-server");
        fs::remove_all(folder_);
    }
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;

    // Types the letters as they are.
    void type(const std::string &keys) { tmux("send-keys -l " + quoted(keys)); }
    // Presses keys by tmux's names for them (Escape, PPage), in one go.
    void press(const std::string &key_names) { tmux("send-keys " + key_names); }
    std::string screen() {
        tmux("capture-pane -p > " + quoted(path("screen.txt")));
        return contents_of_file(path("screen.txt"));
    }
    std::string path(const char *name) const { return (folder_ / name).string(); }
    std::string status() const { return contents_of_file(path("status.txt")); }

protected:
    // The shell command leaves its status in status.txt; the session stays a minute for the screen.
    void start(const std::string &command) {
        const std::string run =
            command + " && status=0 || status=$?; echo $status >" + quoted(path("status.txt")) + "; sleep 60";
        tmux("new-session -d -x 120 -y 20 -- sh -c " + quoted(run));
    }

private:
    void tmux(const std::string &arguments) {
        // A socket of its own keeps kill-server away from other tmux sessions. The exit status is
        // dropped, so a failed start shows up as frames that never arrive.
        std::system((quoted(TMUX) + " -S " + quoted(path("tmux")) + " " + arguments).c_str());
    }
    fs::path folder_;
};

// dmxtest.exe on the virtual interface, which records what it is asked to do.
class TerminalRun : public TerminalSession {
public:
    // The arguments and the virtual interface's settings are words that need no quoting.
    explicit TerminalRun(const std::string &arguments = "", const std::string &settings = "") {
        const std::string record = quoted(path("record.txt")), errors = quoted(path("errors.txt"));
        start("sh " + quoted(WINE_AGAIN) + " " + record + " " + errors + " -- env DMXTEST_VIRTUAL_RECORD=" + record +
              " " + settings + " " + quoted(WINE) + " " + quoted(DMXTEST_EXE) + " " + arguments + " 2>" + errors);
    }

    bool stopped() const {
        const std::vector<std::string> lines = calls();
        return std::find(lines.begin(), lines.end(), "FT_W32_EscapeCommFunction handle=1 function=3 SETRTS -> 1") !=
               lines.end();
    }

    unsigned frames_written() const { return frames_in(text_files::lines_in_file(path("record.txt"))); }
    // Whether a frame went out with these bytes, as the record writes them ("00*5,65*1,00*507").
    bool sent(const std::string &data) const {
        const std::vector<std::string> lines = text_files::lines_in_file(path("record.txt"));
        return std::find(lines.begin(), lines.end(), "line data=" + data) != lines.end();
    }
    std::vector<std::string> calls() const {
        std::vector<std::string> calls;
        for (const std::string &line : text_files::lines_in_file(path("record.txt")))
            if (line.rfind("line ", 0) != 0) calls.push_back(line);
        return calls;
    }
};

TEST(KeyPressAtTheTerminal, StopsTheRunWithRtsSetAndTheDeviceClosed) {
    TerminalRun run;
    ASSERT_TRUE(eventually([&] { return run.frames_written() >= 3; })) << run.screen();
    run.type("k");
    ASSERT_TRUE(eventually([&] { return !run.status().empty(); })) << run.screen();

    EXPECT_EQ(run.status(), "0\n");
    EXPECT_EQ(contents_of_file(run.path("errors.txt")), "");
    const std::vector<std::string> calls = run.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.end()[-2], "FT_W32_EscapeCommFunction handle=1 function=3 SETRTS -> 1");
    EXPECT_EQ(calls.back(), "FT_W32_CloseHandle handle=1 -> 1");
    // The screen keeps no trailing blanks: the progress line's closing space is not there.
    const std::string last_progress = "Sending DMX frame #" + std::to_string(run.frames_written() - 1);
    EXPECT_EQ(run.screen().rfind("Number of devices: 1\nDevice 0: Virtual DMX512 Interface\n"
                                 "Set DMX channel values to: 255\n" +
                                     last_progress + "\n",
                                 0),
              0u)
        << run.screen();
}

// A key typed in a wait of a second, for the next frame at --rate 1 or in a long break: the tool
// sets RTS within the wait's 10 ms of listening, plus what tmux and wine's console take to pass
// the key on; a key heard only after the wait would take 0.9 s or more.
class KeyInALongWaitAtTheTerminal : public testing::TestWithParam<const char *> {};

TEST_P(KeyInALongWaitAtTheTerminal, StopsTheRunAtOnce) {
    TerminalRun run(GetParam(), "DMXTEST_VIRTUAL_PACING=on");
    ASSERT_TRUE(eventually([&] { return run.frames_written() >= 1; })) << run.screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto typed = std::chrono::steady_clock::now();
    run.type("k");
    ASSERT_TRUE(eventually([&] { return run.stopped(); })) << run.screen();
    EXPECT_LT(std::chrono::steady_clock::now() - typed, std::chrono::milliseconds(400));
    ASSERT_TRUE(eventually([&] { return !run.status().empty(); })) << run.screen();
    EXPECT_EQ(run.status(), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Timings, KeyInALongWaitAtTheTerminal,
                         testing::Values("--rate 1", "--break 1000000 --mab 1000000"));

// A line of live_keys.exe's output, which ends lines as Windows does.
std::string line(const std::string &text) { return text + "\r\n"; }

// live_keys.exe, which names what each key it takes asks for, a line each, then waits for a key
// press after the stop and counts the console's key presses left once the run has ended.
class LiveKeysRun : public TerminalSession {
public:
    LiveKeysRun() {
        const std::string output = quoted(path("output.txt"));
        start("sh " + quoted(WINE_AGAIN) + " " + output + " -- " + quoted(WINE) + " " + quoted(LIVE_KEYS_EXE) + " >" +
              output + " 2>&1");
    }
    std::string output() const { return contents_of_file(path("output.txt")); }

    // Presses the keys once the output is `before`, and waits until it is `before` and `named`.
    bool named_after_pressing(const std::string &key_names, const std::string &before, const std::string &named) {
        if (!eventually([&] { return output() == before; })) return false;
        press(key_names);
        return eventually([&] { return output() == before + line(named); });
    }
};

struct Pressed {
    const char *key_names;  // tmux's
    const char *named;
};

// Each a key press of its own, taken before the next is pressed. F9 means nothing, whether taken
// with the f after it or alone.
const Pressed keys_of_the_map[] = {
    {"Right", "next"}, {"Left", "previous"}, {"C-Left", "previous"}, {"Up", "up"},
    {"Down", "down"},  {"PPage", "up_ten"},  {"NPage", "down_ten"},  {"Space", "hold"},
    {"0", "zero"},     {"f", "full"},        {"F", "full"},          {"F9 f", "full"},
};

// The stop after them, then a key press that waits unread until the end.
class StopKeyAtWinesConsole : public testing::TestWithParam<const char *> {};

TEST_P(StopKeyAtWinesConsole, EndsKeysTakenAsAskedAndLeavesNoKeyPressInTheConsole) {
    LiveKeysRun run;
    std::string output = line("ready");
    for (const Pressed &key : keys_of_the_map) {
        ASSERT_TRUE(run.named_after_pressing(key.key_names, output, key.named))
            << key.key_names << ": " << run.output();
        output += line(key.named);
    }
    ASSERT_TRUE(run.named_after_pressing(GetParam(), output, "stop")) << run.output();
    run.type("k");
    ASSERT_TRUE(eventually([&] { return !run.status().empty(); })) << run.output() << run.screen();
    EXPECT_EQ(run.output(), output + line("stop") + line("key waiting") + line("key presses left: 0"));
    EXPECT_EQ(run.status(), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Keys, StopKeyAtWinesConsole, testing::Values("q", "Q", "Escape"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// dmxtest.exe --live at wine's console: Up raises channel 5 from 100 to 101 from a frame on, f
// sets it to full, and q stops the run as a key stops a plain one.
TEST(LiveRunAtWinesConsole, TakesItsKeysAndStopsOnQ) {
    TerminalRun run("--live --channels 5 --rate 20 100", "DMXTEST_VIRTUAL_PACING=on");
    ASSERT_TRUE(eventually([&] { return run.frames_written() >= 3; })) << run.screen();
    EXPECT_TRUE(run.sent("00*5,64*1,00*507"));
    run.press("Up");
    ASSERT_TRUE(eventually([&] { return run.sent("00*5,65*1,00*507"); })) << run.screen();
    run.press("f");
    ASSERT_TRUE(eventually([&] { return run.sent("00*5,ff*1,00*507"); })) << run.screen();
    run.press("q");
    ASSERT_TRUE(eventually([&] { return !run.status().empty(); })) << run.screen();
    EXPECT_EQ(run.status(), "0\n");
    EXPECT_TRUE(run.stopped());
}

}  // namespace
