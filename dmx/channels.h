// The channels a frame lights, as a person names them: 1 to 512, in lists such as 1-4,10,20-24,
// each item with a level of its own after "=" where it is given, as in 1-512=0,5=255,7-9=128.
#pragma once

#include "driver/common/dmx512.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Channel N is bit N - 1.
using Channels = std::bitset<dmx512::most_slots>;

// Each channel's level, channel N at N - 1.
using Levels = std::array<std::uint8_t, dmx512::most_slots>;

// The channels chosen and the level of each; those not chosen carry 0.
struct ChosenChannels {
    Channels channels;
    Levels levels{};
};

// Channels 1 to `slots`.
Channels first_channels(std::size_t slots);

// Channels 1 to `slots`, each at the value.
ChosenChannels every_channel(std::size_t slots, std::uint8_t value);

// A list of channels and ranges, each within 1 to `slots` and each at its own level (0 to 255
// after "=") or at the value, separated by commas; where items overlap, the later's level holds.
// None when the text is not such a list.
std::optional<ChosenChannels> parse_channels(std::string_view text, std::size_t slots, std::uint8_t value);

// The items of such a list, between its commas.
std::vector<std::string_view> channel_items(std::string_view list);

// A level as an item gives it after "=": a whole number from 0 to 255.
std::optional<std::uint8_t> channel_level(std::string_view text);

// The channels as the shortest such list, in ascending order, without levels.
std::string channel_list(const Channels &channels);

// The chosen channels grouped by level, the highest first, those at 0 left out:
// "5,12 at 255; 7-9 at 128".
std::string levels_list(const ChosenChannels &chosen);

// The channel lit `step` places after the lowest, counting round the channels in ascending order.
unsigned nth_channel(const Channels &channels, std::size_t step);
