// The command line: the channel value and the options a person at a rig asks for. An argument
// that begins with "--", or with a dash of any kind and a letter, is an option; every other
// argument is a value, and the first of them is the channel value. "--" ends the options.
#pragma once

#include "device/discovery.h"
#include "dmx/transmit.h"

#include <optional>
#include <string>

enum class Request { run, list, help, version };

struct CommandLine {
    Request request = Request::run;
    Transmission transmission;
    std::optional<DeviceChoice> device;  // none: device 0, opened by its description
    std::string mistake;                 // the one line that says what is wrong; empty when nothing is
};

CommandLine read_command_line(int argc, char *argv[]);

// The options' ranges, besides DMX512's own floors.
namespace option_range {
constexpr long long most_microseconds = 1'000'000;
constexpr std::chrono::microseconds least_pattern_time{100'000}, most_pattern_time{60'000'000};
constexpr unsigned least_rate = 1;
}  // namespace option_range

// The shortest time that frames of this size and timing take from break to break.
std::chrono::microseconds least_frame_period(const Transmission &transmission);

// The highest rate that frames of this size and timing allow, in whole frames a second.
unsigned most_rate(const Transmission &transmission);

// The shortest walk step or ramp round that the frames' period allows, within the options' range.
std::chrono::microseconds least_pattern_time(const Transmission &transmission);
