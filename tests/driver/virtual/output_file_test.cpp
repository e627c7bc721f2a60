// The files the virtual interface writes, when they cannot be written: each says so once on
// standard error, with its name and why, and none waits on a FIFO that nobody reads.
#include "driver/virtual/receiver_summary.h"
#include "driver/virtual/recorder.h"
#include "driver/virtual/waveform.h"

#include "tests/common/text_files.h"
#include "tests/driver/broken_standard_error.h"
#include "tests/driver/virtual/fifo.h"
#include "tests/driver/virtual/one_byte_frame.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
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

// What writing the file says on standard error. The writer runs in a child process, given a few
// seconds: one that waits on its file for ever fails the test instead of hanging it.
std::string errors_of_writing(const Writer &writer, const std::string &path) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDERR_FILENO);
        writer.write(path);
        _exit(0);
    }
    close(ends[1]);
    std::string errors;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (pollfd said{.fd = ends[0], .events = POLLIN, .revents = 0};;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&said, 1, static_cast<int>(left.count())) == 0) {
            kill(child, SIGKILL);
            errors += "(still writing after 5 s)";
            break;
        }
        char chunk[256];
        const ssize_t got = read(ends[0], chunk, sizeof chunk);
        if (got > 0) errors.append(chunk, static_cast<std::size_t>(got));
        if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    close(ends[0]);
    waitpid(child, nullptr, 0);
    return errors;
}

std::string fifo_nobody_reads(const std::string &path) {
    return test_fifo::make(path) ? path : "no FIFO made at " + path;
}

class UnwritableFile : public testing::TestWithParam<Writer> {};

TEST_P(UnwritableFile, IsReportedOnceWithItsNameAndWhy) {
    const Writer &writer = GetParam();
    const std::string said = std::string("virtual interface: cannot write ") + writer.what + " to ";
    EXPECT_EQ(errors_of_writing(writer, "/dev/full"), said + "/dev/full: No space left on device\n");
    const std::string missing = std::string(LINE_TEST_OUTPUT_DIR "/no such folder/") + writer.name;
    EXPECT_EQ(errors_of_writing(writer, missing), said + missing + ": No such file or directory\n");
    EXPECT_EQ(errors_of_writing(writer, LINE_TEST_OUTPUT_DIR), said + LINE_TEST_OUTPUT_DIR ": Is a directory\n");
    const std::string fifo = fifo_nobody_reads(std::string(LINE_TEST_OUTPUT_DIR "/") + writer.name + ".fifo");
    EXPECT_EQ(errors_of_writing(writer, fifo), said + fifo + ": No process has the FIFO open for reading\n");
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

// A FIFO of one page whose reader leaves while a write waits on it: the write fails, the report
// goes to a standard error that is broken too, and neither raises SIGPIPE nor leaves one pending
// or the signal mask changed, whatever the program does with that signal.
TEST(OutputFiles, OnAFifoWhoseReaderLeavesRaiseNoSignal) {
    EXPECT_EQ(end_with_broken_standard_error([] {
                  const std::string fifo = LINE_TEST_OUTPUT_DIR "/ReaderLeaves.fifo";
                  const int reader = test_fifo::open_one_page(fifo);
                  if (reader < 0) return false;
                  std::thread leaves([reader] {
                      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                      test_fifo::wait_until_full(reader,
                                                 [deadline] { return std::chrono::steady_clock::now() > deadline; });
                      close(reader);
                  });
                  Recorder recorder(fifo);
                  recorder.event("%s", std::string(3 * test_fifo::page, 'x').c_str());
                  leaves.join();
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
