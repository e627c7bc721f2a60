// The line of an open interface on a pseudo-terminal: settings read and written, the purge, the
// escape functions, breaks with their DMX512 timing, writes, and an interface that goes away.
#include "device/dmx512_format.h"
#include "driver/common/dmx512.h"
#include "driver/ftd2xx.h"
#include "driver/linux/open_tty.h"
#include "driver/linux/roots.h"
#include "tests/driver/linux/pty_interface.h"
#include "tests/driver/linux/run_account.h"
#include "tests/driver/linux/termios_probe.h"
#include "tests/driver/linux/trace_capture.h"
#include "tests/driver/linux/tty_call_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char *description = "DMX USB Interface";

class Line : public ::testing::Test {
protected:
    FakeSysfs tree;
    Pty pty;
    int watcher = -1;  // the test's own view of the tty, opened before the library takes it
    FT_HANDLE handle = INVALID_HANDLE_VALUE;

    void SetUp() override {
        add_pty_interface(tree, pty, description);
        use_tree(tree);
        watcher = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(watcher, 0);
        handle = open_interface(description);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    }

    void TearDown() override {
        if (handle != INVALID_HANDLE_VALUE) FT_W32_CloseHandle(handle);
        if (watcher >= 0) close(watcher);
        ftd2xx_linux::set_roots({});
    }

    FTDCB read_settings() {
        FTDCB record;
        std::memset(&record, 0xa5, sizeof record);
        EXPECT_TRUE(FT_W32_GetCommState(handle, &record));
        return record;
    }

    void set_up_dmx512() {
        FTDCB record = read_settings();
        apply_dmx512_format(record);
        ASSERT_TRUE(FT_W32_SetCommState(handle, &record));
    }

    TtyView view() {
        TtyView seen;
        EXPECT_TRUE(view_tty(watcher, seen));
        return seen;
    }

    // Fills the tty until it takes nothing more: full once the pseudo-terminal has moved what it
    // can to its other side and still takes nothing.
    bool fill_tty() {
        const std::vector<std::uint8_t> filler(4096, 0x55);
        for (bool took = true; took; std::this_thread::sleep_for(100ms))
            for (took = false; write(watcher, filler.data(), filler.size()) > 0;) took = true;
        return errno == EAGAIN;
    }
};

// A pseudo-terminal keeps everything but the data bits and parity, which it holds at 8 and none.
TEST_F(Line, SettingsAreReadFromTheTty) {
    PresetMode mode;
    mode.rate = 19200;
    mode.two_stop_bits = true;
    mode.rts_cts = true;
    mode.parity_check = true;
    mode.xon_xoff_output = mode.xon_xoff_input = true;
    mode.start = 'a';
    mode.stop = 'b';
    ASSERT_TRUE(set_tty(watcher, mode));
    FTDCB record = read_settings();
    EXPECT_EQ(record.DCBlength, 28u);
    EXPECT_EQ(record.BaudRate, 19200u);
    EXPECT_EQ(record.ByteSize, 8);
    EXPECT_EQ(record.Parity, NOPARITY);
    EXPECT_EQ(record.StopBits, TWOSTOPBITS);
    EXPECT_EQ(record.fBinary, 1u);
    EXPECT_EQ(record.fParity, 1u);
    EXPECT_EQ(record.fOutxCtsFlow, 1u);
    EXPECT_EQ(record.fRtsControl, DWORD{RTS_CONTROL_HANDSHAKE});
    EXPECT_EQ(record.fOutX, 1u);
    EXPECT_EQ(record.fInX, 1u);
    EXPECT_EQ(record.XonChar, 'a');
    EXPECT_EQ(record.XoffChar, 'b');
    EXPECT_EQ(record.fOutxDsrFlow, 0u);
    EXPECT_EQ(record.fErrorChar, 0u);
    EXPECT_EQ(record.fNull, 0u);
    EXPECT_EQ(record.fAbortOnError, 0u);
    EXPECT_EQ(record.fDummy2, 0u);
    EXPECT_EQ(record.wReserved, 0u);
}

TEST_F(Line, AFreshTtysSettings) {
    FTDCB record = read_settings();
    EXPECT_EQ(record.BaudRate, 38400u);
    EXPECT_EQ(record.ByteSize, 8);
    EXPECT_EQ(record.Parity, NOPARITY);
    EXPECT_EQ(record.StopBits, ONESTOPBIT);
    EXPECT_EQ(record.fOutX, 1u);  // IXON is on by default
    EXPECT_EQ(record.fOutxCtsFlow, 0u);
}

