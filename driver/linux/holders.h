// The processes that hold files open, as /proc shows them to this user: the command names are the
// processes' own choice and are made printable.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ftd2xx_linux {

struct Holders {
    std::vector<std::string> processes;  // "812 (lights_daemon)", in the order /proc lists them
    unsigned unreadable = 0;             // processes whose open files this user may not read
};

// The holders of the files in one folder (and below it). /proc is read once, at the first question,
// for all of them: with many open files it takes seconds, and one device's interfaces all ask
// about its one usbfs node.
class FolderHolders {
public:
    explicit FolderHolders(std::string folder) : folder_(std::move(folder)) {}

    Holders of(const std::string &path);

private:
    void read_proc();

    std::string folder_;
    bool read_ = false;
    std::map<std::string, std::vector<std::string>> processes_;  // by the path they hold open
    unsigned unreadable_ = 0;
};

// "process 812 (lights_daemon) holds /dev/bus/usb/001/002 open", or that none does or who could not be read.
std::string holders_text(const Holders &holders, const std::string &path);

}  // namespace ftd2xx_linux
