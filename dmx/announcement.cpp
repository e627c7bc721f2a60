/*
 * Words the console lines that go out before a run's first frame. announce_frames prints the
 * value, then announce_channels adds a line worded by pattern, leaving walks to announce_walk, and
 * announce_settings joins what frame_settings collected. Both of these steps stay silent when they
 * have nothing to add. The functions only read the Transmission and keep no state between them.
 */
#include "dmx/announcement.h"

#include "console/console.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A decimal number as a person writes it: 2, 0.5, 29.97.
std::string decimal_text(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

bool one_channel(const FrameContent &content) { return content.chosen.channels.count() == 1; }

// Whether every chosen channel carries the value, as when no level of its own is given.
bool at_the_value(const FrameContent &content) {
    // Channels not chosen are passed over: they carry 0 and would otherwise make any partial list
    // look mixed.
    for (std::size_t channel = 0; channel < content.slots; ++channel)
        if (content.chosen.channels[channel] && content.chosen.levels[channel] != content.value) return false;
    return true;
}

// The first fixture's channels, which every fixture of a footprint walk copies.
ChosenChannels first_fixture(const FrameContent &content) {
    ChosenChannels fixture = content.chosen;
    // nth_channel counts from 1, hence channel + 1 below: with the first at 10 and a footprint of
    // 4, channels 10 to 13 stay and the rest are cleared. At least one channel must be chosen, as
    // nth_channel divides by their count.
    const unsigned first = nth_channel(content.chosen.channels, 0);
    for (std::size_t channel = 0; channel < fixture.channels.size(); ++channel)
        if (channel + 1 < first || channel + 1 >= first + content.footprint) fixture.channels.reset(channel);
    return fixture;
}

void announce_walk(const FrameContent &content) {
    const std::string seconds = seconds_text(content.pattern_time);
    const bool uniform = at_the_value(content);
    if (content.footprint == 0) {
        const std::string levels = uniform ? "" : ", each at its level: " + levels_list(content.chosen);
        console_print("Walking %s %s, one at a time for %s s each%s; every other channel 0\n",
                      one_channel(content) ? "channel" : "channels", channel_list(content.chosen.channels).c_str(),
                      seconds.c_str(), levels.c_str());
        return;
    }
    const std::string levels = uniform ? "" : ", each at the first's levels: " + levels_list(first_fixture(content));
    console_print("Walking fixtures of %u channels from channel %u up, one at a time for %s s each%s; every other "
                  "channel 0\n",
                  content.footprint, nth_channel(content.chosen.channels, 0), seconds.c_str(), levels.c_str());
}

// Whether some slot of the frame carries 0: one not chosen, or chosen at 0.
bool some_slot_dark(const FrameContent &content) {
    for (std::size_t channel = 0; channel < content.slots; ++channel)
        if (!content.chosen.channels[channel] || content.chosen.levels[channel] == 0) return true;
    return false;
}

void announce_channels(const FrameContent &content) {
    const std::string list = channel_list(content.chosen.channels);
    // Compared with the frame's own slots, not with all 512: at 24 slots, a choice of 1-24 leaves
    // no others to mention.
    const bool all_chosen = content.chosen.channels == first_channels(content.slots);
    const char *others = all_chosen ? "" : "; every other channel 0";
    const bool uniform = at_the_value(content);
    switch (content.pattern) {
    case Pattern::steady:
        // The value line that announce_frames has just printed already covers this case.
        if (all_chosen && uniform) return;
        // levels_list leaves out channels at 0, so all_chosen cannot settle the ending for mixed
        // levels. With 1-512=0,5=255 all are chosen, yet the line must read "5 at 255; every other
        // channel 0", so some_slot_dark looks at the levels too.
        if (uniform)
            console_print("%s with that value: %s%s\n", one_channel(content) ? "Channel" : "Channels", list.c_str(),
                          others);
        else
            console_print("Channel levels: %s%s\n", levels_list(content.chosen).c_str(),
                          some_slot_dark(content) ? "; every other channel 0" : "");
        return;
    case Pattern::walk: announce_walk(content); return;
    case Pattern::ramp:
        if (uniform)
            console_print("Ramping %s %s from 0 to %u and back over %s s%s\n",
                          one_channel(content) ? "channel" : "channels", list.c_str(),
                          static_cast<unsigned>(content.value), seconds_text(content.pattern_time).c_str(), others);
        else
            console_print("Ramping %s %s from 0 to their levels and back over %s s: %s; every other channel 0\n",
                          one_channel(content) ? "channel" : "channels", list.c_str(),
                          seconds_text(content.pattern_time).c_str(), levels_list(content.chosen).c_str());
        return;
    }
}

// Only what differs from the plain run's frames.
std::vector<std::string> frame_settings(const Transmission &transmission) {
    const FrameContent &content = transmission.content;
    const FrameTiming &timing = transmission.timing;
    std::vector<std::string> settings;
    // Start code and slots are held against their defaults; the timing entries below are named
    // whenever they are set, whatever their value.
    if (content.start_code != dmx512::null_start_code)
        settings.push_back("start code " + std::to_string(content.start_code));
    if (content.slots != dmx512::most_slots)
        settings.push_back(std::to_string(content.slots) + (content.slots == 1 ? " slot" : " slots"));
    if (timing.break_length) settings.push_back("break " + std::to_string(timing.break_length->count()) + " us");
    if (timing.mark_after_break)
        settings.push_back("mark after break " + std::to_string(timing.mark_after_break->count()) + " us");
    if (timing.rate) settings.push_back(decimal_text(*timing.rate) + " a second");
    if (timing.frames) settings.push_back("stopping after " + std::to_string(*timing.frames));
    return settings;
}

void announce_settings(const Transmission &transmission) {
    const std::vector<std::string> settings = frame_settings(transmission);
    if (settings.empty()) return;
    std::string line = "Frames: ";
    // The address tells the first setting from the rest, which works only while the loop takes
    // references: a copy would never match front(), and the list would open with a comma.
    for (const std::string &setting : settings) line += (&setting == &settings.front() ? "" : ", ") + setting;
    console_print("%s\n", line.c_str());
}

}  // namespace

// Exact to the microsecond, so that a least never reads as less than it is.
std::string seconds_text(std::chrono::microseconds time) {
    const long long count = time.count(), whole = count / 1'000'000, fraction = count % 1'000'000;
    if (fraction == 0) return std::to_string(whole);
    // The added million keeps leading zeros: 50000 becomes 1050000, drops its 1 to give 050000,
    // then its trailing zeros, so the result is 0.05. The time must not be negative, and the
    // fraction is not 0 here, so a digit to stop at is found.
    std::string places = std::to_string(1'000'000 + fraction).substr(1);
    places.erase(places.find_last_not_of('0') + 1);
    return std::to_string(whole) + "." + places;
}

void announce_frames(const Transmission &transmission) {
    // Comes first because the channel line may refer back to it as "that value".
    console_print("Set DMX channel values to: %u\n", static_cast<unsigned>(transmission.content.value));
    announce_channels(transmission.content);
    announce_settings(transmission);
    if (transmission.live)
        console_print("Keys: q or Esc stops; Right and Left step the walk; Space holds and goes on; Up and Down "
                      "move the levels by 1, Page Up and Page Down by 10; 0 sets them to 0, f to full\n");
}
