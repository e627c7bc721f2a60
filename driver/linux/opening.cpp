/*
 * Turns a listed interface into a descriptor that holds its tty, or into a Failure whose reason
 * names the cause. open_listed first refuses on a close still pending or a live lock, then opens
 * the node and passes the descriptor through checked_once_open, which stops at its first failure.
 * Errors of the open itself go to open_failure, which for a refused permission compares the node's
 * mode and group with the process's own groups. The checks after the open work on the descriptor,
 * so they judge the node that was really opened, whatever its path leads to by then.
 */
#include "driver/linux/opening.h"

#include "driver/linux/held_elsewhere.h"
#include "driver/linux/stalled_line.h"
#include "driver/linux/trace.h"
#include "driver/linux/tty.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace ftd2xx_linux {
namespace {

// As ls shows it: "crw-rw----".
std::string mode_text(mode_t mode) {
    std::string text = S_ISCHR(mode) ? "c" : S_ISREG(mode) ? "-" : "?";
    const char letters[] = "rwxrwxrwx";
    // The mask starts at the owner's read bit and moves right, in step with the letters: mode 0660
    // gives "rw-rw----".
    for (int bit = 0; bit < 9; ++bit) text += (mode & (0400 >> bit)) ? letters[bit] : '-';
    return text;
}

// The buffer size the group and user database calls want, with room to grow.
std::vector<char> database_buffer() {
    long suggested = sysconf(_SC_GETGR_R_SIZE_MAX);
    // sysconf gives -1 where it has no size to suggest; the maximum turns that, and any small
    // suggestion, into 16384 bytes.
    return std::vector<char>(static_cast<std::size_t>(std::max(suggested, 16384L)));
}

enum class Membership { this_process, listed_only, none };

struct Group {
    std::string name;
    Membership membership = Membership::none;
};

// Whether this process is in the group, or the group database lists its user but this login began
// before it was added, so that the process does not have it yet.
Group group_of(gid_t gid) {
    Group group{std::to_string(gid), Membership::none};
    std::vector<char> buffer = database_buffer();
    struct group entry {};
    struct group *found = nullptr;
    std::vector<std::string> members;
    // The call also returns 0 when no group has this id, leaving found null; the name then stays
    // the number as text.
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        group.name = found->gr_name;
        for (char **member = found->gr_mem; member && *member; ++member) members.emplace_back(*member);
    }
    // With size 0, getgroups only returns how many groups there are; the second call fills the
    // list. A failure, -1, ends as an empty list.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    int count = getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    // The effective group is compared by itself because getgroups need not include it.
    if (getegid() == gid || std::find(groups.begin(), groups.end(), gid) != groups.end()) {
        group.membership = Membership::this_process;
        return group;
    }
    std::vector<char> user_buffer = database_buffer();
    struct passwd user {};
    struct passwd *me = nullptr;
    // The process lacks the group at this point, so a user name among the group's members means
    // that only a new login is needed.
    if (getpwuid_r(geteuid(), &user, user_buffer.data(), user_buffer.size(), &me) == 0 && me &&
        std::find(members.begin(), members.end(), me->pw_name) != members.end())
        group.membership = Membership::listed_only;
    return group;
}

std::string permission_denied(const std::string &node) {
    struct stat status {};
    if (stat(node.c_str(), &status) != 0) return "permission denied";
    const Group group = group_of(status.st_gid);
    // Both bits must be set, since the tty is opened for reading and writing: 0660 passes, 0640
    // does not.
    const bool group_may = (status.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    const std::string said =
        "permission denied: " + node + " (" + mode_text(status.st_mode) + ") belongs to group " + group.name;
    switch (group.membership) {
    case Membership::this_process:
        return said + ", and this process is in it; the node's mode or a security policy refuses the open";
    case Membership::listed_only:
        return said + "; this user was added to it, but this login does not have it yet: log in again";
    case Membership::none: break;
    }
    // Joining a group that may not read and write the node would not help, so that advice is given
    // only when the group may.
    if (!group_may) return said + ", and this process is not in it; the group may not read and write it either";
    return said + ", and this process is not in it: join it (sudo usermod -aG " + group.name +
           " \"$USER\") and log in again";
}

std::string open_failure(const ListedInterface &interface, int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        // The group database is asked only for a trace.
        return trace::on() ? permission_denied(interface.node) : "permission denied";
    case ENOENT:
        return "the node does not match sysfs: " + interface.node + " does not exist, but sysfs lists " + interface.tty;
    case EBUSY: return held_at_open();
    default: return std::string("cannot open it: ") + std::strerror(error);
    }
}

Result<> is_numbered_node(int fd, const ListedInterface &interface) {
    const std::string mismatch = "the node does not match sysfs: ";
    struct stat node {};
    if (fstat(fd, &node) != 0) return system_failure("cannot examine the node: ");
    // The type comes first because st_rdev means a device number only for a device node.
    if (!S_ISCHR(node.st_mode)) return refusal(mismatch + interface.node + " is not a character device");
    if (!interface.numbered) return refusal(mismatch + "sysfs gives " + interface.tty + " no device number");
    if (node.st_rdev != makedev(interface.major, interface.minor))
        return refusal(mismatch + interface.node + " is device " + std::to_string(major(node.st_rdev)) + ":" +
                       std::to_string(minor(node.st_rdev)) + ", but sysfs numbers " + interface.tty + " " +
                       device_number_of(interface));
    return done;
}

Result<> is_tty(int fd, const ListedInterface &interface) {
    Result<> tty = tty::is_tty(fd);
    // Only the reason gets more words; the errno of the failed call stays with it.
    if (!tty) return tty.failure().within("not a tty: " + interface.node + " takes no tty settings (", ")");
    return tty;
}

// Each check in turn, up to the first that fails; the last holds the tty alone.
Result<> checked_once_open(int fd, const ListedInterface &interface) {
    Result<> checked = is_numbered_node(fd, interface);
    if (checked) checked = is_tty(fd, interface);
    // Asked while the descriptor is already open, so a change of interface between the listing and
    // the open is noticed before anything is locked.
    if (checked) checked = still_listed(interface);
    if (checked) checked = lock_out_others(fd);
    if (checked) checked = hold_alone(fd);
    return checked;
}

}  // namespace

Result<Descriptor> open_listed(const ListedInterface &interface) {
    // The pending close is looked up by device number, so an interface without one skips this;
    // is_numbered_node refuses it later.
    if (interface.numbered && closing_in_background(makedev(interface.major, interface.minor)))
        return refusal(
            "its last close in this process still waits for its output to leave, and the kernel holds the tty until it has (up to the tty's closing wait, 30 s by default)");
    if (Result<> unlocked = no_live_lock(interface.node); !unlocked) return unlocked.failure();
    Result<Descriptor> fd = tty::open_node(interface.node);
    // The errno is kept as it was, and only the words are replaced by those of open_failure.
    if (!fd) return Failure{fd.failure().error, open_failure(interface, fd.failure().error)};
    // On a failure the descriptor closes, and the flock with it.
    if (Result<> checked = checked_once_open(fd->get(), interface); !checked) return checked.failure();
    return fd;
}

}  // namespace ftd2xx_linux
