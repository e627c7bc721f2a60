#include "tool_run.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tool_test {
namespace {

// A tool that was stopped by the terminal instead of running on in the background.
constexpr int stopped_by_terminal_status = 99;

std::vector<std::string> tool_command() {
    std::vector<std::string> words;
    if (const char *command = std::getenv("DMXTEST_TOOL_COMMAND")) {
        std::istringstream in(command);
        for (std::string word; in >> word;) words.push_back(word);
        return words;
    }
    return {DMXTEST_PATH};
}

std::string temporary_path(const char *what) {
    static unsigned counter = 0;
    const char *folder = std::getenv("TMPDIR");
    return std::string(folder ? folder : "/tmp") + "/dmxtest-" + std::to_string(getpid()) + "-" +
           std::to_string(++counter) + "-" + what;
}

void must(bool done, const char *what) {
    if (!done) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

struct Terminal {
    int controller = -1, device = -1;
};

// Removed however the run ends: a run that outlived its limit may have left a large record.
struct Files {
    std::string record, output, strace_log, stops;
    ~Files() {
        for (const std::string &path : {record, output, strace_log, stops}) std::remove(path.c_str());
    }
};

struct Child {
    pid_t pid = -1;
    int output = -1, errors = -1;
};

std::vector<std::string> environment_for(const RunRequest &request, const std::string &record_path) {
    std::vector<std::string> environment;
    for (char **variable = environ; *variable; ++variable)
        if (std::strncmp(*variable, "DMXTEST_VIRTUAL_", 16) != 0 &&
            std::strncmp(*variable, "LD_LIBRARY_PATH=", 16) != 0)
            environment.push_back(*variable);
    environment.push_back(std::string("LD_LIBRARY_PATH=") + DMXTEST_VIRTUAL_DIR);
    environment.push_back("DMXTEST_VIRTUAL_RECORD=" + record_path);
    bool paced = false;
    for (const auto &[name, value] : request.scenario) {
        environment.push_back("DMXTEST_VIRTUAL_" + name + "=" + value);
        paced |= name == "PACING";
    }
    if (!paced) environment.push_back("DMXTEST_VIRTUAL_PACING=off");
    return environment;
}

[[noreturn]] void exec_tool(const std::vector<std::string> &command, std::vector<std::string> &environment) {
    std::vector<char *> argv, envp;
    for (const std::string &word : command) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    for (std::string &variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

// A job outlives no shell that a run's time limit ended.
void end_with_the_shell(pid_t shell) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != shell) _exit(127);
}

// Ends as the job ended.
[[noreturn]] void end_as(int status) {
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    _exit(WEXITSTATUS(status));
}

// A session leader with the terminal as its controlling terminal runs the tool in a group of its
// own, as a job-control shell runs a background job, and reports a stop instead of waiting on it.
[[noreturn]] void run_as_background_job(const std::vector<std::string> &command,
                                        std::vector<std::string> &environment) {
    const pid_t shell = getpid();
    pid_t job = fork();
    if (job == 0) {
        end_with_the_shell(shell);
        setpgid(0, 0);
        exec_tool(command, environment);
    }
    setpgid(job, job);
    int status = 0;
    waitpid(job, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        kill(job, SIGKILL);
        _exit(stopped_by_terminal_status);
    }
    end_as(status);
}

// Plays a job-control shell that runs the tool as its foreground job. At each stop it takes the
// terminal back and notes whether it has the modes the shell gave the job; then it puts them back,
// as a shell does, and resumes the job in the foreground, as `fg` does.
[[noreturn]] void run_as_foreground_job(const std::vector<std::string> &command, std::vector<std::string> &environment,
                                        const std::string &stops_path) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    const int stops = open(stops_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    termios shell_modes{};
    tcgetattr(tty, &shell_modes);
    // A shell changes its terminal from the background too; its jobs get the default back.
    signal(SIGTTOU, SIG_IGN);
    const pid_t shell = getpid();
    pid_t job = fork();
    if (job == 0) {
        end_with_the_shell(shell);
        setpgid(0, 0);
        tcsetpgrp(tty, getpgrp());
        signal(SIGTTOU, SIG_DFL);
        exec_tool(command, environment);
    }
    setpgid(job, job);
    tcsetpgrp(tty, job);
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
        tcsetpgrp(tty, getpgrp());
        termios modes{};
        tcgetattr(tty, &modes);
        dprintf(stops, "%d\n", same_modes(modes, shell_modes) ? 1 : 0);
        tcsetattr(tty, TCSANOW, &shell_modes);
        tcsetpgrp(tty, job);
        kill(-job, SIGCONT);
    }
    end_as(status);
}

int standard_output_for(const RunRequest &request, const Terminal &terminal, const Files &files, int output_pipe) {
    switch (request.output) {
    case Output::terminal: return terminal.device;
    case Output::file: return open(files.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    case Output::full: return open("/dev/full", O_WRONLY);
    case Output::pipe_without_reader: {
        int ends[2];
        if (pipe(ends) != 0) return -1;
        close(ends[0]);
        return ends[1];
    }
    case Output::pipe: break;
    }
    return output_pipe;
}

// Set in the child, just before the tool (or the shell that runs it) takes over.
void set_up_process(const RunRequest &request) {
    for (int signal_number : request.ignored_signals) signal(signal_number, SIG_IGN);
    // Some of the signals sent dump core by default; their cores would be of no use.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (int descriptor : request.closed_descriptors) close(descriptor);
}

Child start(const RunRequest &request, const std::vector<std::string> &command, const Terminal &terminal,
            const Files &files) {
    int output[2], errors[2];
    must(pipe(output) == 0 && pipe(errors) == 0, "pipe");
    std::vector<std::string> environment = environment_for(request, files.record);
    Child child;
    child.pid = fork();
    must(child.pid >= 0, "fork");
    if (child.pid == 0) {
        setsid();
        if (request.controlling_terminal) ioctl(terminal.device, TIOCSCTTY, 0);
        int input = open("/dev/null", O_RDONLY);
        dup2(input, STDIN_FILENO);
        dup2(standard_output_for(request, terminal, files, output[1]), STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        closefrom(STDERR_FILENO + 1);
        set_up_process(request);
        if (request.job == Job::background) run_as_background_job(command, environment);
        if (request.job == Job::foreground) run_as_foreground_job(command, environment, files.stops);
        exec_tool(command, environment);
    }
    close(output[1]);
    close(errors[1]);
    child.output = output[0];
    child.errors = errors[0];
    return child;
}

void type(const Terminal &terminal, const std::string &keys) {
    must(write(terminal.controller, keys.data(), keys.size()) > 0, "type");
}

void read_available(int fd, std::string &into) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<std::size_t>(n));
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Collects the output while the tool runs, types or signals on cue, and waits for its end.
void watch(const RunRequest &request, const Child &child, const Terminal &terminal, const std::string &record_path,
           RunResult &result, int &wait_status) {
    const int terminal_output = request.output == Output::terminal ? terminal.controller : -1;
    for (int fd : {child.output, child.errors, terminal_output})
        if (fd >= 0) set_nonblocking(fd);
    const auto deadline = std::chrono::steady_clock::now() + request.limit;
    std::size_t next_cue = 0;
    constexpr auto not_ready = std::chrono::steady_clock::time_point::max();
    std::chrono::steady_clock::time_point cue_ready = not_ready;
    std::chrono::steady_clock::time_point last_cue{};
    for (;;) {
        read_available(child.output, result.output);
        read_available(child.errors, result.errors);
        if (terminal_output >= 0) read_available(terminal_output, result.output);
        rusage usage{};
        if (wait4(child.pid, &wait_status, WNOHANG, &usage) == child.pid) {
            result.processor_time = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                    std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
            break;
        }
        if (next_cue < request.cues.size() && cue_ready == not_ready &&
            frames_in(text_files::lines_in_file(record_path)) >= request.cues[next_cue].frames &&
            result.output.find(request.cues[next_cue].shown) != std::string::npos &&
            (!request.cues[next_cue].also_when || request.cues[next_cue].also_when()))
            cue_ready = std::chrono::steady_clock::now();
        if (cue_ready != not_ready && std::chrono::steady_clock::now() >= cue_ready + request.cues[next_cue].after) {
            cue_ready = not_ready;
            const Cue &cue = request.cues[next_cue++];
            if (cue.signal)
                kill(request.job == Job::foreground ? -tcgetpgrp(terminal.controller) : child.pid, *cue.signal);
            else
                type(terminal, cue.typed);
            last_cue = std::chrono::steady_clock::now();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-child.pid, SIGKILL);  // its whole group: also the tool that strace or wine runs
            waitpid(child.pid, &wait_status, 0);
            const std::string tail =
                result.output.substr(result.output.size() - std::min<std::size_t>(result.output.size(), 300));
            throw std::runtime_error("the tool did not end in time; the last of its output: " + tail);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (next_cue == request.cues.size() && next_cue > 0)
        result.last_cue_to_end = std::chrono::steady_clock::now() - last_cue;
    read_available(child.output, result.output);
    read_available(child.errors, result.errors);
    if (terminal_output >= 0) read_available(terminal_output, result.output);
}

std::vector<std::string> under_strace(const std::vector<std::string> &command, const std::string &strace_log) {
    std::vector<std::string> words = {STRACE_PATH, "-qq", "-e",    "trace=write", "-e",       "signal=none",
                                      "-xx",       "-s",  "65536", "-o",          strace_log, "--"};
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

// strace -xx shows every byte as \xhh: "write(1, \"\x0d\x53...\", 22) = 22".
std::vector<std::string> writes_to_standard_output(const std::string &strace_log) {
    std::vector<std::string> writes;
    for (const std::string &line : text_files::lines_in_file(strace_log)) {
        if (line.rfind("write(1, \"", 0) != 0) continue;
        std::string bytes;
        for (std::size_t i = 10; i + 3 < line.size() && line.compare(i, 2, "\\x") == 0; i += 4)
            bytes += static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16));
        writes.push_back(bytes);
    }
    return writes;
}

// What a program reading keys one at a time would find: a line not yet ended counts too. Keys
// reach the terminal's input queue a moment after they are typed, so this waits until `expected`
// are there or the deadline has passed. The terminal's modes are left as they were.
int keys_waiting(int terminal_device, std::size_t expected = 0,
                 std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::min()) {
    termios modes{};
    tcgetattr(terminal_device, &modes);
    termios single_keys = modes;
    single_keys.c_lflag &= static_cast<tcflag_t>(~ICANON);
    tcsetattr(terminal_device, TCSANOW, &single_keys);
    int waiting = 0;
    while (ioctl(terminal_device, FIONREAD, &waiting) == 0 && static_cast<std::size_t>(waiting) < expected &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tcsetattr(terminal_device, TCSANOW, &modes);
    return waiting;
}

// The tool starts only once what was typed before it waits in the terminal's input queue.
void type_before_start(const Terminal &terminal, const RunRequest &request) {
    type(terminal, request.typed_before_start);
    const std::size_t typed = request.typed_before_start.size();
    errno = ETIMEDOUT;
    must(keys_waiting(terminal.device, typed, std::chrono::steady_clock::now() + request.limit) >=
             static_cast<int>(typed),
         "the keys typed before the start did not reach the terminal");
}

Terminal open_terminal() {
    Terminal terminal;
    must(openpty(&terminal.controller, &terminal.device, nullptr, nullptr, nullptr) == 0, "openpty");
    // Our own terminal settings, not whatever the machine running the tests happens to have.
    termios modes{};
    tcgetattr(terminal.device, &modes);
    modes.c_lflag |= ICANON | ECHO | ISIG;
    modes.c_oflag &= static_cast<tcflag_t>(~ONLCR);  // the tool's own line ends reach the test unchanged
    tcsetattr(terminal.device, TCSANOW, &modes);
    return terminal;
}

RunResult run_once(const RunRequest &request) {
    const bool needs_terminal = request.controlling_terminal || request.output == Output::terminal;
    Terminal terminal = needs_terminal ? open_terminal() : Terminal{};
    RunResult result;
    if (needs_terminal) {
        result.modes_before.emplace();
        tcgetattr(terminal.device, &*result.modes_before);
        if (!request.typed_before_start.empty()) type_before_start(terminal, request);
    }
    const Files files = {temporary_path("record.txt"), temporary_path("output.txt"), temporary_path("strace.txt"),
                         temporary_path("stops.txt")};
    const std::vector<std::string> program = request.program.empty() ? tool_command() : std::vector{request.program};
    std::vector<std::string> command = request.under_strace ? under_strace(program, files.strace_log) : program;
    command.insert(command.end(), request.arguments.begin(), request.arguments.end());
    Child child = start(request, command, terminal, files);
    int wait_status = 0;
    watch(request, child, terminal, files.record, result, wait_status);
    close(child.output);
    close(child.errors);
    if (WIFEXITED(wait_status)) result.exit_status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
    result.stopped_by_terminal = request.job == Job::background && result.exit_status == stopped_by_terminal_status;
    if (request.output == Output::file) result.output = text_files::read_file(files.output).value_or("");
    if (needs_terminal) {
        result.modes_after.emplace();
        tcgetattr(terminal.device, &*result.modes_after);
        result.keys_left_waiting = keys_waiting(terminal.device);
        close(terminal.controller);
        close(terminal.device);
    }
    result.record = text_files::lines_in_file(files.record);
    for (const std::string &line : result.record)
        (line.rfind("line ", 0) == 0 ? result.line_events : result.calls).push_back(line);
    if (request.under_strace) result.writes_to_output = writes_to_standard_output(files.strace_log);
    for (const std::string &stop : text_files::lines_in_file(files.stops))
        result.found_modes_at_stops.push_back(stop == "1");
    return result;
}

// Now and then wine ends at once with status 1, having printed nothing and loaded nothing. The
// tool never ends so: each of its failures prints a message, and the virtual interface records
// the first call made to it or names the scenario item it rejects.
bool launcher_failed_before_the_tool_ran(const RunResult &run) {
    return std::getenv("DMXTEST_TOOL_COMMAND") && run.exit_status == 1 && run.output.empty() && run.errors.empty() &&
           run.record.empty();
}

}  // namespace

RunResult run_tool(const RunRequest &request) {
    constexpr int attempts = 3;
    RunResult run = run_once(request);
    for (int attempt = 1; attempt < attempts && launcher_failed_before_the_tool_ran(run); ++attempt) {
        std::fprintf(stderr, "the launcher ended with status 1 before the tool ran; running it again\n");
        run = run_once(request);
    }
    return run;
}

OwnFile::OwnFile(const char *what) : path(temporary_path(what)) {}

OwnFile::~OwnFile() { std::remove(path.c_str()); }

unsigned frames_in(const std::vector<std::string> &record) {
    unsigned frames = 0;
    for (const std::string &line : record)
        if (line.rfind("FT_W32_WriteFile", 0) == 0 && line.find("-> 1") != std::string::npos) ++frames;
    return frames;
}

std::string operation_of(const std::string &call) { return call.substr(0, call.find(' ')); }

std::vector<std::string> operations_of(const std::vector<std::string> &calls) {
    std::vector<std::string> operations;
    for (const std::string &call : calls) operations.push_back(operation_of(call));
    return operations;
}

bool same_modes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool windows_build() {
    const char *line_end = std::getenv("DMXTEST_LINE_END");
    return line_end && std::strcmp(line_end, "crlf") == 0;
}

std::string text(const std::string &with_newlines) {
    if (!windows_build()) return with_newlines;
    std::string converted;
    for (char c : with_newlines) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
}

}  // namespace tool_test