TEST_F(Line, TheToolsSettingsMakeARawDmx512Line) {
    PresetMode found;
    found.hang_up_on_close = true;
    found.xon_xoff_output = true;
    ASSERT_TRUE(set_tty(watcher, found));
    ASSERT_TRUE(view().hang_up_on_close);
    set_up_dmx512();
    TtyView seen = view();
    EXPECT_TRUE(seen.exact_rate);
    EXPECT_EQ(seen.output_rate, 250000u);
    EXPECT_EQ(seen.input_rate, 250000u);
    EXPECT_EQ(seen.data_bits, 8);
    EXPECT_FALSE(seen.parity);
    EXPECT_TRUE(seen.two_stop_bits);
    EXPECT_FALSE(seen.rts_cts);
    EXPECT_FALSE(seen.xon_xoff_output);
    EXPECT_FALSE(seen.xon_xoff_input);
    EXPECT_TRUE(seen.local);
    EXPECT_TRUE(seen.receiver);
    EXPECT_FALSE(seen.hang_up_on_close);
    EXPECT_FALSE(seen.output_processing);
    EXPECT_FALSE(seen.canonical);
    EXPECT_FALSE(seen.echo);
    EXPECT_FALSE(seen.signals);
    EXPECT_FALSE(seen.extended);
    EXPECT_FALSE(seen.cr_to_nl);
    EXPECT_FALSE(seen.nl_to_cr);
    EXPECT_FALSE(seen.ignore_cr);
    EXPECT_FALSE(seen.strip);
    EXPECT_FALSE(seen.mark_errors);
    EXPECT_FALSE(seen.break_interrupts);
    EXPECT_EQ(seen.min, 1);
    EXPECT_EQ(seen.time, 0);

    FTDCB again = read_settings();
    EXPECT_EQ(again.BaudRate, 250000u);
    EXPECT_EQ(again.ByteSize, 8);
    EXPECT_EQ(again.Parity, NOPARITY);
    EXPECT_EQ(again.StopBits, TWOSTOPBITS);
    EXPECT_EQ(again.fOutX, 0u);
    EXPECT_EQ(again.fInX, 0u);
}

TEST_F(Line, CtsFlowControlStaysOn) {
    PresetMode mode;
    mode.rts_cts = true;
    ASSERT_TRUE(set_tty(watcher, mode));
    set_up_dmx512();
    EXPECT_TRUE(view().rts_cts);
}

// What the tty did not take is found on reading it back: a pseudo-terminal holds the data bits
// at 8 and turns parity off, whatever it is told.
TEST_F(Line, SettingsTheTtyDidNotTakeAreAFailureAndPutBack) {
    set_up_dmx512();
    TtyView before = view();
    for (auto change : {+[](FTDCB &r) { r.ByteSize = 7; }, +[](FTDCB &r) { r.Parity = 2; }}) {
        FTDCB record = read_settings();
        change(record);
        record.BaudRate = 115200;  // what the tty could take, so that a mode left half set shows
        EXPECT_FALSE(FT_W32_SetCommState(handle, &record));
        TtyView after = view();
        EXPECT_EQ(after.output_rate, before.output_rate);
        EXPECT_EQ(after.two_stop_bits, before.two_stop_bits);
        EXPECT_EQ(after.canonical, before.canonical);
    }
    // What it can take, it takes.
    for (BYTE stop_bits : {BYTE{ONESTOPBIT}, BYTE{TWOSTOPBITS}}) {
        FTDCB record = read_settings();
        record.BaudRate = 115200;
        record.StopBits = stop_bits;
        ASSERT_TRUE(FT_W32_SetCommState(handle, &record));
        EXPECT_EQ(read_settings().StopBits, stop_bits);
        EXPECT_EQ(view().output_rate, 115200u);
    }
}

TEST_F(Line, ARecordTheTtyCannotTakeFailsAndChangesNothing) {
    const std::vector<std::pair<std::string, std::function<void(FTDCB &)>>> refused = {
        {"bit rate 0", [](FTDCB &r) { r.BaudRate = 0; }},
        {"9 data bits", [](FTDCB &r) { r.ByteSize = 9; }},
        {"1.5 stop bits", [](FTDCB &r) { r.StopBits = ONE5STOPBITS; }},
        {"parity 7", [](FTDCB &r) { r.Parity = 7; }},
        {"DSR flow control", [](FTDCB &r) { r.fOutxDsrFlow = 1; }},
        {"RTS toggle", [](FTDCB &r) { r.fRtsControl = 3; }},
    };
    TtyView before = view();
    for (const auto &[what, change] : refused) {
        FTDCB record = read_settings();
        apply_dmx512_format(record);
        change(record);
        EXPECT_FALSE(FT_W32_SetCommState(handle, &record)) << what;
        TtyView after = view();
        EXPECT_EQ(after.output_rate, before.output_rate) << what;
        EXPECT_EQ(after.canonical, before.canonical) << what;
        EXPECT_EQ(after.two_stop_bits, before.two_stop_bits) << what;
    }
}

TEST_F(Line, BytesGoOutAsTheyAre) {
    set_up_dmx512();
    std::vector<std::uint8_t> frame(513);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
    frame[1] = '\n';
    frame[2] = '\r';
    frame[3] = 0x11;  // XON
    frame[4] = 0x13;  // XOFF
    frame[5] = 0x03;  // ^C
    DWORD written = 0;
    ASSERT_TRUE(FT_W32_WriteFile(handle, frame.data(), 513, &written, nullptr));
    EXPECT_EQ(written, 513u);
    EXPECT_EQ(pty.read(513), frame);
    EXPECT_TRUE(pty.nothing_waiting());
}

