// The channels a frame lights, as a person names them: 1 to 512, in lists such as 1-4,10,20-24.
#pragma once

#include "driver/common/dmx512.h"

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

// Channel N is bit N - 1.
using Channels = std::bitset<dmx512::most_slots>;

// Channels 1 to `slots`.
Channels first_channels(std::size_t slots);

// A list of channels and ranges, each within 1 to `slots`, separated by commas; none when the text
// is not such a list.
std::optional<Channels> parse_channels(std::string_view text, std::size_t slots);

// The channels as the shortest such list, in ascending order.
std::string channel_list(const Channels &channels);

// The channel lit `step` places after the lowest, counting round the channels in ascending order.
unsigned nth_channel(const Channels &channels, std::size_t step);
