// dmxtest's runs on the virtual line, seen through sigrok-cli's UART decoder (which knows nothing
// of ours) and through the receiver's summary, with and without faults on the line.
#include "driver/virtual/line.h"
#include "tests/driver/virtual/fifo.h"
#include "tests/driver/virtual/summary_text.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace tool_test {
namespace {

constexpr const char *three_frames = "setbreak@4";
constexpr std::size_t whole = dmx512::largest_frame;
// What the transmit buffer still holds when a write returns: an early break cuts it.
constexpr std::size_t buffered = virtual_interface::Line::transmit_buffer_bytes;
// Divides the decoder's sample numbers: a break of 920 samples is 92.0 microseconds.
constexpr double decoder_samples_per_microsecond = 10;  // the waveform's tenth of a microsecond

std::string output_path(const std::string &name) { return std::string(LINE_TEST_OUTPUT_DIR "/") + name; }

// The decoder's view: the bytes after each break, and each break's length.
struct Decoded {
    // Bytes seen while no break has come yet; a good run leaves this empty.
    std::vector<unsigned char> before_first_break;
    std::vector<std::vector<unsigned char>> frames;
    std::vector<double> break_microseconds;
    // Lines that fit no known annotation, and failures to run the decoder, kept as text so that a
    // test can print them.
    std::vector<std::string> unexpected;
};

bool is_hex_byte(const std::string &text) {
    // The casts are needed because std::isxdigit is undefined for a negative char.
    return text.size() == 2 && std::isxdigit(static_cast<unsigned char>(text[0])) &&
           std::isxdigit(static_cast<unsigned char>(text[1]));
}

// Lines as "START-END uart-1: TEXT". A break first shows as a 00 byte with a frame error, which
// belongs to the break, not to the frame before it.
void take_annotation(const std::string &line, Decoded &decoded) {
    unsigned long start = 0, end = 0;
    char text[64] = {};
    // All three fields must be read. The width of 63 leaves room for the terminating zero in text,
    // and the set takes spaces, as in "Break condition", but not the newline.
    if (std::sscanf(line.c_str(), "%lu-%lu uart-1: %63[^\n]", &start, &end, text) != 3) {
        decoded.unexpected.push_back(line);
        return;
    }
    // Bytes go to the frame of the latest break. The reference may dangle once emplace_back below
    // grows frames, so the break's branch must not use it afterwards.
    std::vector<unsigned char> &current = decoded.frames.empty() ? decoded.before_first_break : decoded.frames.back();
    const std::string annotation = text;
    if (annotation == "Break condition") {
        decoded.frames.emplace_back();
        decoded.break_microseconds.push_back((end - start) / decoder_samples_per_microsecond);
    } else if (annotation == "Frame error" && !current.empty()) {
        // Takes back the 00 that came just before the error. With nothing to take back, the error
        // is no hex byte either and ends up in unexpected.
        current.pop_back();
    } else if (is_hex_byte(annotation)) {
        current.push_back(static_cast<unsigned char>(std::stoul(annotation, nullptr, 16)));
    } else {
        decoded.unexpected.push_back(line);
    }
}

Decoded decode(const std::string &waveform) {
    const std::string command = std::string(SIGROK_CLI_PATH) + " -i " + waveform +
                                " -P uart:rx=dmx:baudrate=" + std::to_string(dmx512::bit_rate) +
                                " -A uart=rx-data:rx-break:rx-warnings"
                                " --protocol-decoder-samplenum 2>&1";
    Decoded decoded;
    std::FILE *out = popen(command.c_str(), "r");
    if (!out) {
        decoded.unexpected.push_back("cannot run " + command);
        return decoded;
    }
    char line[256];
    while (std::fgets(line, sizeof line, out)) take_annotation(line, decoded);
    if (pclose(out) != 0) decoded.unexpected.push_back("sigrok-cli failed");
    return decoded;
}

std::vector<unsigned char> dmx_frame(unsigned char slot_value, std::size_t bytes = dmx512::largest_frame) {
    std::vector<unsigned char> frame(bytes, slot_value);
    frame[0] = 0;
    return frame;
}

// value and slot_value are the same number, once as the tool's argument and once as the byte
// expected on the line: "165" and 0xa5. frame_bytes gives both the number of frames and the length
// of each, start code included.
struct DecodeCase {
    const char *name;
    const char *value;
    unsigned char slot_value;
    const char *pacing;
    const char *faults;
    std::vector<std::size_t> frame_bytes;
};

// GoogleTest prints a parameter through this, so a failing case shows its name.
std::ostream &operator<<(std::ostream &out, const DecodeCase &c) { return out << c.name; }

class DecodedWaveform : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodedWaveform, HoldsEachFrameSentAfterABreak) {
    const DecodeCase &c = GetParam();
    const std::string waveform = output_path(std::string(c.name) + ".vcd");
    RunResult run = run_tool(
        {.arguments = {c.value},
         .scenario = {{"FAIL", three_frames}, {"PACING", c.pacing}, {"VCD", waveform}, {"LINE_FAULTS", c.faults}}});
    ASSERT_EQ(run.exit_status, 255) << run.output << run.errors;
    const Decoded decoded = decode(waveform);
    EXPECT_TRUE(decoded.unexpected.empty()) << decoded.unexpected.front();
    EXPECT_TRUE(decoded.before_first_break.empty());
    ASSERT_EQ(decoded.frames.size(), c.frame_bytes.size());
    for (std::size_t i = 0; i < decoded.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        EXPECT_EQ(decoded.frames[i], dmx_frame(c.slot_value, c.frame_bytes[i]));
        EXPECT_GE(decoded.break_microseconds[i], dmx512::least_break.count());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DecodedWaveform,
    testing::Values(
        DecodeCase{"SlotsOfZeroAreNoBreaks", "0", 0x00, "off", "", {whole, whole, whole}},
        DecodeCase{"MixedBits", "165", 0xa5, "off", "", {whole, whole, whole}},
        DecodeCase{"Paced", "255", 0xff, "on", "", {whole, whole, whole}},
        // The break after the first frame cuts the bytes still in the transmit buffer.
        DecodeCase{"FrameCutByAnEarlyBreak", "90", 0x5a, "off", "early-break@2", {whole - buffered, whole, whole}}));

TEST(Waveform, StopsAtItsFrameLimitWhileTheSummaryCountsOn) {
    const std::string waveform = output_path("Limited.vcd"), summary = output_path("Limited.txt");
    RunResult run =
        run_tool({.scenario = {{"FAIL", "setbreak@6"}, {"VCD", waveform}, {"SUMMARY", summary}, {"LINE_FRAMES", "2"}}});
    ASSERT_EQ(run.exit_status, 255) << run.output << run.errors;
    EXPECT_EQ(decode(waveform).frames.size(), 2u);
    const std::vector<std::string> lines = text_files::lines_in_file(summary);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1].rfind("frame 2 ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("total frames=5 rejected=0 ", 0), 0u);
}

// How a FIFO given for one of the line's files is read, by a thread of the test: by no one; by a
// reader that takes nothing and leaves once the tool's first write stands still in it; or from
// then on slowly, a little every 10 ms, 10 kB a second, until the tool has ended. The FIFO holds
// one page, so that the tool's first write of a frame (some 11 kB) waits on its reader at once.
enum class Reading { nobody, leaves_once_full, slowly };

class FifoReader {
public:
    FifoReader(const std::string &path, Reading reading) {
        if (reading == Reading::nobody) {
            ready_ = test_fifo::make(path);
            return;
        }
        fd_ = test_fifo::open_one_page(path);
        ready_ = fd_ >= 0;
        if (ready_)
            reader_ =
                std::thread(reading == Reading::slowly ? &FifoReader::read_slowly : &FifoReader::leave_once_full, this);
    }
    ~FifoReader() { finish(); }
    FifoReader(const FifoReader &) = delete;
    FifoReader &operator=(const FifoReader &) = delete;

