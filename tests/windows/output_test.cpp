// How dmxtest.exe's output leaves under wine, seen in the system calls: on a character device
// each message is one write, into a file everything is one write when the run ends; text lines
// end in CR LF and the progress line's carriage return goes out alone.
#include "tests/common/text_files.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path folder = fs::temp_directory_path() / ("dmxtest-output-" + std::to_string(::getpid()));

std::string quoted(const std::string &word) {
    std::string result = "'";
    for (char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// strace -xx shows every byte as \xhh: "1234 write(11, \"\x0d\x53...\", 22) = 22".
std::vector<std::string> written_bytes(const fs::path &trace) {
    std::vector<std::string> writes;
    for (const std::string &line : text_files::lines_in_file(trace)) {
        const std::size_t start = line.find(", \"\\x");
        if (line.find(" write(") == std::string::npos || start == std::string::npos) continue;
        std::string bytes;
        for (std::size_t i = start + 3; i + 3 < line.size() && line.compare(i, 2, "\\x") == 0; i += 4)
            bytes += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        writes.push_back(bytes);
    }
    return writes;
}

// The writes that reach the output, a run ending at the third frame's break; a run that hangs
// is ended after a minute.
std::vector<std::string> writes_into(const std::string &output) {
    fs::create_directories(folder);
    const fs::path trace = folder / "trace.txt";
    const std::string record = quoted((folder / "record.txt").string());
    const std::string command =
        "DMXTEST_VIRTUAL_PACING=off DMXTEST_VIRTUAL_FAIL=setbreak@3 DMXTEST_VIRTUAL_RECORD=" + record + " " +
        quoted(STRACE) + " -f -qq -P " + quoted(output) + " -e trace=write -e signal=none -xx -s 65536 -o " +
        quoted(trace.string()) + " -- sh " + quoted(WINE_AGAIN) + " " + record + " -- timeout -s KILL 60 " +
        quoted(WINE) + " " + quoted(DMXTEST_EXE) + " < /dev/null > " + quoted(output);
    EXPECT_EQ(std::system(command.c_str()), 255 << 8) << command;
    return written_bytes(trace);
}

class Output : public testing::Test {
protected:
    void TearDown() override { fs::remove_all(folder); }
};

TEST_F(Output, OnACharacterDeviceLeavesOneWritePerMessage) {
    const std::vector<std::string> expected = {"Number of devices: 1\r\n",
                                               "Device 0: Virtual DMX512 Interface\r\n",
                                               "Set DMX channel values to: 255\r\n",
                                               "\rSending DMX frame #0 ",
                                               "\rSending DMX frame #1 ",
                                               "\rSending DMX frame #2 ",
                                               "SetCommBreak failed!\r\n"};
    EXPECT_EQ(writes_into("/dev/null"), expected);
}

TEST_F(Output, IntoAFileIsOneWriteWhenTheRunEnds) {
    const std::vector<std::string> expected = {
        "Number of devices: 1\r\nDevice 0: Virtual DMX512 Interface\r\nSet DMX channel values to: 255\r\n"
        "\rSending DMX frame #0 \rSending DMX frame #1 \rSending DMX frame #2 SetCommBreak failed!\r\n"};
    EXPECT_EQ(writes_into((folder / "output.txt").string()), expected);
}

}  // namespace