TEST_F(Line, AWriteLargerThanTheTtyTakesAtOnceGoesOnUntilAllIsSent) {
    set_up_dmx512();
    std::vector<std::uint8_t> data(1 << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
    std::vector<std::uint8_t> received;
    std::thread reader([&] { received = pty.read(data.size(), 30s); });
    DWORD written = 0;
    EXPECT_TRUE(FT_W32_WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    reader.join();
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(received == data);
}

std::atomic<int> interruptions{0};
void count_interruption(int) { ++interruptions; }

TEST_F(Line, AWriteInterruptedBySignalsGoesOn) {
    set_up_dmx512();
    struct sigaction interrupt {
    }, before{};
    interrupt.sa_handler = count_interruption;
    sigemptyset(&interrupt.sa_mask);
    interrupt.sa_flags = 0;  // no SA_RESTART: the blocked write returns early
    ASSERT_EQ(sigaction(SIGUSR1, &interrupt, &before), 0);
    interruptions = 0;

    std::vector<std::uint8_t> data(256 * 1024);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13 + (i >> 9));
    std::atomic<bool> done{false};
    DWORD written = 0;
    BOOL result = 0;
    std::thread writer([&] {
        result = FT_W32_WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
        done = true;
    });
    // Read slowly, a little at a time, and interrupt the writer while it waits for room.
    std::vector<std::uint8_t> received;
    auto deadline = Clock::now() + 30s;
    while (received.size() < data.size() && Clock::now() < deadline) {
        if (!done) pthread_kill(writer.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(200us);
        auto chunk = pty.read(std::min<std::size_t>(1024, data.size() - received.size()), 20ms);
        received.insert(received.end(), chunk.begin(), chunk.end());
    }
    writer.join();
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_TRUE(result);
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(received == data);
    EXPECT_GT(interruptions.load(), 0);
}

TEST_F(Line, PurgeClearsReceivedInput) {
    set_up_dmx512();
    ASSERT_EQ(write(pty.master, "abc", 3), 3);
    pollfd ready{watcher, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 5000), 1);
    // The abort bits leave it alone.
    ASSERT_TRUE(FT_W32_PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT));
    ASSERT_EQ(poll(&ready, 1, 0), 1);
    ASSERT_TRUE(FT_W32_PurgeComm(handle, PURGE_RXCLEAR));
    char byte;
    EXPECT_EQ(read(watcher, &byte, 1), -1);
    EXPECT_EQ(errno, EAGAIN);
}

// What one loop pass of the tool does, timed: break on, break off, write.
struct PassTimes {
    Clock::duration break_held, mark_held;
};

// The break is held at least from the moment the kernel took it to the moment it was asked to end
// it; the mark after it at least from the end of that call to the write.
PassTimes timed_pass(const std::function<BOOL()> &on, const std::function<BOOL()> &off, FT_HANDLE handle,
                     std::vector<std::uint8_t> &frame) {
    forget_tty_calls();
    EXPECT_TRUE(on());
    EXPECT_TRUE(off());
    DWORD written = 0;
    EXPECT_TRUE(FT_W32_WriteFile(handle, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr));
    const TtyCallTimes calls = tty_call_times();
    if (!calls.break_on_returned || !calls.break_off_entered || !calls.break_off_returned || !calls.write_entered) {
        ADD_FAILURE() << "the pass did not make a break and a write";
        return {};
    }
    return {*calls.break_off_entered - *calls.break_on_returned, *calls.write_entered - *calls.break_off_returned};
}

// The thread's timer slack (50 µs by default) stretches every sleep of the library's: with it, a
// wait of 12 µs in place of the break's 92 lasted 75 to 91. At 1 ns a wait that is too short shows
// as one, even on a loaded machine, in one pass of the 50 at least.
class TightSleeps {
public:
    TightSleeps() : slack_(prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL)) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    }
    ~TightSleeps() { prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack_), 0UL, 0UL, 0UL); }
    TightSleeps(const TightSleeps &) = delete;
    TightSleeps &operator=(const TightSleeps &) = delete;

private:
    int slack_;
};

TEST_F(Line, BreakAndMarkAfterBreakLastAtLeastTheDmx512Minimum) {
    set_up_dmx512();
    TightSleeps tight;
    std::vector<std::uint8_t> frame(513, 0x80);
    frame[0] = 0;
    auto with_calls = [&](const std::function<BOOL()> &on, const std::function<BOOL()> &off) {
        for (int pass = 0; pass < 50; ++pass) {
            PassTimes times = timed_pass(on, off, handle, frame);
            EXPECT_GE(times.break_held, dmx512::least_break) << "pass " << pass;
            EXPECT_GE(times.mark_held, dmx512::least_mark_after_break) << "pass " << pass;
            ASSERT_EQ(pty.read(513).size(), 513u);
        }
    };
    with_calls([&] { return FT_W32_SetCommBreak(handle); }, [&] { return FT_W32_ClearCommBreak(handle); });
    with_calls([&] { return FT_W32_EscapeCommFunction(handle, SETBREAK); },
               [&] { return FT_W32_EscapeCommFunction(handle, CLRBREAK); });
}