    bool ready() const { return ready_; }
    // Whether a write of the tool has stood still in the FIFO, waiting on its reader.
    bool write_stood_still() const { return write_stood_still_; }

    // What was read: all the tool wrote, once it has ended.
    std::string finish() {
        tool_ended_ = true;
        if (reader_.joinable()) reader_.join();
        if (fd_ >= 0) close(std::exchange(fd_, -1));
        return received_;
    }

private:
    void wait_until_full() {
        write_stood_still_ = test_fifo::wait_until_full(fd_, [this] { return tool_ended_.load(); });
    }

    void read_slowly() {
        wait_until_full();
        char chunk[100];
        while (!tool_ended_) {
            if (const ssize_t got = read(fd_, chunk, sizeof chunk); got > 0) received_.append(chunk, got);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (ssize_t got; (got = read(fd_, chunk, sizeof chunk)) != 0;) {
            if (got > 0) received_.append(chunk, got);
            if (got < 0 && errno != EINTR) break;
        }
    }

    void leave_once_full() {
        wait_until_full();
        close(std::exchange(fd_, -1));
    }

    int fd_ = -1;
    bool ready_ = false;
    std::thread reader_;
    std::atomic<bool> tool_ended_ = false, write_stood_still_ = false;
    std::string received_;
};

// A file that cannot be written is said once on standard error, its path printable; the run goes
// as it would. The run's limit ends a tool that waits on a FIFO for ever.
struct UnwritableCase {
    const char *name;
    std::map<std::string, std::string> files;
    std::optional<Reading> waveform_fifo;  // the waveform's path made a FIFO, read so
    std::string errors;
};

std::ostream &operator<<(std::ostream &out, const UnwritableCase &c) { return out << c.name; }

class LineFileThatCannotBeWritten : public testing::TestWithParam<UnwritableCase> {};

TEST_P(LineFileThatCannotBeWritten, IsReportedOnceAndTheRunGoesOn) {
    const UnwritableCase &c = GetParam();
    std::map<std::string, std::string> scenario = c.files;
    scenario["FAIL"] = three_frames;
    std::optional<FifoReader> fifo;
    if (c.waveform_fifo) fifo.emplace(c.files.at("VCD"), *c.waveform_fifo);
    ASSERT_TRUE(!fifo || fifo->ready()) << "no FIFO made";
    RunResult run = run_tool({.scenario = scenario, .limit = std::chrono::seconds(10)});
    EXPECT_EQ(run.exit_status, 255) << "signal " << run.signal;
    EXPECT_EQ(run.output.rfind("Number of devices: 1\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("SetCommBreak failed!\n"), std::string::npos) << run.output;
    EXPECT_EQ(frames_in(run.calls), 3u);
    EXPECT_EQ(run.errors, c.errors);
}

const std::string cannot_write = "virtual interface: cannot write the ";

INSTANTIATE_TEST_SUITE_P(
    Runs, LineFileThatCannotBeWritten,
    testing::Values(UnwritableCase{"FullDeviceAndMissingFolder",
                                   {{"VCD", "/dev/full"},
                                    {"SUMMARY", output_path("no such folder\x1b[2J/summary.txt")}},
                                   std::nullopt,
                                   cannot_write + "receiver's summary to " +
                                       output_path("no such folder?[2J/summary.txt") + ": No such file or directory\n" +
                                       cannot_write + "waveform to /dev/full: No space left on device\n"},
                    UnwritableCase{"FifoWithoutReader",
                                   {{"VCD", output_path("Unread.fifo")}},
                                   Reading::nobody,
                                   cannot_write + "waveform to " + output_path("Unread.fifo") +
                                       ": No process has the FIFO open for reading\n"},
                    UnwritableCase{"FifoWhoseReaderLeaves",
                                   {{"VCD", output_path("Left.fifo")}},
                                   Reading::leaves_once_full,
                                   cannot_write + "waveform to " + output_path("Left.fifo") + ": Broken pipe\n"}));

// Ended by a signal, the run leaves the frames over in the files, each whole, every line whole:
// also when the waveform goes to a FIFO whose reader is slow. There the signal comes once the
// first frame's write stands still in the FIFO, and the reader takes that frame over a second.
struct SignalledCase {
    const char *name;
    const char *pacing;
    unsigned frames_before_signal;
    unsigned least_frames_kept, least_frames_listed;
    std::optional<Reading> waveform_fifo;
};

std::ostream &operator<<(std::ostream &out, const SignalledCase &c) { return out << c.name; }

class SignalledRun : public testing::TestWithParam<SignalledCase> {};

TEST_P(SignalledRun, KeepsTheFramesOverWhole) {
    const SignalledCase &c = GetParam();
    const std::string waveform = output_path(std::string(c.name) + ".vcd"),
                      summary = output_path(std::string(c.name) + ".txt");
    std::optional<FifoReader> fifo;
    if (c.waveform_fifo) fifo.emplace(waveform + ".fifo", *c.waveform_fifo);
    ASSERT_TRUE(!fifo || fifo->ready()) << "no FIFO made";
    Cue signal = {.frames = c.frames_before_signal, .signal = SIGINT};
    if (fifo) signal.also_when = [&fifo] { return fifo->write_stood_still(); };
    RunResult run = run_tool(
        {.scenario = {{"PACING", c.pacing}, {"VCD", fifo ? waveform + ".fifo" : waveform}, {"SUMMARY", summary}},
         .cues = {signal}});
    if (fifo) std::ofstream(waveform, std::ios::binary) << fifo->finish();
    ASSERT_EQ(run.signal, SIGINT) << run.output << run.errors;
    const std::string text = text_files::read_file(waveform).value_or("");
    EXPECT_EQ(text.empty() ? '?' : text.back(), '\n') << "the waveform ends inside a line";
    const Decoded decoded = decode(waveform);
    EXPECT_TRUE(decoded.unexpected.empty()) << decoded.unexpected.front();
    EXPECT_GE(decoded.frames.size(), c.least_frames_kept);
    for (const auto &frame : decoded.frames) EXPECT_EQ(frame, dmx_frame(0xff));
    const std::vector<std::string> listed = text_files::lines_in_file(summary);
    const std::string plain = plain_frame_listed(), plain_slots = plain.substr(plain.find(" slots="));
    EXPECT_GE(listed.size(), c.least_frames_listed);
    for (const std::string &line : listed) EXPECT_NE(line.find(plain_slots + " "), std::string::npos) << line;
}

// The slow FIFO's run ends once the first frame is in it, before the summary lists that frame.
INSTANTIATE_TEST_SUITE_P(Runs, SignalledRun,
                         testing::Values(SignalledCase{"ToFiles", "on", 6, 4, 4, std::nullopt},
                                         SignalledCase{"ToASlowFifo", "off", 0, 1, 0, Reading::slowly}));

struct SummaryCase {
    const char *name;
    const char *faults;
    // The summary's first lines, as many as the case cares about; what follows them is not
    // compared.
    std::vector<std::string> frames_and_count;
    const char *failure = three_frames;
};

std::ostream &operator<<(std::ostream &out, const SummaryCase &c) { return out << c.name; }

class Summary : public testing::TestWithParam<SummaryCase> {};

const std::string normal_frame = plain_frame_listed() + " break-to-break=" + us(plain_period);
const std::string normal_last_frame = "frame 3 " + plain_frame_listed() + " break-to-break=none";
const std::string normal_totals[] = {"total slots min=" + std::to_string(dmx512::most_slots) +
                                         " max=" + std::to_string(dmx512::most_slots),
                                     "total break min=" + us(dmx512::least_break) + " mean=" + us(dmx512::least_break) +
                                         " max=" + us(dmx512::least_break),
                                     "total mab min=" + us(dmx512::least_mark_after_break) +
                                         " mean=" + us(dmx512::least_mark_after_break) +
                                         " max=" + us(dmx512::least_mark_after_break),
                                     "total break-to-break min=" + us(plain_period) + " mean=" + us(plain_period) +
                                         " max=" + us(plain_period)};

// A frame of 512 slots but those the receiver lost, `lost` of them, at the least break and mark
// after break unless given.
std::string listed_with(unsigned lost, const std::string &start, std::chrono::microseconds break_length,
                        std::chrono::microseconds mark, std::chrono::microseconds period) {
    const std::string slots = std::to_string(dmx512::most_slots - lost);
    return "break=" + us(break_length) + " mab=" + us(mark) + " slots=" + slots + " start=" + start + " values=ff*" +
           slots + " break-to-break=" + us(period);
}

// The bytes a write that begins with the break puts under it: the start code and the slots whose
// start bit comes before the break's end.
constexpr unsigned under_break =
    (dmx512::least_break + dmx512::byte_time - std::chrono::nanoseconds(1)) / dmx512::byte_time;

TEST_P(Summary, FlagsWhatAReceiverRejects) {
    const SummaryCase &c = GetParam();
    const std::string summary = output_path(std::string(c.name) + ".txt");
    RunResult run = run_tool({.scenario = {{"FAIL", c.failure}, {"SUMMARY", summary}, {"LINE_FAULTS", c.faults}}});
    ASSERT_EQ(run.exit_status, 255) << run.output << run.errors;
    std::vector<std::string> lines = text_files::lines_in_file(summary);
    lines.resize(c.frames_and_count.size());
    EXPECT_EQ(lines, c.frames_and_count);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Summary,
    testing::Values(
        SummaryCase{"NormalRun",
                    "",
                    {"frame 1 " + normal_frame, "frame 2 " + normal_frame, normal_last_frame,
                     "total frames=3 rejected=0 short-break=0 short-mab=0 data-in-break=0 cut=0", normal_totals[0],
                     normal_totals[1], normal_totals[2], normal_totals[3]}},
        // The third write fails after its break: that frame has no mark after break to measure.
        SummaryCase{"WriteFailedAfterTheBreak",
                    "",
                    {"frame 1 " + normal_frame, "frame 2 " + normal_frame,
                     "frame 3 break=" + us(dmx512::least_break) +
                         " mab=none slots=0 start=none values=none break-to-break=none",
                     "total frames=3 rejected=0 short-break=0 short-mab=0 data-in-break=0 cut=0",
                     "total slots min=0 max=512", normal_totals[1], normal_totals[2], normal_totals[3]},
                    "write@3"},
        SummaryCase{"BreakUnderTheMinimum",
                    "break=40@2",
                    {"frame 1 " + normal_frame,
                     "frame 2 " +
                         listed_with(0, "00", std::chrono::microseconds(40), dmx512::least_mark_after_break,
                                     dmx512::least_period(std::chrono::microseconds(40), dmx512::least_mark_after_break,
                                                          dmx512::most_slots)) +
                         " reject=short-break",
                     normal_last_frame, "total frames=3 rejected=1 short-break=1 short-mab=0 data-in-break=0 cut=0"}},
        // The write starts with the break: three bytes go under it, the start code with them.
        SummaryCase{"DataDuringTheBreak",
                    "data-in-break@2",
                    {"frame 1 " + normal_frame,
                     "frame 2 " +
                         listed_with(under_break, "ff", dmx512::least_break,
                                     under_break *dmx512::byte_time - dmx512::least_break,
                                     static_cast<long>(whole) * dmx512::byte_time) +
                         " reject=data-in-break",
                     normal_last_frame, "total frames=3 rejected=1 short-break=0 short-mab=0 data-in-break=1 cut=0"}},
        SummaryCase{"FrameCutByAnEarlyBreak",
                    "early-break@3",
                    {"frame 1 " + normal_frame,
                     "frame 2 " +
                         listed_with(buffered, "00", dmx512::least_break, dmx512::least_mark_after_break,
                                     dmx512::least_period(dmx512::least_break, dmx512::least_mark_after_break,
                                                          dmx512::most_slots - buffered)) +
                         " reject=cut",
                     normal_last_frame, "total frames=3 rejected=1 short-break=0 short-mab=0 data-in-break=0 cut=1"}}));

}  // namespace
}  // namespace tool_test
