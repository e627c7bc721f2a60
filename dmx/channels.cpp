#include "dmx/channels.h"

#include "driver/common/whole_number.h"

namespace {

std::optional<unsigned> channel_in(std::string_view text, std::size_t slots) {
    const std::optional<unsigned> channel = whole_number<unsigned>(text);
    if (!channel || *channel < 1 || *channel > slots) return std::nullopt;
    return channel;
}

// "N" or "FIRST-LAST", with FIRST no greater than LAST.
bool add_item(Channels &channels, std::string_view item, std::size_t slots) {
    const std::size_t dash = item.find('-');
    const std::optional<unsigned> first = channel_in(item.substr(0, dash), slots);
    const std::optional<unsigned> last =
        dash == std::string_view::npos ? first : channel_in(item.substr(dash + 1), slots);
    if (!first || !last || *first > *last) return false;
    for (unsigned channel = *first; channel <= *last; ++channel) channels.set(channel - 1);
    return true;
}

}  // namespace

Channels first_channels(std::size_t slots) {
    Channels channels;
    for (std::size_t channel = 0; channel < slots; ++channel) channels.set(channel);
    return channels;
}

std::optional<Channels> parse_channels(std::string_view text, std::size_t slots) {
    Channels channels;
    for (;;) {
        const std::size_t comma = text.find(',');
        if (!add_item(channels, text.substr(0, comma), slots)) return std::nullopt;
        if (comma == std::string_view::npos) return channels;
        text.remove_prefix(comma + 1);
    }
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

unsigned nth_channel(const Channels &channels, std::size_t step) {
    std::size_t place = step % channels.count();
    for (std::size_t channel = 0;; ++channel)
        if (channels[channel] && place-- == 0) return static_cast<unsigned>(channel + 1);
}
