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

bool one_channel(const FrameContent &content) { return content.channels.count() == 1; }

void announce_channels(const FrameContent &content) {
    const std::string list = channel_list(content.channels);
    const bool every_channel = content.channels == first_channels(content.slots);
    const char *others = every_channel ? "" : "; every other channel 0";
    switch (content.pattern) {
    case Pattern::steady:
        if (every_channel) return;
        console_print("%s with that value: %s%s\n", one_channel(content) ? "Channel" : "Channels", list.c_str(),
                      others);
        return;
    case Pattern::walk:
        console_print("Walking %s %s, one at a time for %s s each; every other channel 0\n",
                      one_channel(content) ? "channel" : "channels", list.c_str(),
                      seconds_text(content.pattern_time).c_str());
        return;
    case Pattern::ramp:
        console_print("Ramping %s %s from 0 to %u and back over %s s%s\n",
                      one_channel(content) ? "channel" : "channels", list.c_str(), static_cast<unsigned>(content.value),
                      seconds_text(content.pattern_time).c_str(), others);
        return;
    }
}

// Only what differs from the plain run's frames.
std::vector<std::string> frame_settings(const Transmission &transmission) {
    const FrameContent &content = transmission.content;
    const FrameTiming &timing = transmission.timing;
    std::vector<std::string> settings;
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
    for (const std::string &setting : settings) line += (&setting == &settings.front() ? "" : ", ") + setting;
    console_print("%s\n", line.c_str());
}

}  // namespace

// Exact to the microsecond, so that a least never reads as less than it is.
std::string seconds_text(std::chrono::microseconds time) {
    const long long count = time.count(), whole = count / 1'000'000, fraction = count % 1'000'000;
    if (fraction == 0) return std::to_string(whole);
    std::string places = std::to_string(1'000'000 + fraction).substr(1);
    places.erase(places.find_last_not_of('0') + 1);
    return std::to_string(whole) + "." + places;
}

void announce_frames(const Transmission &transmission) {
    console_print("Set DMX channel values to: %u\n", static_cast<unsigned>(transmission.content.value));
    announce_channels(transmission.content);
    announce_settings(transmission);
}
