#include "driver/linux/selection.h"

#include "driver/linux/trace.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace ftd2xx_linux {
namespace {

constexpr const char *variable = "DMXTEST_LINUX_INTERFACES";

std::string without_blanks_around(const std::string &text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The items between the commas, without the blanks around them; empty ones name nothing. A serial
// number may hold a comma: a backslash before it (FT\,01) makes it part of the item, and one
// before a backslash stands for that backslash.
std::vector<std::string> items_of(const std::string &list) {
    std::vector<std::string> items;
    std::string item;
    auto end_item = [&] {
        if (std::string taken = without_blanks_around(item); !taken.empty()) items.push_back(std::move(taken));
        item.clear();
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        const bool escaped = list[i] == '\\' && i + 1 < list.size() && (list[i + 1] == ',' || list[i + 1] == '\\');
        if (escaped) ++i;
        if (list[i] == ',' && !escaped)
            end_item();
        else
            item += list[i];
    }
    end_item();
    return items;
}

// A serial number or a USB port names every interface of its chip; a USB port with a letter, one of them.
bool named_by(const ListedInterface &interface, const std::string &item) {
    return item == interface.tty || (!interface.serial.empty() && item == interface.serial) ||
           item == interface.usb_port || item == usb_port_name_of(interface);
}

}  // namespace

std::vector<ListedInterface> select_interfaces(std::vector<ListedInterface> found, Tracing tracing) {
    const char *setting = std::getenv(variable);
    if (!setting) return found;
    const bool traced = tracing == Tracing::traced;
    std::vector<ListedInterface> picked;
    std::vector<bool> taken(found.size(), false);
    for (const std::string &item : items_of(setting)) {
        bool matched = false;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (!named_by(found[i], item)) continue;
            matched = true;
            if (taken[i]) continue;
            taken[i] = true;
            picked.push_back(found[i]);
        }
        if (!matched && traced)
            trace::note(std::string(variable) + ": \"" + item +
                        "\" is the tty name, serial number or USB port of no interface found");
    }
    if (traced) {
        for (std::size_t i = 0; i < found.size(); ++i)
            if (!taken[i]) trace::note(found[i].tty + ": left out: " + variable + " does not name it");
        trace::note(std::string(variable) + " picks, in this order: " + tty_names(picked));
        if (picked.empty() && !found.empty())
            trace::hint(std::string(variable) + " names no interface found (" + std::to_string(found.size()) +
                        " found); unset it, or DMXTEST_LINUX_TRACE=1 lists them");
    }
    return picked;
}

}  // namespace ftd2xx_linux