double ms(Clock::duration time) { return std::chrono::duration<double, std::milli>(time).count(); }

// The close traces what the open tty measured: each break made after the kernel's break-on returned
// and before the break-off was entered, each break and mark held within what the calls themselves
// show and never below DMX512's least. The figures are written to a microsecond, the rate to a
// hundredth.
TEST_F(Line, TheCloseTracesTheRunsFiguresWithinWhatTheCallsShow) {
    set_up_dmx512();
    std::vector<std::uint8_t> frame(513, 0x80);
    frame[0] = 0;
    constexpr unsigned frames = 5;
    std::vector<TtyCallTimes> passes;
    for (unsigned pass = 0; pass < frames; ++pass) {
        forget_tty_calls();
        DWORD written = 0;
        ASSERT_TRUE(FT_W32_SetCommBreak(handle) && FT_W32_ClearCommBreak(handle) &&
                    FT_W32_WriteFile(handle, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr));
        const TtyCallTimes calls = tty_call_times();
        ASSERT_TRUE(calls.break_on_returned && calls.break_off_entered && calls.break_off_returned &&
                    calls.write_entered);
        passes.push_back(calls);
        ASSERT_EQ(pty.read(frame.size()).size(), frame.size());
    }
    TraceCapture trace;
    ASSERT_TRUE(FT_W32_CloseHandle(handle));
    handle = INVALID_HANDLE_VALUE;
    const std::optional<RunAccount> account = run_account(trace.last_line());
    ASSERT_TRUE(account) << trace.last_line();
    EXPECT_EQ(account->frames, frames);

    constexpr double written_to = 0.0005;  // ms
    std::vector<double> period_floor, period_ceiling, break_ceiling, mark_ceiling;
    for (unsigned i = 0; i < frames; ++i) {
        const TtyCallTimes &calls = passes[i];
        break_ceiling.push_back(ms(*calls.break_off_entered - *calls.break_on_returned));
        mark_ceiling.push_back(ms(*calls.write_entered - *calls.break_off_returned));
        if (i == 0) continue;
        period_floor.push_back(ms(*calls.break_on_returned - *passes[i - 1].break_off_entered));
        period_ceiling.push_back(ms(*calls.break_off_entered - *passes[i - 1].break_on_returned));
    }
    auto least = [](const std::vector<double> &values) { return *std::min_element(values.begin(), values.end()); };
    auto most = [](const std::vector<double> &values) { return *std::max_element(values.begin(), values.end()); };
    EXPECT_GE(account->least_period, least(period_floor) - written_to);
    EXPECT_LE(account->least_period, least(period_ceiling) + written_to);
    EXPECT_GE(account->most_period, most(period_floor) - written_to);
    EXPECT_LE(account->most_period, most(period_ceiling) + written_to);
    const double span_floor = ms(*passes.back().break_on_returned - *passes.front().break_off_entered);
    const double span_ceiling = ms(*passes.back().break_off_entered - *passes.front().break_on_returned);
    EXPECT_GE(account->rate, (frames - 1) * 1000 / span_ceiling - 0.005);
    EXPECT_LE(account->rate, (frames - 1) * 1000 / span_floor + 0.005);
    EXPECT_GE(account->least_break, ms(dmx512::least_break) - written_to);
    EXPECT_LE(account->least_break, least(break_ceiling) + written_to);
    EXPECT_LE(account->most_break, most(break_ceiling) + written_to);
    EXPECT_GE(account->least_mark, ms(dmx512::least_mark_after_break) - written_to);
    EXPECT_LE(account->least_mark, least(mark_ceiling) + written_to);
    EXPECT_LE(account->most_mark, most(mark_ceiling) + written_to);
}

