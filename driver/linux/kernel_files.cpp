/*
 * Turns entries of sysfs and /proc into text, numbers and lists of names, and takes paths apart as
 * plain strings. An entry that is missing or cannot be read gives an empty result or a failure,
 * which callers must expect, as devices and processes can vanish between two reads. Nothing is
 * kept between calls.
 */
#include "driver/linux/kernel_files.h"

#include "driver/common/text.h"
#include "driver/common/whole_number.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace ftd2xx_linux::kernel_files {

using ftd2xx_common::printable;

namespace {

constexpr std::size_t text_limit = 4096;  // a sysfs attribute is at most one page

}  // namespace

std::optional<std::string> read_text(const std::string &path) {
    Result<FileBytes> file = read_regular_file(path, text_limit, O_NOCTTY);
    if (!file) return std::nullopt;
    std::string &text = file->bytes;
    // Only one newline goes: "ab\n\n" becomes "ab\n".
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return std::move(text);
}

std::string printable_text(const std::string &path) { return printable(read_text(path).value_or("")); }

std::optional<std::string> real_path(const std::string &path) {
    struct Freer {
        void operator()(char *text) const { std::free(text); }
    };
    // Given a null buffer, realpath allocates the result with malloc, so it must go back through
    // free, not delete.
    std::unique_ptr<char, Freer> resolved(realpath(path.c_str(), nullptr));
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::string parent_of(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    // The root is its own parent, and a name without a slash gives the root too: "/sys/bus" gives
    // "/sys", "/sys" gives "/".
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string base_name(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result<std::vector<std::string>> names_in(const std::string &folder) {
    struct Closer {
        void operator()(DIR *open_directory) const { closedir(open_directory); }
    };
    std::unique_ptr<DIR, Closer> directory(opendir(folder.c_str()));
    if (!directory) return system_failure();
    std::vector<std::string> names;
    while (const dirent *item = readdir(directory.get())) {
        // Copied at once, since the next readdir may overwrite the entry.
        std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    return names;
}

// Takes what read_text returns as it is, so a missing file and a blank one both give nothing.
std::optional<unsigned long> parse_number(const std::optional<std::string> &text, int base) {
    if (!text) return std::nullopt;
    const std::size_t first = text->find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos) return std::nullopt;
    return whole_number<unsigned long>(std::string_view(*text).substr(first), base);
}

std::optional<std::string> link_target(const std::string &link) {
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    if (length <= 0) return std::nullopt;
    // readlink writes no closing NUL, so the length must bound the string.
    return std::string(target, static_cast<std::size_t>(length));
}

std::optional<std::string> driver_of(const std::string &device) {
    std::optional<std::string> target = link_target(device + "/driver");
    if (!target) return std::nullopt;
    // The link ends in the driver's name: "../../drivers/ftdi_sio" gives "ftdi_sio".
    return base_name(*target);
}

}  // namespace ftd2xx_linux::kernel_files
