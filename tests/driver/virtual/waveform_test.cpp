// The waveform's levels: bits least significant first between start and stop bits, the break
// holding the line low over whatever the transmitter does, the next break cutting a byte short.
#include "driver/virtual/waveform.h"

#include "tests/common/text_files.h"
#include "tests/driver/virtual/fifo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace virtual_interface {
namespace {

using std::chrono::microseconds;

LineFrame frame_of(unsigned number, int break_begin_us, int break_end_us, int end_us) {
    LineFrame frame;
    frame.number = number;
    frame.break_begin = microseconds(break_begin_us);
    frame.break_end = microseconds(break_end_us);
    frame.end = microseconds(end_us);
    frame.format.bit_time = microseconds(4);
    frame.format.byte_time = microseconds(44);
    return frame;
}

std::string path_for(const char *name) { return std::string(LINE_TEST_OUTPUT_DIR "/") + name + ".vcd"; }

// The value changes after the initial value, "#step level!" each, and the closing step.
std::string changes_in(const std::string &path) {
    const std::string text = text_files::read_file(path).value_or("");
    const std::string initial = "$dumpvars\n1!\n$end\n";
    const std::size_t body = text.find(initial);
    if (body == std::string::npos) return "no initial value in:\n" + text;
    std::string changes;
    for (const std::string &line : text_files::lines_of(text.substr(body + initial.size())))
        changes += (changes.empty() ? "" : " ") + line;
    return changes;
}

TEST(Waveform, SendsStartBitThenLeastSignificantFirst) {
    const std::string path = path_for("ByteBits");
    {
        Waveform waveform(path, 1);
        LineFrame frame = frame_of(1, 100, 192, 248);
        frame.bytes.push_back({microseconds(204), 0x35});
        waveform.frame(frame);
        waveform.run_ended(microseconds(248));
    }
    EXPECT_EQ(changes_in(path),
              "#1000 0! #1920 1! #2040 0! #2080 1! #2120 0! #2160 1! #2200 0! #2240 1! #2320 0! #2400 1! #2480");
}

// A byte started under the break shows from the break's end; the next break cuts the byte after.
TEST(Waveform, ShowsOnlyWhatTheBreaksLeaveOfTheBytes) {
    const std::string path = path_for("Clipped");
    {
        Waveform waveform(path, 2);
        LineFrame first = frame_of(1, 100, 192, 214);
        first.bytes.push_back({microseconds(186), 0x0f});
        waveform.frame(first);
        waveform.frame(frame_of(2, 214, 306, 400));
    }
    EXPECT_EQ(changes_in(path), "#1000 0! #1920 1! #2060 0! #2140 #3060 1! #4000");
}

TEST(Waveform, EndsAfterItsLastFrame) {
    const std::string path = path_for("Bounded");
    {
        Waveform waveform(path, 1);
        waveform.frame(frame_of(1, 100, 192, 300));
        waveform.frame(frame_of(2, 300, 392, 500));
        waveform.run_ended(microseconds(500));
    }
    EXPECT_EQ(changes_in(path), "#1000 0! #1920 1! #3000");
}

// A full frame of alternating bits: some 70 kB of waveform, in one write.
LineFrame busiest_frame() {
    LineFrame frame = frame_of(1, 100, 192, 22800);
    for (int i = 0; i < 513; ++i) frame.bytes.push_back({microseconds(204 + 44 * i), 0x55});
    return frame;
}

// A child writing the waveform of busiest frames, `frames` of them, into a FIFO of one page, and
// the FIFO's reader, which reads nothing until the write stands still in it.
struct FifoWriter {
    pid_t child = -1;
    int reader = -1;
    bool filled = false;
};

FifoWriter start_writing_frames(const std::string &fifo, unsigned frames) {
    FifoWriter writer;
    writer.reader = test_fifo::open_one_page(fifo);
    if (writer.reader < 0) return writer;
    writer.child = fork();
    if (writer.child == 0) {
        Waveform waveform(fifo, frames + 1);
        for (unsigned frame = 0; frame < frames; ++frame) waveform.frame(busiest_frame());
        _exit(0);  // the frames are over: they end the first file, and the run here
    }
    if (writer.child < 0) return writer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    writer.filled =
        test_fifo::wait_until_full(writer.reader, [deadline] { return std::chrono::steady_clock::now() > deadline; });
    return writer;
}

// A signal whose default ends the process, sent while the waveform's write of a frame is under
// way, ends the process only once the frame is whole in the file. Without a hold on signals the
// kernel cuts the write short at the signal (between two pages of a file) and the process ends
// with the frame's first part in the file. The test reads the FIFO only once the write stands
// still in it, so that the signal always comes mid-write.
TEST(Waveform, ASignalDuringAFramesWriteLeavesTheFrameWhole) {
    const std::string whole = path_for("WholeFrame");
    {
        Waveform waveform(whole, 2);
        waveform.frame(busiest_frame());
    }
    const std::string expected = text_files::read_file(whole).value_or("");
    const FifoWriter writer = start_writing_frames(path_for("WholeFrameFifo"), 1);
    ASSERT_GE(writer.child, 0);
    ASSERT_TRUE(writer.filled) << "the write did not fill the FIFO";
    kill(writer.child, SIGTERM);
    std::string received;
    int status = 0;
    for (bool ended = false;;) {
        char chunk[8192];
        const ssize_t got = read(writer.reader, chunk, sizeof chunk);
        if (got > 0) received.append(chunk, static_cast<std::size_t>(got));
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        if (ended) break;  // nothing left after the writer ended
        ended = waitpid(writer.child, &status, WNOHANG) == writer.child;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(writer.reader);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_EQ(received, expected.substr(0, received.size()));
}

// But a reader that never reads does not make the writer deaf: Ctrl+C or SIGTERM still ends it,
// within a second.
class WaveformToAFifoNobodyReads : public testing::TestWithParam<int> {};

TEST_P(WaveformToAFifoNobodyReads, EndsAtTheSignal) {
    const int signal = GetParam();
    const FifoWriter writer = start_writing_frames(path_for(("Unread" + std::to_string(signal)).c_str()), 1000);
    ASSERT_GE(writer.child, 0);
    ASSERT_TRUE(writer.filled) << "the write did not fill the FIFO";
    kill(writer.child, signal);
    const auto sent = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(writer.child, &status, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < sent + std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto waited = std::chrono::steady_clock::now() - sent;
    if (!WIFSIGNALED(status)) {
        kill(writer.child, SIGKILL);
        waitpid(writer.child, &status, 0);
    }
    close(writer.reader);
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, signal);
    EXPECT_LT(waited, std::chrono::seconds(1));
}

INSTANTIATE_TEST_SUITE_P(Signals, WaveformToAFifoNobodyReads, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGINT ? "Interrupt" : "Termination");
                         });

}  // namespace
}  // namespace virtual_interface