// The kernel's tick, which the coarse clock keeps: the least a second asking of the chip adds. Read
// here, not taken from the driver, whose reading of it is under test.
Clock::duration kernel_jiffy() {
    timespec tick{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
    return std::chrono::seconds(tick.tv_sec) + std::chrono::nanoseconds(tick.tv_nsec);
}

// The break timing learns from the time each break-on took and from nothing else: one that waited
// a jiffy, as the kernel's does when its drain finds the chip still sending, is a break a jiffy
// late; one slower by an eighth of a jiffy is not, nor is one the caller came back for sooner or
// later after its write (a paced run comes back after the frame has left). Each break judged late
// moves every later break back (BreakTiming's margin), so it is counted, and the close says how
// many: here the five that waited, and no more than a busy machine's preemptions add.
TEST_F(Line, OnlyTheBreakOnsThatWaitedAJiffyCountAsLate) {
    set_up_dmx512();
    const Clock::duration jiffy = kernel_jiffy();
    constexpr unsigned frames = 48;
    constexpr Clock::duration pauses[] = {0ms, 10ms, 30ms};  // the frame is 22.6 ms on the wire
    std::deque<std::chrono::microseconds> delays;
    unsigned waits = 0;
    for (unsigned frame = 0; frame < frames; ++frame) {
        // From the 16th on, once the usual time has settled, every eighth waits a jiffy.
        const bool waits_a_jiffy = frame >= 15 && frame % 8 == 7;
        waits += waits_a_jiffy;
        delays.push_back(std::chrono::duration_cast<std::chrono::microseconds>(waits_a_jiffy ? jiffy
                                                                               : frame % 2 == 1
                                                                                   ? jiffy / 8
                                                                                   : Clock::duration::zero()));
    }
    delay_next_break_ons(delays);
    std::vector<std::uint8_t> frame(513, 0x80);
    frame[0] = 0;
    TraceCapture trace;
    for (unsigned pass = 0; pass < frames; ++pass) {
        DWORD written = 0;
        ASSERT_TRUE(FT_W32_SetCommBreak(handle) && FT_W32_ClearCommBreak(handle) &&
                    FT_W32_WriteFile(handle, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr));
        ASSERT_EQ(pty.read(frame.size()).size(), frame.size());
        std::this_thread::sleep_for(pauses[pass % 3]);
    }
    delay_next_break_ons({});
    ASSERT_TRUE(FT_W32_CloseHandle(handle));
    handle = INVALID_HANDLE_VALUE;
    const std::optional<RunAccount> account = run_account(trace.last_line());
    ASSERT_TRUE(account) << trace.last_line();
    EXPECT_GE(account->late, waits) << trace.last_line();
    EXPECT_LE(account->late, waits + 6) << trace.last_line();
}

// A break after output that has left is asked for at the first look at the tty's queue, not a
// look's interval later: a pseudo-terminal never reports output queued.
TEST_F(Line, ABreakAfterOutputThatHasLeftLooksAtTheQueueOnce) {
    set_up_dmx512();
    std::vector<std::uint8_t> frame(513, 0x80);
    frame[0] = 0;
    for (int pass = 0; pass < 3; ++pass) {
        DWORD written = 0;
        ASSERT_TRUE(FT_W32_WriteFile(handle, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr));
        ASSERT_EQ(pty.read(frame.size()).size(), frame.size());
        forget_tty_calls();
        ASSERT_TRUE(FT_W32_SetCommBreak(handle));
        const TtyCallTimes calls = tty_call_times();
        EXPECT_EQ(calls.break_ons, 1u);
        EXPECT_EQ(calls.queue_looks, 1u) << "pass " << pass;
        ASSERT_TRUE(FT_W32_ClearCommBreak(handle));
    }
}

TEST_F(Line, TheBreakTimingSleepsRatherThanSpins) {
    set_up_dmx512();
    std::uint8_t start_code = 0;
    timespec cpu_before{}, cpu_after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_before);
    auto wall_before = Clock::now();
    DWORD written = 0;
    for (int pass = 0; pass < 400; ++pass) {
        ASSERT_TRUE(FT_W32_SetCommBreak(handle));
        ASSERT_TRUE(FT_W32_ClearCommBreak(handle));
        ASSERT_TRUE(FT_W32_WriteFile(handle, &start_code, 1, &written, nullptr));
    }
    auto wall = Clock::now() - wall_before;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_after);
    auto cpu = std::chrono::seconds(cpu_after.tv_sec - cpu_before.tv_sec) +
               std::chrono::nanoseconds(cpu_after.tv_nsec - cpu_before.tv_nsec);
    EXPECT_GE(wall, 400 * (dmx512::least_break + dmx512::least_mark_after_break));
    // Spinning through the waits would take as much processor time as the waits last.
    EXPECT_LT(cpu * 2, wall) << "cpu " << std::chrono::duration_cast<std::chrono::microseconds>(cpu).count()
                             << " µs of " << std::chrono::duration_cast<std::chrono::microseconds>(wall).count();
    EXPECT_EQ(pty.read(400).size(), 400u);
}

// The transmit loop's driver calls, frame after frame, until a second write in a row falls short.
struct StalledRun {
    BOOL ended_well = 0;
    std::vector<DWORD> short_writes;
    std::size_t written_in_all = 0;
};

StalledRun frames_until_two_short_writes(FT_HANDLE handle) {
    StalledRun run;
    std::vector<std::uint8_t> frame(513, 0x5a);
    frame[0] = 0;
    for (int pass = 0; pass < 1000 && run.short_writes.size() < 2; ++pass) {
        DWORD written = 0;
        if (!FT_W32_SetCommBreak(handle) || !FT_W32_ClearCommBreak(handle) ||
            !FT_W32_WriteFile(handle, frame.data(), 513, &written, nullptr))
            return run;
        run.written_in_all += written;
        if (written < 513) run.short_writes.push_back(written);
    }
    run.ended_well = run.short_writes.size() == 2;
    return run;
}

