// Runs the built dmxtest as a process on the virtual interface and collects what it did.
#pragma once

#include "tests/common/text_files.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <termios.h>
#include <vector>

namespace tool_test {

// Where standard output goes: a pipe the test reads, a file, the terminal, a device on which every
// write fails for want of space, or a pipe whose reader has gone.
enum class Output { pipe, file, terminal, full, pipe_without_reader };

// How a job-control shell would run the tool: not at all (it leads a session of its own), as a
// background job, or as the foreground job, which a stop hands back to the shell and `fg` resumes.
enum class Job { none, background, foreground };

// Keys typed at the terminal, or a signal sent to the tool (to a foreground job: to its process
// group), `after` the moment when `frames` frames had gone out, the output so far showed `shown`,
// `also_when` (if given) held and the cue before it was given.
struct Cue {
    unsigned frames = 0;
    std::string typed{};
    std::optional<int> signal{};
    std::chrono::milliseconds after{};
    std::function<bool()> also_when{};
    std::string shown{};
};

struct RunRequest {
    std::string program{};  // run in the tool's place: a test's own program of the tool's parts
    std::vector<std::string> arguments{};
    std::map<std::string, std::string> scenario{};  // DMXTEST_VIRTUAL_* variables, without the prefix
    Output output = Output::pipe;
    bool controlling_terminal = false;  // a pseudo-terminal the tool's key test sees
    Job job = Job::none;
    std::string typed_before_start{};       // waiting at the terminal when the tool starts
    std::vector<int> ignored_signals{};     // ignored when the tool starts, as nohup leaves SIGHUP
    std::vector<int> closed_descriptors{};  // closed when the tool starts
    std::vector<Cue> cues{};
    bool under_strace = false;  // to see each write to standard output
    std::chrono::seconds limit{30};
};

struct RunResult {
    std::string output;
    std::string errors;
    int exit_status = -1;                  // when it exited
    int signal = 0;                        // when a signal ended it
    std::vector<std::string> record;       // the virtual interface's record, line by line
    std::vector<std::string> calls;        // the record's driver calls only
    std::vector<std::string> line_events;  // the record's line events only
    std::optional<termios> modes_before, modes_after;
    int keys_left_waiting = 0;
    bool stopped_by_terminal = false;           // a background job that the terminal stopped
    std::vector<bool> found_modes_at_stops;     // a foreground job: at each of its stops, whether the
                                                // shell got the terminal back with the modes it had
    std::vector<std::string> writes_to_output;  // each write(2) to standard output, under strace
    std::optional<std::chrono::steady_clock::duration> last_cue_to_end;  // once every cue was given
    std::chrono::microseconds processor_time{};  // what the process (not its children) used, user and system
};

RunResult run_tool(const RunRequest &request);

// A path of this test process's own for a file that a run leaves, such as the virtual interface's
// summary, so that runs of the tests side by side never share one; removed with it.
struct OwnFile {
    explicit OwnFile(const char *what);
    ~OwnFile();
    OwnFile(const OwnFile &) = delete;
    OwnFile &operator=(const OwnFile &) = delete;
    const std::string path;
};

// The frames a record shows written: its successful FT_W32_WriteFile calls.
unsigned frames_in(const std::vector<std::string> &record);

// The operation name of a record line ("FT_W32_WriteFile ..." -> "FT_W32_WriteFile").
std::string operation_of(const std::string &call);
std::vector<std::string> operations_of(const std::vector<std::string> &calls);
bool same_modes(const termios &a, const termios &b);

// Whether the tool under test is a Windows build (DMXTEST_LINE_END=crlf), so that the same cases
// can check it: the platform's line end in the tool's output.
bool windows_build();
std::string text(const std::string &with_newlines);

}  // namespace tool_test
