#include "driver/linux/enumeration.h"

#include "driver/linux/roots.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace ftd2xx_linux {
namespace {

constexpr const char *serial_driver = "ftdi_sio";
constexpr std::size_t attribute_limit = 4096;  // a sysfs attribute is at most one page

std::optional<std::string> read_attribute(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text(attribute_limit, '\0');
    std::size_t length = 0;
    while (length < text.size()) {
        ssize_t got = read(fd, text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
    }
    close(fd);
    text.resize(length);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::optional<std::string> real_path(const std::string &path) {
    struct Freer {
        void operator()(char *text) const { std::free(text); }
    };
    std::unique_ptr<char, Freer> resolved(realpath(path.c_str(), nullptr));
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::string parent_of(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string base_name(const std::string &path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A whole number in the given base, with the leading blanks sysfs pads some attributes with.
std::optional<unsigned long> parse_number(const std::optional<std::string> &text, int base) {
    if (!text || text->empty()) return std::nullopt;
    const char *start = text->c_str();
    char *end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(start, &end, base);
    if (errno != 0 || end == start || *end != '\0' || text->find('-') != std::string::npos) return std::nullopt;
    return value;
}

bool bound_to_serial_driver(const std::string &port) {
    char target[PATH_MAX];
    ssize_t length = readlink((port + "/driver").c_str(), target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    return base_name(target) == serial_driver;
}

// The description the vendor's driver gives: the product string, and for a chip with several
// interfaces (one tty each) a letter by interface number.
std::string description_of(const std::string &usb_interface, const std::string &usb_device) {
    std::string description = read_attribute(usb_device + "/product").value_or("");
    auto interfaces = parse_number(read_attribute(usb_device + "/bNumInterfaces"), 10);
    auto number = parse_number(read_attribute(usb_interface + "/bInterfaceNumber"), 16);
    if (interfaces && *interfaces > 1 && number && *number < 26) {
        description += ' ';
        description += static_cast<char>('A' + *number);
    }
    if (description.size() > description_limit) description.resize(description_limit);
    return description;
}

// "188:0", the device number of the tty.
void read_device_number(const std::string &tty_class_entry, Interface &interface) {
    auto text = read_attribute(tty_class_entry + "/dev");
    if (!text) return;
    std::size_t colon = text->find(':');
    if (colon == std::string::npos) return;
    auto major = parse_number(text->substr(0, colon), 10);
    auto minor = parse_number(text->substr(colon + 1), 10);
    if (!major || !minor || *major > UINT_MAX || *minor > UINT_MAX) return;
    interface.numbered = true;
    interface.major = static_cast<unsigned>(*major);
    interface.minor = static_cast<unsigned>(*minor);
}

// sysfs writes a '/' in a device name as '!'.
std::string node_of(const std::string &tty) {
    std::string relative = tty;
    std::replace(relative.begin(), relative.end(), '!', '/');
    return roots().dev + "/" + relative;
}

std::optional<Interface> interface_of(const std::string &tty_class, const std::string &tty) {
    const std::string entry = tty_class + "/" + tty;
    // The tty's device is the usb-serial port, a child of the USB interface, a child of the USB device.
    auto port = real_path(entry + "/device");
    if (!port || !bound_to_serial_driver(*port)) return std::nullopt;
    const std::string usb_interface = parent_of(*port);
    const std::string usb_device = parent_of(usb_interface);
    Interface interface;
    interface.tty = tty;
    interface.description = description_of(usb_interface, usb_device);
    interface.node = node_of(tty);
    read_device_number(entry, interface);
    return interface;
}

// Names sort by their stem, then by the number they end with.
struct TtyOrder {
    std::string stem;
    bool numbered;
    unsigned long number;
    const std::string &name;

    explicit TtyOrder(const std::string &tty) : name(tty) {
        std::size_t digits = tty.find_last_not_of("0123456789") + 1;
        stem = tty.substr(0, digits);
        auto parsed = parse_number(tty.substr(digits), 10);
        numbered = parsed.has_value();
        number = parsed.value_or(0);
    }

    bool operator<(const TtyOrder &other) const {
        if (stem != other.stem) return stem < other.stem;
        if (numbered != other.numbered) return !numbered;
        if (number != other.number) return number < other.number;
        return name < other.name;
    }
};

}  // namespace

bool enumerate_interfaces(std::vector<Interface> &found) {
    found.clear();
    const std::string tty_class = roots().sysfs + "/class/tty";
    struct Closer {
        void operator()(DIR *open_directory) const { closedir(open_directory); }
    };
    std::unique_ptr<DIR, Closer> directory(opendir(tty_class.c_str()));
    if (!directory) return false;
    while (const dirent *item = readdir(directory.get())) {
        std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        if (auto interface = interface_of(tty_class, name)) found.push_back(std::move(*interface));
    }
    std::sort(found.begin(), found.end(),
              [](const Interface &a, const Interface &b) { return TtyOrder(a.tty) < TtyOrder(b.tty); });
    return true;
}

}  // namespace ftd2xx_linux