// A line whose output stops, here because nothing reads the pseudo-terminal: the write gives up
// after a while without progress and says what it wrote, so that the caller's loop goes on; once
// the line moves again, so do the writes.
TEST_F(Line, AWriteOnAStalledLineGivesUpAndSaysWhatItWrote) {
    set_up_dmx512();
    TraceCapture trace;
    auto calls = std::async(std::launch::async, [&] { return frames_until_two_short_writes(handle); });
    if (calls.wait_for(15s) != std::future_status::ready) {
        pty.close_master();  // which ends the blocked call
        calls.wait();
        FAIL() << "a call on the stalled line did not return";
    }
    const StalledRun run = calls.get();
    ASSERT_TRUE(run.ended_well);
    EXPECT_EQ(run.short_writes[1], 0u);
    const std::vector<std::string> gave_up =
        lines_with(trace.lines(),
                   {"libftd2xx: " + pty.number + ": the tty took ", " of 513 bytes of a write, then none for 1000 ms"});
    ASSERT_EQ(gave_up.size(), 2u);
    EXPECT_EQ(gave_up[0], "libftd2xx: " + pty.number + ": the tty took " + std::to_string(run.short_writes[0]) +
                              " of 513 bytes of a write, then none for 1000 ms (the tty does not say why)");
    EXPECT_EQ(pty.read(run.written_in_all + 1, 2s).size(), run.written_in_all);
    std::uint8_t frame[513] = {};
    DWORD written = 0;
    EXPECT_TRUE(FT_W32_WriteFile(handle, frame, sizeof frame, &written, nullptr));
    EXPECT_EQ(written, 513u);
}

// One pass of the tool's loop: whether it made a break, and what its write of a frame took.
struct LoopPass {
    bool broke = false;
    DWORD written = 0;
};

LoopPass loop_pass(FT_HANDLE handle) {
    std::vector<std::uint8_t> frame(513, 0x5a);
    frame[0] = 0;
    LoopPass pass;
    forget_tty_calls();
    EXPECT_TRUE(FT_W32_SetCommBreak(handle));
    EXPECT_TRUE(FT_W32_ClearCommBreak(handle));
    EXPECT_TRUE(FT_W32_WriteFile(handle, frame.data(), 513, &pass.written, nullptr));
    pass.broke = tty_call_times().break_ons == 1;
    return pass;
}

// Output that stands still for 2.5 s, on a tty that cannot discard it (as the kernel's USB serial
// drivers) and on one that can: the stall is told once, not at every break, and once the output
// moves again, every frame goes out whole behind a break.
TEST_F(Line, AfterAStallTheLineRecoversAndTheStallIsToldOnce) {
    set_up_dmx512();
    for (const bool discardable : {false, true}) {
        SCOPED_TRACE(discardable ? "the tty discards" : "the tty cannot discard");
        TraceCapture trace;
        const auto held_until = Clock::now() + 2500ms;
        hold_output_queue({{2500ms, 200}}, discardable);
        std::vector<LoopPass> passes;
        while (Clock::now() < held_until) passes.push_back(loop_pass(handle));
        for (int after = 0; after < 3; ++after) passes.push_back(loop_pass(handle));
        // Where the tty cannot discard, no break is asked for and writes take nothing until the
        // output has left; then, and where it can, every pass makes a break and writes a frame.
        std::size_t sent = 0, stood = 0;
        for (std::size_t i = 0; i < passes.size(); ++i) {
            const bool recovered = discardable || passes[i].broke;
            if (!recovered) ++stood;
            EXPECT_TRUE(recovered || stood == i + 1) << "pass " << i << " after the line had recovered";
            EXPECT_EQ(passes[i].written, recovered ? 513u : 0u) << "pass " << i;
            sent += passes[i].written;
        }
        EXPECT_EQ(stood == 0, discardable) << stood << " passes without a break";
        EXPECT_EQ(lines_with(trace.lines(), {"libftd2xx: " + pty.number + ": the output has not moved for 1000 ms"})
                      .size(),
                  1u);
        EXPECT_EQ(pty.read(sent + 1, 1s).size(), sent);
    }
}

// A break not asked for while the output stood still is no break held: after a real one and a
// stall of 1.5 s, the close's account has no break of the stall's length.
TEST_F(Line, TheBreaksNotMadeDuringAStallAreNotCountedAsHeld) {
    set_up_dmx512();
    TraceCapture trace;
    EXPECT_TRUE(loop_pass(handle).broke);
    const auto held_until = Clock::now() + 1500ms;
    hold_output_queue({{1500ms, 200}}, false);
    while (Clock::now() < held_until) loop_pass(handle);
    for (int after = 0; after < 3; ++after) EXPECT_TRUE(loop_pass(handle).broke);
    EXPECT_TRUE(FT_W32_CloseHandle(handle));
    handle = INVALID_HANDLE_VALUE;
    const std::optional<RunAccount> account = run_account(trace.last_line());
    ASSERT_TRUE(account) << trace.last_line();
    EXPECT_LT(account->most_break, 100.0) << trace.last_line();
}

