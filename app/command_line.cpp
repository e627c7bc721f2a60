#include "app/command_line.h"

#include "dmx/announcement.h"
#include "driver/common/text.h"
#include "driver/common/whole_number.h"

#include <cctype>
#include <limits>
#include <optional>
#include <string_view>

namespace {

using std::chrono::microseconds;

constexpr long long start_codes = 256;
constexpr long long most_frames = std::numeric_limits<std::uint32_t>::max();  // what the count holds

// A decimal number as a person types it, 12 or 0.25, with at most six places after the point: in
// millionths, so that 0.1 s is exactly 100000 us.
std::optional<std::uint64_t> millionths(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::optional<std::uint64_t> whole = whole_number<std::uint64_t>(text.substr(0, point));
    if (!whole || *whole > 1'000'000'000'000) return std::nullopt;
    if (point == std::string_view::npos) return *whole * 1'000'000;
    const std::string_view places = text.substr(point + 1);
    if (places.empty() || places.size() > 6) return std::nullopt;
    const std::optional<std::uint64_t> fraction = whole_number<std::uint64_t>(places);
    if (!fraction) return std::nullopt;
    std::uint64_t scale = 1;
    for (std::size_t place = places.size(); place < 6; ++place) scale *= 10;
    return *whole * 1'000'000 + *fraction * scale;
}

std::optional<std::uint64_t> number_in(std::string_view text, std::uint64_t least, std::uint64_t most) {
    const std::optional<std::uint64_t> number = whole_number<std::uint64_t>(text);
    if (!number || *number < least || *number > most) return std::nullopt;
    return number;
}

std::string range(long long least, long long most) {
    return "from " + std::to_string(least) + " to " + std::to_string(most);
}

struct Reading {
    CommandLine line;
    const char *value = nullptr;
    std::optional<std::string_view> channels;  // read once the slots are known
    std::optional<std::uint64_t> rate;         // in millionths, checked once the frame is known
    std::string_view rate_text;
    const char *pattern_option = nullptr;  // --walk or --ramp, which cannot go together
    FrameContent &content() { return line.transmission.content; }
    FrameTiming &timing() { return line.transmission.timing; }
};

std::string microseconds_wanted(microseconds least) {
    return "a whole number of microseconds " + range(least.count(), option_range::most_microseconds);
}

std::string seconds_wanted() {
    return "a decimal number of seconds from " + seconds_text(option_range::least_pattern_time) + " to " +
           seconds_text(option_range::most_pattern_time);
}

std::string channels_wanted(std::size_t slots) {
    return "a list of channels " + range(1, static_cast<long long>(slots)) + ", such as 1-4,10,20-24";
}

std::string rate_wanted(const Transmission &transmission) {
    return "a decimal number of frames a second " + range(option_range::least_rate, most_rate(transmission));
}

bool take_microseconds(std::optional<microseconds> &time, std::string_view text, microseconds least) {
    const auto number = number_in(text, static_cast<std::uint64_t>(least.count()), option_range::most_microseconds);
    if (number) time = microseconds(*number);
    return number.has_value();
}

bool take_pattern(Reading &reading, Pattern pattern, const char *option, std::string_view text) {
    const std::optional<std::uint64_t> time = millionths(text);
    const auto least = static_cast<std::uint64_t>(option_range::least_pattern_time.count());
    const auto most = static_cast<std::uint64_t>(option_range::most_pattern_time.count());
    if (!time || *time < least || *time > most) return false;
    reading.content().pattern = pattern;
    reading.content().pattern_time = microseconds(*time);
    reading.pattern_option = option;
    return true;
}

struct Option {
    const char *name;
    std::string (*wants)(const Reading &);  // what its argument must be; none when it takes none
    bool (*take)(Reading &, std::string_view argument);
};

const Option options[] = {
    {"--list", nullptr,
     [](Reading &reading, std::string_view) {
         reading.line.request = Request::list;
         return true;
     }},
    {"--channels", [](const Reading &) { return channels_wanted(dmx512::most_slots); },
     [](Reading &reading, std::string_view text) {
         reading.channels = text;
         return parse_channels(text, dmx512::most_slots).has_value();
     }},
    {"--walk", [](const Reading &) { return seconds_wanted(); },
     [](Reading &reading, std::string_view text) { return take_pattern(reading, Pattern::walk, "--walk", text); }},
    {"--ramp", [](const Reading &) { return seconds_wanted(); },
     [](Reading &reading, std::string_view text) { return take_pattern(reading, Pattern::ramp, "--ramp", text); }},
    {"--break", [](const Reading &) { return microseconds_wanted(dmx512::least_break); },
     [](Reading &reading, std::string_view text) {
         return take_microseconds(reading.timing().break_length, text, dmx512::least_break);
     }},
    {"--mab", [](const Reading &) { return microseconds_wanted(dmx512::least_mark_after_break); },
     [](Reading &reading, std::string_view text) {
         return take_microseconds(reading.timing().mark_after_break, text, dmx512::least_mark_after_break);
     }},
    {"--rate", [](const Reading &reading) { return rate_wanted(reading.line.transmission); },
     [](Reading &reading, std::string_view text) {
         reading.rate = millionths(text);
         reading.rate_text = text;
         return reading.rate && *reading.rate >= option_range::least_rate * 1'000'000;
     }},
    {"--slots", [](const Reading &) { return "a whole number " + range(1, dmx512::most_slots); },
     [](Reading &reading, std::string_view text) {
         const auto slots = number_in(text, 1, dmx512::most_slots);
         if (slots) reading.content().slots = static_cast<std::size_t>(*slots);
         return slots.has_value();
     }},
    {"--start-code", [](const Reading &) { return "a whole number " + range(0, start_codes - 1); },
     [](Reading &reading, std::string_view text) {
         const auto code = number_in(text, 0, start_codes - 1);
         if (code) reading.content().start_code = static_cast<std::uint8_t>(*code);
         return code.has_value();
     }},
    {"--frames", [](const Reading &) { return "a whole number " + range(1, most_frames); },
     [](Reading &reading, std::string_view text) {
         const auto frames = number_in(text, 1, most_frames);
         if (frames) reading.timing().frames = static_cast<std::uint32_t>(*frames);
         return frames.has_value();
     }},
};

std::string refusal(const std::string &what) { return "dmxtest: " + what + "; see dmxtest --help\n"; }

std::string shown(std::string_view text) { return '"' + ftd2xx_common::printable(text) + '"'; }

std::string wrong_argument(const Option &option, const Reading &reading, std::optional<std::string_view> given) {
    const std::string what = std::string(option.name) + " needs " + option.wants(reading);
    return refusal(given ? what + ", not " + shown(*given) : what);
}

bool is_option(std::string_view argument) {
    return argument.starts_with("--") ||
           (argument.size() > 1 && argument[0] == '-' && std::isalpha(static_cast<unsigned char>(argument[1])));
}

const Option *option_named(std::string_view name) {
    for (const Option &option : options)
        if (name == option.name) return &option;
    return nullptr;
}

// --walk and --ramp each say what the chosen channels do; only one can.
bool conflicts(const Reading &reading, const Option &option) {
    const std::string_view name = option.name;
    return (name == "--walk" || name == "--ramp") && reading.pattern_option && name != reading.pattern_option;
}

// Takes one option, with its argument after "=" or in the next argument; says what is wrong, if
// anything.
std::string take_option(Reading &reading, int &index, int argc, char *argv[]) {
    const std::string_view argument = argv[index];
    const std::size_t equals = argument.find('=');
    const Option *option = option_named(argument.substr(0, equals));
    if (!option) return refusal("unknown option " + shown(argument));
    if (conflicts(reading, *option)) return refusal("--walk and --ramp cannot go together");
    std::optional<std::string_view> given;
    if (equals != std::string_view::npos)
        given = argument.substr(equals + 1);
    else if (option->wants && index + 1 < argc)
        given = argv[++index];
    if (!option->wants && given) return refusal(std::string(option->name) + " takes no value, not " + shown(*given));
    if (option->wants && (!given || !option->take(reading, *given))) return wrong_argument(*option, reading, given);
    if (!option->wants) option->take(reading, {});
    return "";
}

// What depends on more than one option, once all are read.
std::string finish(Reading &reading) {
    FrameContent &content = reading.content();
    if (reading.channels) {
        const std::optional<Channels> channels = parse_channels(*reading.channels, content.slots);
        if (!channels)
            return refusal("--channels needs " + channels_wanted(content.slots) + ", not " + shown(*reading.channels));
        content.channels = *channels;
    } else {
        content.channels = first_channels(content.slots);
    }
    if (reading.rate) {
        const double rate = static_cast<double>(*reading.rate) / 1e6;
        if (rate > most_rate(reading.line.transmission))
            return refusal("--rate needs " + rate_wanted(reading.line.transmission) + ", not " +
                           shown(reading.rate_text));
        reading.timing().rate = rate;
    }
    content.value = reading.value ? parse_channel_value(reading.value) : default_channel_value;
    return "";
}

}  // namespace

unsigned most_rate(const Transmission &transmission) {
    const FrameTiming &timing = transmission.timing;
    const microseconds period = dmx512::least_period(timing.break_length.value_or(dmx512::least_break),
                                                     timing.mark_after_break.value_or(dmx512::least_mark_after_break),
                                                     transmission.content.slots);
    return static_cast<unsigned>(1'000'000 / period.count());
}

CommandLine read_command_line(int argc, char *argv[]) {
    Reading reading;
    bool options_ended = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (!options_ended && argument == "--") {
            options_ended = true;
        } else if (!options_ended && (argument == "--help" || argument == "-h" || argument == "--version")) {
            reading.line.request = argument == "--version" ? Request::version : Request::help;
            return reading.line;
        } else if (!options_ended && is_option(argument)) {
            reading.line.mistake = take_option(reading, index, argc, argv);
            if (!reading.line.mistake.empty()) return reading.line;
        } else if (!reading.value) {
            reading.value = argv[index];
        }
    }
    reading.line.mistake = finish(reading);
    return reading.line;
}
