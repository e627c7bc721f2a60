// Opening an interface by its description or its serial number, exclusively, and closing it, on a
// pseudo-terminal that a fake sysfs tree shows as an FTDI interface.
#include "driver/ftd2xx.h"
#include "driver/linux/roots.h"
#include "tests/common/text_files.h"
#include "tests/driver/linux/pty_interface.h"
#include "tests/driver/linux/termios_probe.h"
#include "tests/driver/linux/trace_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iomanip>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char *description = "DMX USB Interface";

class Opening : public ::testing::Test {
protected:
    FakeSysfs tree;
    Pty pty;

    void SetUp() override {
        add_pty_interface(tree, pty, description);
        use_tree(tree);
    }
    void TearDown() override { ftd2xx_linux::set_roots({}); }

    // Another program's view of the same tty.
    int open_elsewhere() const { return open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); }
};

TEST_F(Opening, ByDescriptionAndClosedOnce) {
    FT_HANDLE handle = open_interface(description);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(FT_W32_CloseHandle(handle));
    EXPECT_FALSE(FT_W32_CloseHandle(handle));
}

TEST_F(Opening, TheFirstOfTwoInterfacesWithTheSameDescription) {
    Pty second;
    add_pty_interface(tree, second, description);
    FT_HANDLE handle = open_interface(description);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // The one with the lower tty number is held now; the other is free.
    const Pty &first = std::stoi(pty.number) < std::stoi(second.number) ? pty : second;
    const Pty &other = &first == &pty ? second : pty;
    int first_fd = open(first.slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int other_fd = open(other.slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other_fd, 0);
    EXPECT_EQ(flock(other_fd, LOCK_EX | LOCK_NB), 0);
    if (first_fd >= 0) {
        EXPECT_NE(flock(first_fd, LOCK_EX | LOCK_NB), 0);
    }
    close(first_fd);
    close(other_fd);
    FT_W32_CloseHandle(handle);
}

FT_HANDLE open_by_serial_number(const std::string &serial_number) {
    return FT_W32_CreateFile(serial_number.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_SERIAL_NUMBER, nullptr);
}

// Whether another program can take the pty's tty now.
bool free_to_take(const Pty &pty) {
    const int fd = open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    return free;
}

// Three interfaces of one description, one of them without a serial number: each serial number
// opens its own, whichever tty comes first, and the serial number as listed (printable) is the one
// that opens it.
TEST_F(Opening, BySerialNumberTheOneOfThreeWithTheSameDescription) {
    Pty first, second;
    add_pty_interface(tree, first, description, "FT1");
    add_pty_interface(tree, second, description,
                      "FT\x1b"
                      "2");
    EXPECT_EQ(open_by_serial_number("FT\x1b"
                                    "2"),
              INVALID_HANDLE_VALUE);
    for (const auto &[serial_number, chosen] :
         {std::pair<std::string, const Pty *>{"FT?2", &second}, {"FT1", &first}}) {
        FT_HANDLE handle = open_by_serial_number(serial_number);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << serial_number;
        for (const Pty *each : {&pty, &first, &second})
            EXPECT_EQ(free_to_take(*each), each != chosen) << serial_number << ", " << each->number;
        EXPECT_TRUE(FT_W32_CloseHandle(handle));
    }
}

// The open matches the description as listed, made printable, not the device's own string.
TEST_F(Opening, ByTheListedDescriptionOfAHostileProductString) {
    Pty hostile;
    add_pty_interface(tree, hostile, "\x1b]0;pwned\x07\x1b[2J\n");
    EXPECT_EQ(open_interface("\x1b]0;pwned\x07\x1b[2J\n"), INVALID_HANDLE_VALUE);
    FT_HANDLE handle = open_interface("?]0;pwned??[2J?");
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    FT_W32_CloseHandle(handle);
}

TEST_F(Opening, TheDescriptionIsNeverAPath) {
    EXPECT_EQ(open_interface(pty.slave_path.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(open_interface(pty.number.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(open_interface(("../pts/" + pty.number).c_str()), INVALID_HANDLE_VALUE);
}

TEST_F(Opening, AnotherProgramCannotTakeItWhileHeld) {
    FT_HANDLE handle = open_interface(description);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    int other = open_elsewhere();
    if (other < 0) {
        EXPECT_EQ(errno, EBUSY);  // the tty's exclusive mode turns away all but root
    } else {
        int exclusive = 0;
        EXPECT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(errno, EWOULDBLOCK);
        close(other);
    }
    FT_W32_CloseHandle(handle);
    // Released at the close.
    other = open_elsewhere();
    ASSERT_GE(other, 0);
    int exclusive = 1;
    EXPECT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
}

// Held by another program, through an flock or the tty's exclusive mode: not while that lasts.
TEST_F(Opening, NotWhileAnotherProgramHoldsIt) {
    struct Hold {
        const char *how;
        int (*take)(int fd);
        int (*give_back)(int fd);
    };
    const Hold holds[] = {
        {"flock", [](int fd) { return flock(fd, LOCK_EX); }, [](int fd) { return flock(fd, LOCK_UN); }},
        {"TIOCEXCL", [](int fd) { return ioctl(fd, TIOCEXCL); }, [](int fd) { return ioctl(fd, TIOCNXCL); }},
    };
    for (const Hold &hold : holds) {
        int other = open_elsewhere();
        ASSERT_GE(other, 0);
        ASSERT_EQ(hold.take(other), 0) << hold.how;
        EXPECT_EQ(open_interface(description), INVALID_HANDLE_VALUE) << hold.how;
        hold.give_back(other);
        FT_HANDLE handle = open_interface(description);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE) << hold.how;
        FT_W32_CloseHandle(handle);
        close(other);
    }
}

TEST_F(Opening, NotANodeOtherThanTheOneSysfsNumbers) {
    FakeSysfs other_tree;
    other_tree.add_usb_serial(pty.number, FakeSysfs::ChipEntry("Renumbered").numbered("136:999999"));
    other_tree.add_usb_serial("ttyUSB0", FakeSysfs::ChipEntry("No node"));
    use_tree(other_tree);
    TraceCapture trace;
    EXPECT_EQ(open_interface("Renumbered"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(open_interface("No node"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(
        trace.lines(),
        (std::vector<std::string>{
            "libftd2xx: open \"Renumbered\": cannot open " + pty.slave_path + " (" + pty.number +
                "): the node does not match sysfs: " + pty.slave_path + " is device " + pty.device_number +
                ", but sysfs numbers " + pty.number + " 136:999999",
            "libftd2xx: open \"No node\": cannot open /dev/pts/ttyUSB0 (ttyUSB0): the node does not match sysfs: /dev/pts/ttyUSB0 does not exist, but sysfs lists ttyUSB0"}));
}

// Another chip came at the tty's name and number between the listing and the open: the listing
// still shows the one listed, sysfs by number the one there now.
TEST_F(Opening, NotWhenTheNodeNowBelongsToAChipDescribedOtherwise) {
    namespace fs = std::filesystem;
    const fs::path listed = fs::path(tree.sysfs()) / "class/tty" / pty.number;
    const fs::path listed_device = fs::read_symlink(listed);
    tree.add_usb_serial(pty.number, FakeSysfs::ChipEntry("Another Interface").numbered(pty.device_number));
    fs::remove(listed);
    fs::create_directory_symlink(listed_device, listed);
    TraceCapture trace;
    EXPECT_EQ(open_interface(description), INVALID_HANDLE_VALUE);
    EXPECT_EQ(trace.last_line(), "libftd2xx: open \"" + std::string(description) + "\": cannot open " + pty.slave_path +
                                     " (" + pty.number + "): the node does not match sysfs: after the open, device " +
                                     pty.device_number + " is described as \"Another Interface\", not \"" +
                                     description + "\"");
}

// The chip went between the listing and the open: sysfs no longer numbers its device.
TEST_F(Opening, NotWhenSysfsNoLongerNumbersTheDevice) {
    tree.forget_device_number(pty.device_number);
    TraceCapture trace;
    EXPECT_EQ(open_interface(description), INVALID_HANDLE_VALUE);
    EXPECT_EQ(trace.last_line(), "libftd2xx: open \"" + std::string(description) + "\": cannot open " + pty.slave_path +
                                     " (" + pty.number + "): the node does not match sysfs: after the open, " +
                                     tree.sysfs() + "/dev/char/" + pty.device_number + " is gone");
}

TEST_F(Opening, NotATtyEvenWhenNumberedAlike) {
    // A plain file in the device folder under the tty's name.
    FakeSysfs other_tree;
    other_tree.add_usb_serial("ttyUSB0", FakeSysfs::ChipEntry("Plain file").numbered(pty.device_number));
    ftd2xx_linux::set_roots({other_tree.sysfs(), other_tree.dev(), other_tree.lock_folders()});
    std::FILE *file = std::fopen((other_tree.dev() + "/ttyUSB0").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(open_interface("Plain file"), INVALID_HANDLE_VALUE);
    // /dev/null: a character device, numbered as sysfs says, but no tty.
    FakeSysfs null_tree;
    null_tree.add_usb_serial("null", FakeSysfs::ChipEntry("Null").numbered("1:3"));
    ftd2xx_linux::set_roots({null_tree.sysfs(), "/dev", null_tree.lock_folders()});
    TraceCapture trace;
    EXPECT_EQ(open_interface("Null"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(
        trace.lines(),
        std::vector<std::string>{
            "libftd2xx: open \"Null\": cannot open /dev/null (null): not a tty: /dev/null takes no tty settings (Inappropriate ioctl for device)"});
}

// In a new session without a terminal, so that an open that could make the tty a controlling
// terminal would. Non-blocking, so that a write on a line that stands still can give up.
TEST_F(Opening, WithoutControllingTerminalAndCloseOnExec) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setsid() < 0) _exit(10);
        FT_HANDLE handle = open_interface(description);
        if (handle == INVALID_HANDLE_VALUE) _exit(11);
        if (open("/dev/tty", O_RDWR | O_NOCTTY) >= 0) _exit(12);
        int found = 0;
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path(), error) != pty.slave_path) continue;
            int fd = std::stoi(entry.path().filename().string());
            int flags = fcntl(fd, F_GETFD);
            if (flags < 0 || !(flags & FD_CLOEXEC)) _exit(13);
            int status = fcntl(fd, F_GETFL);
            if (status < 0 || (status & O_ACCMODE) != O_RDWR || !(status & O_NONBLOCK)) _exit(14);
            ++found;
        }
        _exit(found == 1 ? 0 : 15);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 setsid, 11 open, 12 became the controlling terminal, 13 not close-on-exec, 14 not non-blocking read/write, 15 not one fd";
}

TEST_F(Opening, TheLinesStayAsTheToolLeftThemAtTheClose) {
    int other = open_elsewhere();
    ASSERT_GE(other, 0);
    ASSERT_TRUE(set_tty(other, PresetMode{}));  // HUPCL on, as a serial tty has it by default
    TtyView view;
    ASSERT_TRUE(view_tty(other, view));
    ASSERT_TRUE(view.hang_up_on_close);
    FT_HANDLE handle = open_interface(description);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FT_W32_CloseHandle(handle);
    ASSERT_TRUE(view_tty(other, view));
    EXPECT_FALSE(view.hang_up_on_close);
    close(other);
}

// A UUCP lock file of a running process, in either lock folder and in either form, keeps the
// interface closed; a stale one, of a process that has ended, or one that names no process, does not.
TEST_F(Opening, NotWhileARunningProcessHoldsAUucpLock) {
    pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const int running = static_cast<int>(getpid());
    auto text = [](int process) {
        char line[16];
        std::snprintf(line, sizeof line, "%10d\n", process);
        return std::string(line);
    };
    auto binary = [](int process) { return std::string(reinterpret_cast<const char *>(&process), sizeof process); };
    struct Case {
        const char *what;
        bool in_var_lock;
        std::string contents;
        bool keeps_closed;
    };
    const Case cases[] = {
        {"text, running, /run/lock", false, text(running), true},
        {"text, running, /var/lock", true, text(running), true},
        {"text without padding, running", false, std::to_string(running), true},
        {"text with the program and user after it", false, text(running).insert(10, " minicom root"), true},
        {"text with a tab after it", false, std::to_string(running) + "\tx\n", true},
        {"text with a NUL after it", false, text(running) + '\0', true},
        {"text ending in CR LF", false, text(running).insert(10, "\r"), true},
        {"binary, running", false, binary(running), true},
        {"text, ended", false, text(ended), false},
        {"binary, ended", true, binary(ended), false},
        {"empty", false, "", false},
        {"no number", false, "dmxtest\n", false},
        {"a number run into a word", false, std::to_string(running) + "x\n", false},
        {"the program before the number", false, "minicom " + std::to_string(running) + "\n", false},
        {"zero", false, text(0), false},
        {"a negative binary", false, binary(-1), false},
        {"past any process id", false, "99999999999\n", false},
    };
    for (const Case &item : cases) {
        const std::string lock = (item.in_var_lock ? tree.var_lock() : tree.run_lock()) + "/LCK.." + pty.number;
        {
            std::ofstream out(lock, std::ios::binary);
            out << item.contents;
        }
        FT_HANDLE handle = open_interface(description);
        EXPECT_EQ(handle == INVALID_HANDLE_VALUE, item.keeps_closed) << item.what;
        if (handle != INVALID_HANDLE_VALUE) FT_W32_CloseHandle(handle);
        std::filesystem::remove(lock);
    }
}

// The process id the trace says a lock names ("process 12849"), or "none".
std::string process_read_from(const std::vector<std::string> &trace, const std::string &lock) {
    const std::vector<std::string> about = lines_with(trace, {lock});
    if (about.size() != 1) return std::to_string(about.size()) + " lines about the lock";
    if (about[0].find("it names no process") != std::string::npos) return "none";
    const std::size_t at = about[0].find("process ");
    if (at == std::string::npos) return about[0];
    const std::size_t digits = at + std::strlen("process ");
    return "process " + about[0].substr(digits, about[0].find_first_not_of("0123456789", digits) - digits);
}

// A lock of exactly 4 bytes is binary when, as an int, it is a process id (at most 2^22) and not
// a number that a line end follows; any other is text, which ends at the first NUL, CR or LF.
// Binary ids whose low bytes are digits or blanks (49 is "1\0\0\0", 12849 "12\0\0", 3355185
// "123\0", 2109489 "10 \0" on this machine) are binary; "12\n\0" and "1\n\0\0", which are 668209
// and 2609 as ints, are text, and 4 bytes of text ("1234", "123\n") are past any process id as an int.
TEST_F(Opening, ALockOfFourBytesIsBinaryWhenItIsAProcessIdAsAnIntAndNoLineOfTextWhichEndsAtANulCrOrLf) {
    auto binary = [](std::int32_t process) {
        return std::string(reinterpret_cast<const char *>(&process), sizeof process);
    };
    const struct {
        std::string contents;
        const char *read;
    } cases[] = {
        {std::string("        12\n\0", 12), "process 12"},
        {std::string("12\n\0minicom", 11), "process 12"},
        {std::string("1234\0", 5), "process 1234"},
        {"1234\n5678\n", "process 1234"},
        {"12\n", "process 12"},
        {std::string("12\n\0", 4), "process 12"},
        {std::string("1\n\0\0", 4), "process 1"},
        {std::string("1\r\0\0", 4), "process 1"},
        {"12\r\n", "process 12"},
        {"        12\r\n", "process 12"},
        {"1234\r\n", "process 1234"},
        {"1234\r", "process 1234"},
        {" 12\n", "process 12"},
        {"123\n", "process 123"},
        {binary(1234), "process 1234"},
        {binary(49), "process 49"},
        {binary(12849), "process 12849"},
        {binary(3355185), "process 3355185"},
        {std::string("10 \0", 4), "process 2109489"},
        {binary(1 << 22), "process 4194304"},
        {binary((1 << 22) + 1), "none"},
        {binary(-1), "none"},
        {"1 2\n", "process 1"},
        {"abc\n", "none"},
        {"1234", "process 1234"},
        {"\n1234", "none"},
        {std::string("\0\0\0\0\0", 5), "none"},
    };
    const std::string lock = tree.run_lock() + "/LCK.." + pty.number;
    for (const auto &item : cases) {
        {
            std::ofstream out(lock, std::ios::binary);
            out << item.contents;
        }
        TraceCapture trace;
        FT_HANDLE handle = open_interface(description);
        if (handle != INVALID_HANDLE_VALUE) FT_W32_CloseHandle(handle);
        EXPECT_EQ(process_read_from(trace.lines(), lock), item.read) << testing::PrintToString(item.contents);
    }
    std::filesystem::remove(lock);
}

// The children a lock names below, each in the state its case asks for; killed and reaped once
// the open has read the lock.
class Children {
public:
    Children() = default;
    Children(const Children &) = delete;
    Children &operator=(const Children &) = delete;
    ~Children() {
        for (pid_t child : children_) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

    // A child of that name (what its stat shows in parentheses) that has ended and is a zombie.
    pid_t zombie(const char *name) {
        const pid_t child = fork_to([name] {
            prctl(PR_SET_NAME, name);
            _exit(0);
        });
        siginfo_t ended{};
        EXPECT_EQ(waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);  // ended, not reaped
        return child;
    }

    // A child of that name that sleeps.
    pid_t sleeper(const char *name) {
        int ready[2];
        if (pipe(ready) != 0) return -1;
        const pid_t child = fork_to([name, ready] {
            prctl(PR_SET_NAME, name);
            if (write(ready[1], "", 1) != 1) _exit(1);
            for (;;) pause();
        });
        close(ready[1]);
        char named = 1;
        EXPECT_EQ(read(ready[0], &named, 1), 1) << "the child did not name itself";
        close(ready[0]);
        return child;
    }

    // A child whose first thread has ended while a second one sleeps: the first shows Z.
    pid_t without_its_first_thread() {
        const pid_t child = fork_to([] {
            pthread_t second;
            if (pthread_create(&second, nullptr, sleep_for_ever, nullptr) != 0) _exit(1);
            syscall(SYS_exit, 0);  // this thread only, where _exit would end them all
        });
        const std::string status = "/proc/" + std::to_string(child) + "/status";
        auto ended = [&] { return !lines_with(text_files::lines_in_file(status), {"State:\tZ"}).empty(); };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(ended()) << "the first thread did not end";
        return child;
    }

    // A child that has ended and been reaped.
    static pid_t reaped() {
        const pid_t child = fork();
        if (child == 0) _exit(0);
        if (child > 0) waitpid(child, nullptr, 0);
        return child;
    }

private:
    static void *sleep_for_ever(void *) {
        for (;;) pause();
    }

    template <typename Body>
    pid_t fork_to(Body body) {
        const pid_t child = fork();
        if (child == 0) body();
        if (child > 0) children_.push_back(child);
        return child;
    }

    std::vector<pid_t> children_;
};

// kill finds a zombie as it finds a running process, but a zombie holds nothing: its lock is
// stale. The state is read after the last ")" of its stat, since a name may hold ") R (" or
// ") Z ("; and a process whose first thread has ended shows Z while its others run, and holds the
// tty still.
TEST_F(Opening, ALockOfAZombieIsStaleAndOneOfAProcessWithAThreadLeftIsNot) {
    enum class Said { held, zombie, not_running };
    const struct {
        const char *what;
        std::function<pid_t(Children &)> start;
        Said said;
    } cases[] = {
        {"a zombie", [](Children &children) { return children.zombie("holder"); }, Said::zombie},
        {"a zombie named like a running process", [](Children &children) { return children.zombie("x) R 1 ("); },
         Said::zombie},
        {"a sleeper named like a zombie", [](Children &children) { return children.sleeper("x) Z 1 ("); }, Said::held},
        {"a process without its first thread", [](Children &children) { return children.without_its_first_thread(); },
         Said::held},
        {"a process ended and reaped", [](Children &) { return Children::reaped(); }, Said::not_running},
    };
    const std::string lock = tree.run_lock() + "/LCK.." + pty.number;
    for (const auto &item : cases) {
        Children children;
        const pid_t process = item.start(children);
        ASSERT_GT(process, 0) << item.what;
        {
            std::ofstream out(lock);
            out << std::setw(10) << process << '\n';
        }
        TraceCapture trace;
        FT_HANDLE handle = open_interface(description);
        EXPECT_EQ(handle == INVALID_HANDLE_VALUE, item.said == Said::held) << item.what;
        if (handle != INVALID_HANDLE_VALUE) FT_W32_CloseHandle(handle);
        const std::string pid = std::to_string(process);
        const std::string ignored = "libftd2xx: ignored the lock file " + lock + ": process " + pid + " named in it ";
        const std::string said =
            item.said == Said::held
                ? "libftd2xx: open \"" + std::string(description) + "\": cannot open " + pty.slave_path + " (" +
                      pty.number + "): held by another program: the lock file " + lock + " names process " + pid +
                      ", which is running"
            : item.said == Said::zombie
                ? ignored + "has ended: it is a zombie that its parent has not reaped (a stale lock)"
                : ignored + "is not running (a stale lock)";
        EXPECT_EQ(lines_with(trace.lines(), {lock}), std::vector<std::string>{said}) << item.what;
        std::filesystem::remove(lock);
    }
}

// A lock of a running process that this one may not signal (kill says EPERM) counts too. Root may
// signal every process, so a child that has become nobody plays the user, and root's process, this
// one, holds the lock.
TEST_F(Opening, NotWhileAProcessOfAnotherUserHoldsAUucpLock) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can take another user's identity";
    const uid_t nobody = 65534;
    // The tree, the lock folder and the tty are nobody's to read, to clear and to open.
    ASSERT_EQ(chmod((tree.sysfs() + "/..").c_str(), 0755), 0);
    ASSERT_EQ(chmod(tree.run_lock().c_str(), 0777), 0);
    ASSERT_EQ(chown(pty.slave_path.c_str(), nobody, nobody), 0);
    const std::string lock = tree.run_lock() + "/LCK.." + pty.number;
    {
        std::ofstream out(lock);
        out << std::string(10 - std::to_string(getpid()).size(), ' ') << getpid() << '\n';
    }
    const pid_t holder = getpid();
    TraceCapture trace;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(10);
        if (kill(holder, 0) == 0 || errno != EPERM) _exit(11);
        if (open_interface(description) != INVALID_HANDLE_VALUE) _exit(12);
        if (unlink(lock.c_str()) != 0) _exit(13);
        FT_HANDLE handle = open_interface(description);
        if (handle == INVALID_HANDLE_VALUE) _exit(14);
        FT_W32_CloseHandle(handle);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 cannot become nobody, 11 kill does not say EPERM, 12 opened despite the lock, 13 cannot remove the lock, 14 not opened without it";
    EXPECT_EQ(lines_with(trace.lines(), {"held by another program: the lock file " + lock + " names process " +
                                         std::to_string(holder) + ", which is running"})
                  .size(),
              1u);
}

// A lock file anyone could have put in the lock folders is not followed or waited on.
TEST_F(Opening, ALockThatIsNotAPlainFileDoesNotCount) {
    const std::string lock = tree.run_lock() + "/LCK.." + pty.number;
    const std::string elsewhere = tree.run_lock() + "/elsewhere";
    {
        std::ofstream out(elsewhere);
        out << getpid() << '\n';
    }
    std::filesystem::create_symlink(elsewhere, lock);
    FT_HANDLE handle = open_interface(description);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "a link";
    FT_W32_CloseHandle(handle);
    std::filesystem::remove(lock);
    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    handle = open_interface(description);  // a FIFO that nobody writes would block a plain open
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "a FIFO";
    FT_W32_CloseHandle(handle);
}

TEST_F(Opening, MakesNoLockFile) {
    FT_HANDLE handle = open_interface(description);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    for (const std::string &folder : tree.lock_folders()) EXPECT_TRUE(std::filesystem::is_empty(folder)) << folder;
    FT_W32_CloseHandle(handle);
}

}  // namespace