// Output gone from the tty's queue but still in the chip's transmitter has not been discarded:
// no break is asked for until it has left.
TEST_F(Line, OutputStillInTheTransmitterIsNotTakenAsDiscarded) {
    set_up_dmx512();
    TraceCapture trace;
    hold_output_queue({{5s, 200}}, true);
    hold_transmitter(true);
    const LoopPass stood = loop_pass(handle);
    hold_transmitter(false);
    const LoopPass after = loop_pass(handle);
    hold_output_queue({}, false);
    EXPECT_FALSE(stood.broke);
    EXPECT_EQ(stood.written, 0u);
    EXPECT_EQ(lines_with(trace.lines(), {"the tty cannot discard its 200 bytes: no break is asked for"}).size(), 1u);
    EXPECT_TRUE(after.broke);
    EXPECT_EQ(after.written, 513u);
}

// A write stopped (Ctrl+Z) past its bound for the tty to take more, then continued, gives up at
// once instead of waiting for room without a bound.
TEST_F(Line, AWriteStoppedPastItsBoundGivesUpOnceContinued) {
    set_up_dmx512();
    ASSERT_TRUE(fill_tty()) << "the tty did not fill";
    TraceCapture trace;
    pause_in_next_write(1200ms);
    auto written = std::async(std::launch::async, [&] {
        std::vector<std::uint8_t> frame(513, 0x5a);
        DWORD taken = 0;
        EXPECT_TRUE(FT_W32_WriteFile(handle, frame.data(), 513, &taken, nullptr));
        return taken;
    });
    if (written.wait_for(5s) != std::future_status::ready) {
        pty.close_master();  // which ends the blocked call
        written.wait();
        FAIL() << "the write waited on past its bound";
    }
    EXPECT_EQ(written.get(), 0u);
    EXPECT_EQ(lines_with(trace.lines(), {"the tty took 0 of 513 bytes of a write, then none for 1000 ms"}).size(), 1u);
}

// Each wait on output that stands still gives up once the bound has passed since it last moved:
// a write on a tty that takes nothing, and a break and a close behind a queue that stays. Half the
// bound again is the limit: a wait that counted to twice the bound takes that at least, since a
// timed wait never ends early, while the driver looks at the tty every millisecond or sleeps in a
// poll that ends at the bound, and only a machine that kept a woken thread off the processor for
// half a second would take it past.
TEST_F(Line, EachWaitOnAStalledLineGivesUpOnceItsBoundHasPassed) {
    using ftd2xx_linux::stall_limit;
    auto queue_stays = [] {
        hold_output_queue({{10s, 200}}, false);
        return true;
    };
    const struct {
        const char *what;
        std::function<bool()> stall;
        std::function<void()> wait;
    } waits[] = {
        {"a write", [&] { return fill_tty(); },
         [&] {
             std::vector<std::uint8_t> frame(513, 0x5a);
             DWORD taken = 0;
             EXPECT_TRUE(FT_W32_WriteFile(handle, frame.data(), 513, &taken, nullptr));
             EXPECT_EQ(taken, 0u);
         }},
        {"a break", queue_stays,
         [&] {
             forget_tty_calls();
             EXPECT_TRUE(FT_W32_SetCommBreak(handle));
             EXPECT_EQ(tty_call_times().break_ons, 0u);
         }},
        {"a close", queue_stays,
         [&] {
             EXPECT_TRUE(FT_W32_CloseHandle(handle));
             handle = INVALID_HANDLE_VALUE;
         }},
    };
    for (const auto &item : waits) {
        SCOPED_TRACE(item.what);
        // A handle of its own, on a tty that an earlier wait left empty.
        hold_output_queue({}, false);
        if (handle != INVALID_HANDLE_VALUE) FT_W32_CloseHandle(handle);
        while (!pty.read(65536, 10ms).empty()) {
        }
        handle = open_interface(description);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        set_up_dmx512();
        ASSERT_TRUE(item.stall());
        const auto started = Clock::now();
        item.wait();
        const auto waited = Clock::now() - started;
        EXPECT_GE(waited, stall_limit);
        EXPECT_LT(waited, stall_limit * 3 / 2) << ms(waited) << " ms";
    }
    hold_output_queue({}, false);
}

// Output that stands still for less than the bound at a frame's end, or that moves now and then
// for longer than it: the break waits for it, and nothing is lost or told.
TEST_F(Line, AQueueThatPausesForLessThanTheBoundIsWaitedFor) {
    set_up_dmx512();
    const std::vector<std::vector<QueueStep>> queues = {
        {{600ms, 300}},
        {{600ms, 300}, {1200ms, 200}, {1800ms, 100}},
    };
    for (const auto &queue : queues) {
        TraceCapture trace;
        hold_output_queue(queue, false);
        const auto held = Clock::now();
        const LoopPass pass = loop_pass(handle);
        const std::optional<Clock::time_point> broken = tty_call_times().break_on_returned;
        EXPECT_TRUE(pass.broke);
        EXPECT_EQ(pass.written, 513u);
        EXPECT_GE(broken.value_or(held) - held, queue.back().until);
        EXPECT_TRUE(lines_with(trace.lines(), {"has not moved"}).empty()) << trace.last_line();
        EXPECT_EQ(pty.read(514, 1s).size(), 513u);
    }
}

