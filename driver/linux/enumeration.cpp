#include "driver/linux/enumeration.h"

#include "driver/linux/roots.h"
#include "driver/linux/selection.h"
#include "driver/linux/text.h"
#include "driver/linux/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

std::string printable_attribute(const std::string &path) { return printable(read_attribute(path).value_or("")); }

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

// The name of the driver bound to a device; nothing when none is.
std::optional<std::string> driver_of(const std::string &device) {
    char target[PATH_MAX];
    ssize_t length = readlink((device + "/driver").c_str(), target, sizeof target - 1);
    if (length <= 0) return std::nullopt;
    target[length] = '\0';
    return base_name(target);
}

// The description the vendor's driver gives: the product string, and for a chip with several
// interfaces (one tty each) a letter by interface number; printable, and cut at a character.
std::string description_of(const std::string &usb_interface, const std::string &usb_device) {
    std::string description = printable_attribute(usb_device + "/product");
    auto interfaces = parse_number(read_attribute(usb_device + "/bNumInterfaces"), 10);
    auto number = parse_number(read_attribute(usb_interface + "/bInterfaceNumber"), 16);
    if (interfaces && *interfaces > 1 && number && *number < 26) {
        description += ' ';
        description += static_cast<char>('A' + *number);
    }
    return cut_at_character(std::move(description), description_limit);
}

// "188:0", the device number of the tty.
void read_device_number(const std::string &tty_entry, Interface &interface) {
    auto text = read_attribute(tty_entry + "/dev");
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

struct Examined {
    std::string tty;
    std::optional<Interface> interface;
    std::string skipped;  // why, when it is not an interface
};

// A tty, at its folder in sysfs. Its device is the usb-serial port, a child of the USB interface,
// a child of the USB device.
Examined examine(const std::string &tty_entry, const std::string &tty) {
    Examined examined{tty, std::nullopt, {}};
    auto port = real_path(tty_entry + "/device");
    if (!port) {
        examined.skipped = "no device link (a virtual terminal, a console or the like)";
        return examined;
    }
    auto driver = driver_of(*port);
    if (!driver) {
        examined.skipped = "no driver is bound to its device";
        return examined;
    }
    if (*driver != serial_driver) {
        examined.skipped = "driven by " + printable(*driver) + ", not " + serial_driver;
        return examined;
    }
    const std::string usb_interface = parent_of(*port);
    const std::string usb_device = parent_of(usb_interface);
    Interface interface;
    interface.tty = tty;
    interface.description = description_of(usb_interface, usb_device);
    interface.serial = printable_attribute(usb_device + "/serial");
    interface.usb_id = printable_attribute(usb_device + "/idVendor") + ":" + printable_attribute(usb_device + "/idProduct");
    interface.interface_number = printable_attribute(usb_interface + "/bInterfaceNumber");
    interface.node = node_of(tty);
    read_device_number(tty_entry, interface);
    examined.interface = std::move(interface);
    return examined;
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

std::string taken_line(const Interface &interface) {
    const std::string number = interface.numbered ? device_number_of(interface) : "none in sysfs";
    return interface.tty + ": taken: \"" + interface.description + "\", USB " + interface.usb_id + ", serial " +
           (interface.serial.empty() ? "none" : interface.serial) + ", interface " + interface.interface_number +
           ", device " + number + ", node " + interface.node;
}

void trace_listing(const std::vector<Examined> &entries, const std::vector<Interface> &found) {
    for (const Examined &entry : entries)
        trace::line(entry.interface ? taken_line(*entry.interface) : entry.tty + ": skipped: " + entry.skipped);
    if (found.empty()) {
        trace::line(std::string("found no interface: no tty is bound to ") + serial_driver);
        return;
    }
    trace::line("found " + std::to_string(found.size()) + (found.size() == 1 ? " interface: " : " interfaces: ") +
                tty_names(found));
}

}  // namespace

std::string tty_names(const std::vector<Interface> &interfaces) {
    std::string names;
    for (const Interface &interface : interfaces) names += (names.empty() ? "" : ", ") + interface.tty;
    return names.empty() ? "none" : names;
}

std::string device_number_of(const Interface &interface) {
    return std::to_string(interface.major) + ":" + std::to_string(interface.minor);
}

bool enumerate_interfaces(std::vector<Interface> &found, Listing listing) {
    found.clear();
    const bool traced = listing == Listing::traced;
    const std::string tty_class = roots().sysfs + "/class/tty";
    struct Closer {
        void operator()(DIR *open_directory) const { closedir(open_directory); }
    };
    std::unique_ptr<DIR, Closer> directory(opendir(tty_class.c_str()));
    if (!directory) {
        if (traced) trace::line("cannot read " + tty_class + ": " + std::strerror(errno));
        return false;
    }
    std::vector<Examined> entries;
    while (const dirent *item = readdir(directory.get())) {
        std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back(examine(tty_class + "/" + name, name));
    }
    std::sort(entries.begin(), entries.end(),
              [](const Examined &a, const Examined &b) { return TtyOrder(a.tty) < TtyOrder(b.tty); });
    for (Examined &entry : entries)
        if (entry.interface) found.push_back(*entry.interface);
    if (traced) trace_listing(entries, found);
    found = select_interfaces(std::move(found), listing);
    return true;
}

bool still_listed(const Interface &listed, std::string &why_not) {
    const std::string entry = roots().sysfs + "/dev/char/" + device_number_of(listed);
    auto tty_device = real_path(entry);
    if (!tty_device) {
        why_not = "the node does not match sysfs: after the open, " + entry + " is gone";
        return false;
    }
    const std::string tty = base_name(*tty_device);
    const Examined now = examine(entry, tty);
    const std::string prefix = "the node does not match sysfs: after the open, device " + device_number_of(listed) + " is ";
    if (tty != listed.tty) {
        why_not = prefix + printable(tty) + ", not " + listed.tty;
    } else if (!now.interface) {
        why_not = prefix + tty + " but no longer an interface: " + now.skipped;
    } else if (now.interface->description != listed.description) {
        why_not = prefix + "described as \"" + now.interface->description + "\", not \"" + listed.description + "\"";
    } else {
        return true;
    }
    return false;
}

}  // namespace ftd2xx_linux
