/*
 * Converts between channel lists as text, counted from 1, and the bits and levels stored from 0.
 * parse_channels splits the text with channel_items and has add_item write each item into one
 * ChosenChannels in turn, so a later item overwrites an earlier one and a single bad item fails
 * the whole list. In the other direction, levels_list calls channel_list once for each level in
 * use.
 */
#include "dmx/channels.h"

#include "driver/common/whole_number.h"

namespace {

std::optional<unsigned> channel_in(std::string_view text, std::size_t slots) {
    const std::optional<unsigned> channel = whole_number<unsigned>(text);
    // Channel 0 must be refused here, because add_item subtracts 1 to get an index and would wrap.
    if (!channel || *channel < 1 || *channel > slots) return std::nullopt;
    return channel;
}

// "N" or "FIRST-LAST", with FIRST no greater than LAST, then "=LEVEL" or nothing.
bool add_item(ChosenChannels &chosen, std::string_view item, std::size_t slots, std::uint8_t value) {
    const std::size_t equals = item.find('=');
    std::optional<std::uint8_t> level = value;
    if (equals != std::string_view::npos) level = channel_level(item.substr(equals + 1));
    // Cut at "=" before the dash is sought: 7-9=128 gives level 128 and range 7-9. Without "=",
    // substr takes the whole item.
    const std::string_view range = item.substr(0, equals);
    const std::size_t dash = range.find('-');
    const std::optional<unsigned> first = channel_in(range.substr(0, dash), slots);
    const std::optional<unsigned> last =
        dash == std::string_view::npos ? first : channel_in(range.substr(dash + 1), slots);
    // Checked before the first write, so a refused item changes nothing in chosen.
    if (!level || !first || !last || *first > *last) return false;
    for (unsigned channel = *first; channel <= *last; ++channel) {
        chosen.channels.set(channel - 1);
        chosen.levels[channel - 1] = *level;
    }
    return true;
}

}  // namespace

std::vector<std::string_view> channel_items(std::string_view list) {
    std::vector<std::string_view> items;
    for (std::size_t comma; (comma = list.find(',')) != std::string_view::npos; list.remove_prefix(comma + 1))
        items.push_back(list.substr(0, comma));
    // What follows the last comma is also an item, even when empty, so the result has at least
    // one. The views point into the caller's text, which must outlive them.
    items.push_back(list);
    return items;
}

std::optional<std::uint8_t> channel_level(std::string_view text) {
    const std::optional<unsigned> level = whole_number<unsigned>(text);
    // Tested before narrowing, which would turn 256 into 0.
    if (!level || *level > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*level);
}

Channels first_channels(std::size_t slots) {
    Channels channels;
    for (std::size_t channel = 0; channel < slots; ++channel) channels.set(channel);
    return channels;
}

ChosenChannels every_channel(std::size_t slots, std::uint8_t value) {
    ChosenChannels chosen{first_channels(slots), {}};
    for (std::size_t channel = 0; channel < slots; ++channel) chosen.levels[channel] = value;
    return chosen;
}

std::optional<ChosenChannels> parse_channels(std::string_view text, std::size_t slots, std::uint8_t value) {
    ChosenChannels chosen;
    for (const std::string_view item : channel_items(text))
        if (!add_item(chosen, item, slots, value)) return std::nullopt;
    return chosen;
}

std::string channel_list(const Channels &channels) {
    std::string list;
    for (std::size_t first = 0; first < channels.size(); ++first) {
        if (!channels[first]) continue;
        std::size_t last = first;
        while (last + 1 < channels.size() && channels[last + 1]) ++last;
        if (!list.empty()) list += ',';
        list += std::to_string(first + 1);
        if (last > first) list += '-' + std::to_string(last + 1);
        first = last;
    }
    return list;
}

std::string levels_list(const ChosenChannels &chosen) {
    std::string list;
    // Stops above 0, so if all chosen channels are at 0 the text is empty.
    for (int level = 255; level > 0; --level) {
        Channels at_level;
        for (std::size_t channel = 0; channel < chosen.channels.size(); ++channel)
            at_level[channel] = chosen.channels[channel] && chosen.levels[channel] == level;
        if (at_level.none()) continue;
        if (!list.empty()) list += "; ";
        list += channel_list(at_level) + " at " + std::to_string(level);
    }
    return list;
}

unsigned nth_channel(const Channels &channels, std::size_t step) {
    // At least one channel must be set, or this divides by zero. For channels 2, 5 and 9, step 4
    // gives place 1, channel 5. Since place is below the count, the endless loop below finds its
    // channel.
    std::size_t place = step % channels.count();
    for (std::size_t channel = 0;; ++channel)
        if (channels[channel] && place-- == 0) return static_cast<unsigned>(channel + 1);
}
