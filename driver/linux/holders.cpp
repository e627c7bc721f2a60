/*
 * Finds which processes hold files of one folder open, by following the descriptor links under the
 * proc root, and words the answer for a message. The first question scans the processes once and
 * fills a map from path to process texts; later ones are answered from that map, so a file opened
 * or closed since then does not show. The count of unreadable processes belongs to the whole scan,
 * not to one path.
 */
#include "driver/linux/holders.h"

#include "driver/common/text.h"
#include "driver/linux/kernel_files.h"
#include "driver/linux/roots.h"

#include <cerrno>
#include <set>

namespace ftd2xx_linux {
namespace {

using ftd2xx_common::printable;

bool is_process_id(const std::string &name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

std::string joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string processes_word(unsigned count) { return count == 1 ? " process" : " processes"; }

}  // namespace

Holders FolderHolders::of(const std::string &path) {
    if (!read_) read_proc();
    auto held = processes_.find(path);
    return {held == processes_.end() ? std::vector<std::string>{} : held->second, unreadable_};
}

void FolderHolders::read_proc() {
    // Set before the scan, so a proc folder that cannot be listed leaves the map empty and is not
    // tried again.
    read_ = true;
    // The slash keeps siblings out: for folder /dev/bus, the target /dev/busy/1 does not begin
    // with /dev/bus/.
    const std::string proc = roots().proc, inside = folder_ + "/";
    for (const std::string &pid : kernel_files::names_in(proc).value_or({})) {
        if (!is_process_id(pid)) continue;
        const std::string fd_folder = proc + "/" + pid + "/fd";
        auto descriptors = kernel_files::names_in(fd_folder);
        if (!descriptors) {
            const int error = descriptors.failure().error;
            // A process that refuses us may hold the very file asked about, so it is counted and
            // the answer can admit the gap.
            if (error == EACCES || error == EPERM) ++unreadable_;
            continue;  // otherwise it has ended since
        }
        std::set<std::string> held;  // a file open twice names its process once
        for (const std::string &fd : *descriptors) {
            auto target = kernel_files::link_target(fd_folder + "/" + fd);
            if (target && target->rfind(inside, 0) == 0) held.insert(*target);
        }
        if (held.empty()) continue;
        const std::string process =
            pid + " (" + printable(kernel_files::read_text(proc + "/" + pid + "/comm").value_or("?")) + ")";
        for (const std::string &path : held) processes_[path].push_back(process);
    }
}

std::string holders_text(const Holders &holders, const std::string &path) {
    const std::string unread = "the open files of " + std::to_string(holders.unreadable) +
                               processes_word(holders.unreadable) + " could not be read (as root: fuser -v " + path +
                               ")";
    // With processes left unread, finding no holder proves nothing, so the text then says only
    // that the holder could not be read.
    if (holders.processes.empty())
        return holders.unreadable ? "which program holds " + path + " could not be read: " + unread
                                  : "no process holds " + path + " open now";
    const std::string held = (holders.processes.size() == 1 ? "process " : "processes ") + joined(holders.processes) +
                             (holders.processes.size() == 1 ? " holds " : " hold ") + path + " open";
    return holders.unreadable ? held + "; " + unread : held;
}

}  // namespace ftd2xx_linux
