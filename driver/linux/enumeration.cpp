#include "driver/linux/enumeration.h"

#include "driver/common/operation_rules.h"
#include "driver/common/text.h"
#include "driver/linux/kernel_files.h"
#include "driver/linux/roots.h"
#include "driver/linux/selection.h"
#include "driver/linux/trace.h"
#include "driver/linux/usb_diagnosis.h"

#include <algorithm>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <optional>
#include <set>

namespace ftd2xx_linux {
namespace {

using ftd2xx_common::cut_at_character;
using ftd2xx_common::description_limit;
using ftd2xx_common::printable;
using ftd2xx_common::serial_number_limit;
using kernel_files::parse_number;
using kernel_files::printable_text;
using kernel_files::read_text;
using kernel_files::real_path;

// For a chip with several USB interfaces (one tty each), a letter by USB interface number: "A", "B", ...;
// empty for a chip of one.
std::string letter_of(const std::string &usb_interface, const std::string &usb_device) {
    // The count is read as decimal and the interface's number as hexadecimal. Number 01 on a chip
    // of two gives "B"; a number of 26 or more would run past "Z", so it gives no letter, as does
    // a file without a usable number.
    auto usb_interfaces = parse_number(read_text(usb_device + "/bNumInterfaces"), 10);
    auto number = parse_number(read_text(usb_interface + "/bInterfaceNumber"), 16);
    if (!(usb_interfaces && *usb_interfaces > 1 && number && *number < 26)) return {};
    return {static_cast<char>('A' + *number)};
}

// The description the vendor's driver gives: the product string, and the interface's letter after
// a blank; printable, and cut at a character, the product string so that the letter always fits.
std::string description_of(const std::string &usb_device, const std::string &letter) {
    std::string product = printable_text(usb_device + "/product");
    if (letter.empty()) return cut_at_character(std::move(product), description_limit);
    // With a limit of 63 bytes and a letter of one, the product string gets 61, and the blank and
    // the letter fill the rest. Cutting the whole afterwards could lose the letter, and with it
    // what tells the chip's interfaces apart.
    return cut_at_character(std::move(product), description_limit - 1 - letter.size()) + " " + letter;
}

// The serial number the vendor's driver gives: the chip's, with the interface's letter after it so
// that each interface of a chip of several has its own; printable, and cut at a character so that
// the letter always fits. None when the chip has none.
std::string serial_number_of(const std::string &serial, const std::string &letter) {
    if (serial.empty()) return {};
    return cut_at_character(printable(serial), serial_number_limit - letter.size()) + letter;
}

// "188:0", the device number of the tty.
void read_device_number(const std::string &tty_entry, ListedInterface &interface) {
    auto text = read_text(tty_entry + "/dev");
    if (!text) return;
    std::size_t colon = text->find(':');
    if (colon == std::string::npos) return;
    auto major = parse_number(text->substr(0, colon), 10);
    auto minor = parse_number(text->substr(colon + 1), 10);
    // The bound comes before the casts below, which would otherwise silently drop high bits. On
    // each early return the interface stays unnumbered, with 0:0 as its numbers, so numbered has
    // to be looked at first.
    if (!major || !minor || *major > UINT_MAX || *minor > UINT_MAX) return;
    interface.numbered = true;
    interface.major = static_cast<unsigned>(*major);
    interface.minor = static_cast<unsigned>(*minor);
}

// sysfs writes a '/' in a device name as '!'.
std::string relative_node_of(const std::string &tty) {
    std::string relative = tty;
    std::replace(relative.begin(), relative.end(), '!', '/');
    return relative;
}

// Whether the path, taken under a folder, would lead out of it: one of its parts is "..".
bool climbs_out(const std::string &relative) {
    for (std::size_t start = 0;;) {
        const std::size_t slash = relative.find('/', start);
        // Compares whole parts, so "a..b" passes and "a/../b" does not. The last part has no slash
        // after it and is compared up to the end of the text.
        if (relative.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0)
            return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

// Why most entries of the tty class, on every machine, are no interface.
constexpr const char *no_device_link = "no device link (a virtual terminal, a console or the like)";

// The outcome for one entry: either interface is set or skipped says why. Skipped entries are kept
// too, so that the trace can account for them.
struct Examined {
    std::string tty;
    std::optional<ListedInterface> interface;
    std::string skipped;        // why, when it is not an interface
    std::string usb_interface;  // the real path of its USB interface, when it is one
};

// A tty, at its folder in sysfs. Its device is the usb-serial port, a child of the USB interface,
// a child of the USB device.
Examined examine(const std::string &tty_entry, const std::string &tty) {
    Examined examined{tty, std::nullopt, {}, {}};
    const std::string relative_node = relative_node_of(tty);
    if (climbs_out(relative_node)) {
        examined.skipped = "its node " + roots().dev + "/" + relative_node + " would be outside " + roots().dev;
        return examined;
    }
    auto port = real_path(tty_entry + "/device");
    if (!port) {
        examined.skipped = no_device_link;
        return examined;
    }
    auto driver = kernel_files::driver_of(*port);
    if (!driver) {
        examined.skipped = "no driver is bound to its device";
        return examined;
    }
    if (*driver != serial_driver) {
        examined.skipped = "driven by " + printable(*driver) + ", not " + serial_driver;
        return examined;
    }
    const std::string usb_interface = kernel_files::parent_of(*port);
    const std::string usb_device = kernel_files::parent_of(usb_interface);
    ListedInterface interface;
    interface.tty = tty;
    interface.letter = letter_of(usb_interface, usb_device);
    interface.description = description_of(usb_device, interface.letter);
    interface.usb_port = kernel_files::base_name(usb_device);
    interface.serial = kernel_files::read_text(usb_device + "/serial").value_or("");
    interface.serial_number = serial_number_of(interface.serial, interface.letter);
    interface.usb_id = printable_text(usb_device + "/idVendor") + ":" + printable_text(usb_device + "/idProduct");
    interface.usb_interface_number = printable_text(usb_interface + "/bInterfaceNumber");
    interface.node = roots().dev + "/" + relative_node;
    read_device_number(tty_entry, interface);
    examined.interface = std::move(interface);
    examined.usb_interface = usb_interface;
    return examined;
}

// Names sort by their stem, then by the number they end with.
struct TtyOrder {
    std::string stem;
    bool numbered;
    unsigned long number;
    // A reference, not a copy: the name must outlive the order, as it does in the sort, which
    // builds a pair for one comparison.
    const std::string &name;

    explicit TtyOrder(const std::string &tty) : name(tty) {
        // "ttyUSB10" splits into "ttyUSB" and 10. For a name of digits only, find_last_not_of
        // gives npos, and adding 1 wraps it to 0: the stem is then empty.
        std::size_t digits = tty.find_last_not_of("0123456789") + 1;
        stem = tty.substr(0, digits);
        auto parsed = parse_number(tty.substr(digits), 10);
        numbered = parsed.has_value();
        number = parsed.value_or(0);
    }

    bool operator<(const TtyOrder &other) const {
        if (stem != other.stem) return stem < other.stem;
        // With equal stems, the name without a number comes first: "tty" before "tty0".
        if (numbered != other.numbered) return !numbered;
        if (number != other.number) return number < other.number;
        // Leading zeros can give two names the same number; the whole name then decides, so that
        // different names never count as equal.
        return name < other.name;
    }
};

std::string taken_line(const ListedInterface &interface) {
    const std::string number = interface.numbered ? device_number_of(interface) : "none in sysfs";
    return interface.tty + ": taken: \"" + interface.description + "\", USB " + interface.usb_id + ", serial " +
           (interface.serial.empty() ? "none" : interface.serial) + ", port " + usb_port_name_of(interface) +
           ", interface " + interface.usb_interface_number + ", device " + number + ", node " + interface.node;
}

// The entries without a device link, dozens on any machine, are one line, where the first was.
void trace_entries(const std::vector<Examined> &entries) {
    std::vector<std::string> unlinked;
    for (const Examined &entry : entries)
        if (entry.skipped == no_device_link) unlinked.push_back(entry.tty);
    for (const Examined &entry : entries) {
        if (entry.interface)
            trace::note(taken_line(*entry.interface));
        else if (entry.skipped != no_device_link)
            trace::note(entry.tty + ": skipped: " + entry.skipped);
        else if (unlinked.size() == 1)
            trace::note(entry.tty + ": skipped: " + no_device_link);
        else if (entry.tty == unlinked.front())
            trace::note(unlinked.front() + " to " + unlinked.back() + " (" + std::to_string(unlinked.size()) +
                        " ttys): skipped: no device link (virtual terminals, consoles and the like)");
    }
}

void trace_found(const std::vector<ListedInterface> &found) {
    if (found.empty()) {
        trace::note(std::string("found no interface: no tty is bound to ") + serial_driver);
        return;
    }
    trace::note("found " + std::to_string(found.size()) + (found.size() == 1 ? " interface: " : " interfaces: ") +
                tty_names(found));
}

// Reads the tty class once. A traced listing looks at the USB side too, for the hint.
std::shared_ptr<Listing> list_interfaces(Tracing tracing) {
    auto listing = std::make_shared<Listing>();
    const bool traced = tracing == Tracing::traced;
    const std::string tty_class = roots().sysfs + "/class/tty";
    auto names = kernel_files::names_in(tty_class);
    if (!names) {
        listing->error = names.failure().error;
        // The tool's "Can't determine number of devices!" says no more.
        if (traced) trace::hint("cannot read " + tty_class + ": " + names.failure().reason);
        return listing;
    }
    listing->readable = true;
    std::vector<Examined> entries;
    entries.reserve(names->size());
    for (const std::string &name : *names) entries.push_back(examine(tty_class + "/" + name, name));
    std::sort(entries.begin(), entries.end(),
              [](const Examined &a, const Examined &b) { return TtyOrder(a.tty) < TtyOrder(b.tty); });
    std::vector<ListedInterface> found;
    std::set<std::string> usb_interfaces_with_tty;
    for (Examined &entry : entries) {
        if (!entry.interface) continue;
        found.push_back(*entry.interface);
        usb_interfaces_with_tty.insert(entry.usb_interface);
    }
    if (traced) {
        trace_entries(entries);
        listing->usb = trace_usb_side(usb_interfaces_with_tty);
        trace_found(found);
    }
    listing->found_before_picking = found.size();
    listing->interfaces = select_interfaces(std::move(found), tracing);
    return listing;
}

struct Kept {
    std::mutex guard;
    std::shared_ptr<const Listing> listing;
    unsigned long generation = 0;
};

// Built at the first call, which C++ makes safe between threads and which leaves no dependence on
// the order of static initialisation.
Kept &kept() {
    static Kept instance;
    return instance;
}

}  // namespace

std::string tty_names(const std::vector<ListedInterface> &interfaces) {
    std::string names;
    for (const ListedInterface &interface : interfaces) names += (names.empty() ? "" : ", ") + interface.tty;
    return names.empty() ? "none" : names;
}

std::string usb_port_name_of(const ListedInterface &interface) {
    return interface.letter.empty() ? interface.usb_port : interface.usb_port + " " + interface.letter;
}

std::string device_number_of(const ListedInterface &interface) {
    return std::to_string(interface.major) + ":" + std::to_string(interface.minor);
}

std::shared_ptr<const Listing> make_listing() {
    std::shared_ptr<const Listing> listing = list_interfaces(Tracing::traced);
    Kept &store = kept();
    std::lock_guard<std::mutex> hold(store.guard);
    store.listing = listing;
    store.generation = roots_generation();
    return listing;
}

std::shared_ptr<const Listing> last_listing() {
    {
        Kept &store = kept();
        std::lock_guard<std::mutex> hold(store.guard);
        if (store.listing && store.generation == roots_generation()) return store.listing;
    }
    return list_interfaces(Tracing::quiet);
}

Result<> still_listed(const ListedInterface &listed) {
    // The number leads to whatever tty has it now: the link /sys/dev/char/188:0 resolves to that
    // tty's folder, whose last part is its current name.
    const std::string entry = roots().sysfs + "/dev/char/" + device_number_of(listed);
    auto tty_device = real_path(entry);
    if (!tty_device) return refusal("the node does not match sysfs: after the open, " + entry + " is gone");
    const std::string tty = kernel_files::base_name(*tty_device);
    // The entry is examined just as in the walk, so both judge by the same rules.
    const Examined now = examine(entry, tty);
    const std::string prefix =
        "the node does not match sysfs: after the open, device " + device_number_of(listed) + " is ";
    if (tty != listed.tty) return refusal(prefix + printable(tty) + ", not " + listed.tty);
    if (!now.interface) return refusal(prefix + tty + " but no longer an interface: " + now.skipped);
    // Another device plugged in since may have been given the same number and the same tty name;
    // its description is what can still give it away.
    if (now.interface->description != listed.description)
        return refusal(prefix + "described as \"" + now.interface->description + "\", not \"" + listed.description +
                       "\"");
    return done;
}

}  // namespace ftd2xx_linux