// Only a line that stands still is given up on, not one that is slow.
TEST_F(Line, AWriteOnALineThatPausesIsNotCut) {
    set_up_dmx512();
    std::vector<std::uint8_t> data(48 * 1024);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 10));
    std::vector<std::uint8_t> received;
    std::thread reader([&] {
        while (received.size() < data.size()) {
            std::this_thread::sleep_for(500ms);
            auto chunk = pty.read(std::min<std::size_t>(8192, data.size() - received.size()), 1s);
            if (chunk.empty()) return;
            received.insert(received.end(), chunk.begin(), chunk.end());
        }
    });
    DWORD written = 0;
    EXPECT_TRUE(FT_W32_WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    reader.join();
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(received == data);
}

// A close on output that cannot leave goes on in a thread of its own, and returns once that
// thread has the descriptor out of the process's: however soon another open takes the number
// again, here for the same tty, and however long it keeps it.
TEST_F(Line, AStalledCloseIsNotHeldByAnotherOpenOfItsNumber) {
    set_up_dmx512();
    TraceCapture trace;
    hold_output_queue({{5s, 200}}, false);
    reopen_at_close(pty.slave_path);
    auto closed = std::async(std::launch::async, [&] { return FT_W32_CloseHandle(handle); });
    const bool returned = closed.wait_for(4s) == std::future_status::ready;
    const int reopened = reopened_at_close();
    if (reopened >= 0) close(reopened);  // which lets a close still waiting on the number go
    EXPECT_TRUE(closed.get());
    hold_output_queue({}, false);
    handle = INVALID_HANDLE_VALUE;
    EXPECT_GE(reopened, 0) << "the tty was not closed";
    EXPECT_TRUE(returned) << "the close waited as long as the number named the tty again";
    EXPECT_EQ(lines_with(trace.lines(), {"; the close goes on in the background"}).size(), 1u);
}

// The kernel holds a tty while its close waits on output that cannot leave, and an open of it
// waits with it: an open right after such a close in the background waits for it until it ends,
// and then opens the tty, or as long as a write waits on a stalled line, and then fails, saying
// why. The limits lie halfway from the close's end to the bound, and half the bound past it: an
// open that waited the whole bound, or twice it, takes that at least, since a timed wait never
// ends early, and a loaded machine would have to keep the woken open off the processor for a
// third of a second to reach them.
TEST_F(Line, AnOpenRightAfterAStalledCloseWaitsForItNoLongerThanAWrite) {
    using ftd2xx_linux::stall_limit;
    set_up_dmx512();
    for (const auto close_takes : {300ms, 4000ms}) {
        const bool in_time = close_takes < stall_limit;
        SCOPED_TRACE(in_time ? "the close ends in time" : "the close goes on");
        if (handle == INVALID_HANDLE_VALUE) handle = open_interface(description);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        TraceCapture trace;
        hold_output_queue({{10s, 200}}, false);
        delay_close(pty.slave_path, close_takes);
        EXPECT_TRUE(FT_W32_CloseHandle(handle));
        hold_output_queue({}, false);
        const auto opening = Clock::now();
        handle = open_interface(description);
        const auto waited = Clock::now() - opening;
        EXPECT_EQ(handle != INVALID_HANDLE_VALUE, in_time);
        EXPECT_LT(waited, in_time ? close_takes + (stall_limit - close_takes) / 2 : stall_limit * 3 / 2)
            << ms(waited) << " ms";
        EXPECT_EQ(lines_with(trace.lines(), {"its last close in this process still waits for its output to leave"})
                      .size(),
                  in_time ? 0u : 1u);
    }
}

TEST_F(Line, AnInterfaceThatGoesAwayFailsEveryCallAndNothingHangs) {
    set_up_dmx512();
    pty.close_master();
    auto started = Clock::now();
    std::uint8_t frame[513] = {};
    DWORD written = 0;
    FTDCB record{};
    EXPECT_FALSE(FT_W32_SetCommBreak(handle));
    EXPECT_FALSE(FT_W32_ClearCommBreak(handle));
    EXPECT_FALSE(FT_W32_WriteFile(handle, frame, sizeof frame, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(FT_W32_GetCommState(handle, &record));
    EXPECT_FALSE(FT_W32_SetCommState(handle, &record));
    EXPECT_FALSE(FT_W32_PurgeComm(handle, PURGE_TXCLEAR | PURGE_RXCLEAR));
    EXPECT_FALSE(FT_W32_EscapeCommFunction(handle, SETBREAK));
    EXPECT_TRUE(FT_W32_CloseHandle(handle));
    handle = INVALID_HANDLE_VALUE;
    EXPECT_LT(Clock::now() - started, 2s);
}

}  // namespace
