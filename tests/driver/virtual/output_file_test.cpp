// The files the virtual interface writes, when they cannot be written: each says so once on
// standard error, with its name and why.
#include "driver/virtual/receiver_summary.h"
#include "driver/virtual/recorder.h"
#include "driver/virtual/waveform.h"

#include "tests/common/text_files.h"
#include "tests/driver/broken_standard_error.h"
#include "tests/driver/virtual/one_byte_frame.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace virtual_interface {
namespace {

using std::chrono::microseconds;

// Three frames and the end of the run through a watcher of the line.
void watch_three_frames(LineWatcher &watcher) {
    for (unsigned number = 1; number <= 3; ++number) watcher.frame(one_byte_frame(number));
    watcher.run_ended(microseconds(4000));
}

struct Writer {
    const char *name;
    const char *what;  // as the report names it
    std::function<void(const std::string &path)> write;
};

std::ostream &operator<<(std::ostream &out, const Writer &writer) { return out << writer.name; }

const Writer writers[] = {
    {"Record", "the record",
     [](const std::string &path) {
         Recorder recorder(path);
         for (int event = 0; event < 3; ++event) recorder.event("event %d", event);
     }},
    {"Waveform", "the waveform",
     [](const std::string &path) {
         Waveform waveform(path, 100);
         watch_three_frames(waveform);
     }},
    {"Summary", "the receiver's summary",
     [](const std::string &path) {
         ReceiverSummary summary(path, 100);
         watch_three_frames(summary);
     }},
};

std::string errors_of_writing(const Writer &writer, const std::string &path) {
    testing::internal::CaptureStderr();
    writer.write(path);
    return testing::internal::GetCapturedStderr();
}

class UnwritableFile : public testing::TestWithParam<Writer> {};

TEST_P(UnwritableFile, IsReportedOnceWithItsNameAndWhy) {
    const Writer &writer = GetParam();
    const std::string said = std::string("virtual interface: cannot write ") + writer.what + " to ";
    EXPECT_EQ(errors_of_writing(writer, "/dev/full"), said + "/dev/full: No space left on device\n");
    const std::string missing = std::string(LINE_TEST_OUTPUT_DIR "/no such folder/") + writer.name;
    EXPECT_EQ(errors_of_writing(writer, missing), said + missing + ": No such file or directory\n");
    EXPECT_EQ(errors_of_writing(writer, LINE_TEST_OUTPUT_DIR), said + LINE_TEST_OUTPUT_DIR ": Is a directory\n");
    EXPECT_EQ(errors_of_writing(writer, std::string(LINE_TEST_OUTPUT_DIR "/") + writer.name + ".out"), "");
}

INSTANTIATE_TEST_SUITE_P(Writers, UnwritableFile, testing::ValuesIn(writers));

// Standard error's reader gone and SIGPIPE at its default: the report is lost, the run is not.
TEST(UnwritableFileReport, ToABrokenStandardErrorLeavesTheRunGoingOn) {
    EXPECT_EQ(end_with_broken_standard_error([] {
                  Recorder recorder(LINE_TEST_OUTPUT_DIR "/no such folder/record");
                  return !recorder.recording();
              }),
              "exit 0");
}

// A program that closed standard error: the record does not take its place, so that the report
// of another file that cannot be written does not land in the record.
TEST(OutputFiles, NeverTakeStandardErrorsPlace) {
    const std::string path = LINE_TEST_OUTPUT_DIR "/WithoutStandardError.record";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(STDERR_FILENO);
        Recorder recorder(path);
        recorder.event("event");
        Waveform waveform("/dev/full", 100);
        watch_three_frames(waveform);
        _exit(fcntl(STDERR_FILENO, F_GETFD) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the record took descriptor 2";
    EXPECT_EQ(text_files::read_file(path).value_or(""), "event\n");
}

}  // namespace
}  // namespace virtual_interface
