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

void announce_channels(const FrameContent &content) {
    const std::string channels = channel_list(content.channels);
    switch (content.pattern) {
    case Pattern::steady:
        if (content.channels == first_channels(content.slots)) return;
        console_print("Channels with that value: %s; every other channel 0\n", channels.c_str());
        return;
    case Pattern::walk:
        console_print("Walking channels %s, one at a time for %s s each; every other channel 0\n", channels.c_str(),
                      seconds_text(content.pattern_time).c_str());
        return;
    case Pattern::ramp:
        console_print("Ramping channels %s from 0 to %u and back over %s s\n", channels.c_str(),
                      static_cast<unsigned>(content.value), seconds_text(content.pattern_time).c_str());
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
    if (content.slots != dmx512::most_slots) settings.push_back(std::to_string(content.slots) + " slots");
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

std::string seconds_text(std::chrono::microseconds time) {
    return decimal_text(std::chrono::duration<double>(time).count());
}

void announce_frames(const Transmission &transmission) {
    console_print("Set DMX channel values to: %u\n", static_cast<unsigned>(transmission.content.value));
    announce_channels(transmission.content);
    announce_settings(transmission);
}
