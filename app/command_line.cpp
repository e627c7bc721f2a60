#include "app/command_line.h"

#include "app/argument_characters.h"
#include "dmx/announcement.h"
#include "driver/common/text.h"
#include "driver/common/whole_number.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace {

using std::chrono::microseconds;

constexpr long long start_codes = 256;
constexpr long long most_frames = std::numeric_limits<std::uint32_t>::max();  // what the count holds
constexpr std::size_t decimal_places = 6;
// A refused argument is shown up to this many bytes: a whole list of 512 channels fills lines.
constexpr std::size_t longest_shown = 60;

// A decimal number as a person types it, 12 or 0.25, to the millionth: in millionths, so that
// 0.1 s is exactly 100000 us. Places beyond the sixth may only be zeros.
std::optional<std::uint64_t> millionths(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::optional<std::uint64_t> whole = whole_number<std::uint64_t>(text.substr(0, point));
    if (!whole || *whole > 1'000'000'000'000) return std::nullopt;
    if (point == std::string_view::npos) return *whole * 1'000'000;
    std::string_view places = text.substr(point + 1);
    if (places.empty()) return std::nullopt;
    while (places.size() > decimal_places && places.back() == '0') places.remove_suffix(1);
    if (places.size() > decimal_places) return std::nullopt;
    const std::optional<std::uint64_t> fraction = whole_number<std::uint64_t>(places);
    if (!fraction) return std::nullopt;
    std::uint64_t scale = 1;
    for (std::size_t place = places.size(); place < decimal_places; ++place) scale *= 10;
    return *whole * 1'000'000 + *fraction * scale;
}

// A number of more places than millionths take, which a person should hear is the reason.
bool too_precise(std::string_view text) {
    const std::size_t point = text.find('.');
    return point != std::string_view::npos && text.size() - point - 1 > decimal_places &&
           millionths(text.substr(0, point + 1 + decimal_places)).has_value();
}

std::optional<std::uint64_t> number_in(std::string_view text, std::uint64_t least, std::uint64_t most) {
    const std::optional<std::uint64_t> number = whole_number<std::uint64_t>(text);
    if (!number || *number < least || *number > most) return std::nullopt;
    return number;
}

std::string range(long long least, long long most) {
    return "from " + std::to_string(least) + " to " + std::to_string(most);
}

// An option's argument, kept until every option is read when what it may be depends on others.
struct Given {
    const char *option = nullptr;
    std::string_view text;
};

struct Reading {
    CommandLine line;
    const char *value = nullptr;
    std::optional<Given> channels, rate, pattern;
    FrameContent &content() { return line.transmission.content; }
    FrameTiming &timing() { return line.transmission.timing; }
};

std::string microseconds_wanted(microseconds least) {
    return "a whole number of microseconds " + range(least.count(), option_range::most_microseconds);
}

std::string seconds_wanted(microseconds least) {
    return "a decimal number of seconds from " + seconds_text(least) + " to " +
           seconds_text(option_range::most_pattern_time);
}

// An example that the frame's slots hold.
std::string channels_example(std::size_t slots) {
    if (slots >= 24) return "1-4,10,20-24";
    if (slots >= 4) return "1-" + std::to_string(slots / 2) + "," + std::to_string(slots);
    if (slots == 3) return "1,3";
    return slots == 2 ? "1,2" : "1";
}

std::string channels_wanted(std::size_t slots) {
    return "a list of channels " + range(1, static_cast<long long>(slots)) + ", such as " + channels_example(slots);
}

std::string rate_wanted(const Transmission &transmission) {
    return "a decimal number of frames a second " + range(option_range::least_rate, most_rate(transmission));
}

bool take_microseconds(std::optional<microseconds> &time, std::string_view text, microseconds least) {
    const auto number = number_in(text, static_cast<std::uint64_t>(least.count()), option_range::most_microseconds);
    if (number) time = microseconds(*number);
    return number.has_value();
}

struct Option {
    const char *name;
    std::string (*wants)(const Reading &);  // what its argument must be; none when it takes none
    bool (*take)(Reading &, std::string_view argument);
};

// The arguments of these are read once every option is known.
bool keep(std::optional<Given> &kept, const char *option, std::string_view text) {
    kept = Given{option, text};
    return true;
}

const Option options[] = {
    {"--list", nullptr,
     [](Reading &reading, std::string_view) {
         reading.line.request = Request::list;
         return true;
     }},
    {"--live", nullptr,
     [](Reading &reading, std::string_view) {
         reading.line.transmission.live = true;
         return true;
     }},
    {"--channels", [](const Reading &) { return channels_wanted(dmx512::most_slots); },
     [](Reading &reading, std::string_view text) { return keep(reading.channels, "--channels", text); }},
    {"--walk", [](const Reading &) { return seconds_wanted(option_range::least_pattern_time); },
     [](Reading &reading, std::string_view text) {
         reading.content().pattern = Pattern::walk;
         return keep(reading.pattern, "--walk", text);
     }},
    {"--ramp", [](const Reading &) { return seconds_wanted(option_range::least_pattern_time); },
     [](Reading &reading, std::string_view text) {
         reading.content().pattern = Pattern::ramp;
         return keep(reading.pattern, "--ramp", text);
     }},
    {"--footprint", [](const Reading &) { return "a whole number of channels " + range(1, dmx512::most_slots); },
     [](Reading &reading, std::string_view text) {
         const auto footprint = number_in(text, 1, dmx512::most_slots);
         if (footprint) reading.content().footprint = static_cast<unsigned>(*footprint);
         return footprint.has_value();
     }},
    {"--break", [](const Reading &) { return microseconds_wanted(dmx512::least_break); },
     [](Reading &reading, std::string_view text) {
         return take_microseconds(reading.timing().break_length, text, dmx512::least_break);
     }},
    {"--mab", [](const Reading &) { return microseconds_wanted(dmx512::least_mark_after_break); },
     [](Reading &reading, std::string_view text) {
         return take_microseconds(reading.timing().mark_after_break, text, dmx512::least_mark_after_break);
     }},
    {"--rate", [](const Reading &reading) { return rate_wanted(reading.line.transmission); },
     [](Reading &reading, std::string_view text) { return keep(reading.rate, "--rate", text); }},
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
    {"--device",
     [](const Reading &) {
         return "an index " + range(0, std::numeric_limits<DWORD>::max()) + " or a serial number of 1 to " +
                std::to_string(FT_SERIAL_NUMBER_SIZE - 1) + " bytes";
     },
     [](Reading &reading, std::string_view text) {
         return (reading.line.device = parse_device_choice(text)).has_value();
     }},
};

std::string refusal(const std::string &what) { return "dmxtest: " + what + "; see dmxtest --help\n"; }

// Quoted and made printable, cut where it would no longer be read.
std::string quoted(std::string_view text) {
    const std::string shown = ftd2xx_common::printable(argument_in_utf8(text));
    if (shown.size() <= longest_shown) return '"' + shown + '"';
    return '"' + ftd2xx_common::cut_at_character(shown, longest_shown) + "...\"";
}

std::string wrong_argument(const char *option, const std::string &wanted, std::string_view given,
                           const std::string &reason = "") {
    return refusal(std::string(option) + " needs " + wanted + ", not " + quoted(given) +
                   (reason.empty() ? "" : ": " + reason));
}

// Hyphen, non-breaking hyphen, figure dash, en dash, em dash, horizontal bar, minus sign, small
// em dash, small hyphen-minus, full-width hyphen-minus: what word processors, chat programs and
// other keyboards put where a person typed "-" or "--".
bool is_dash(char32_t character) {
    return character == U'-' || (character >= U'\u2010' && character <= U'\u2015') || character == U'\u2212' ||
           character == U'\uFE58' || character == U'\uFE63' || character == U'\uFF0D';
}

// Any letter: an ASCII one, or any character beyond ASCII, which no number begins with.
bool is_letter(char32_t character) {
    return character > 0x7f || (character < 0x80 && std::isalpha(static_cast<int>(character)));
}

// "--" and anything after it, or a dash of any kind followed by a letter or by another dash; so
// -1 is still a value.
bool is_option(std::string_view argument) {
    if (argument.starts_with("--")) return true;
    const std::u32string start = leading_characters(argument, 2);
    return start.size() == 2 && is_dash(start[0]) && (is_letter(start[1]) || is_dash(start[1]));
}

// An option typed with a dash other than "-", as a word processor writes "--rate".
bool has_other_dash(std::string_view argument) { return !argument.starts_with('-'); }

bool is_help_switch(std::string_view argument) {
    if (argument == "--help" || argument == "-h" || argument == "-?" || argument == "/?") return true;
    std::string lower(argument);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "/h" || lower == "/help";
}

const Option *option_named(std::string_view name) {
    for (const Option &option : options)
        if (name == option.name) return &option;
    return nullptr;
}

// --walk and --ramp each say what the chosen channels do; only one can.
bool conflicts(const Reading &reading, const Option &option) {
    const std::string_view name = option.name;
    return (name == "--walk" || name == "--ramp") && reading.pattern && name != reading.pattern->option;
}

std::string unknown_option(std::string_view argument) {
    const std::string what = "unknown option " + quoted(argument);
    return refusal(has_other_dash(argument) ? what + " (an option begins with two hyphens, as in --rate)" : what);
}

// Takes one option, with its argument after "=" or in the next argument; says what is wrong, if
// anything.
std::string take_option(Reading &reading, int &index, int argc, char *argv[]) {
    const std::string_view argument = argv[index];
    const std::size_t equals = argument.find('=');
    const Option *option = option_named(argument.substr(0, equals));
    if (!option) return unknown_option(argument);
    if (conflicts(reading, *option)) return refusal("--walk and --ramp cannot go together");
    std::optional<std::string_view> given;
    if (equals != std::string_view::npos)
        given = argument.substr(equals + 1);
    else if (option->wants && index + 1 < argc)
        given = argv[++index];
    if (!option->wants && given) return refusal(std::string(option->name) + " takes no value, not " + quoted(*given));
    if (option->wants && !given) return refusal(std::string(option->name) + " needs " + option->wants(reading));
    if (option->wants && !option->take(reading, *given))
        return wrong_argument(option->name, option->wants(reading), *given);
    if (!option->wants) option->take(reading, {});
    return "";
}

// The first range of a list that runs down, such as 4-1, which a person may mean as 1-4.
std::optional<std::string_view> range_running_down(std::string_view list) {
    for (const std::string_view item : channel_items(list)) {
        const std::string_view range = item.substr(0, item.find('='));
        const std::size_t dash = range.find('-');
        if (dash == std::string_view::npos) continue;
        const auto first = whole_number<unsigned>(range.substr(0, dash));
        const auto last = whole_number<unsigned>(range.substr(dash + 1));
        if (first && last && *first > *last) return range;
    }
    return std::nullopt;
}

// The first level of a list that is no whole number from 0 to 255, such as the 300 of 5=300.
std::optional<std::string_view> wrong_level(std::string_view list) {
    for (const std::string_view item : channel_items(list)) {
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view level = item.substr(equals + 1);
        if (!channel_level(level)) return level;
    }
    return std::nullopt;
}

std::string take_channels(Reading &reading) {
    FrameContent &content = reading.content();
    if (!reading.channels) {
        content.chosen = every_channel(content.slots, content.value);
        return "";
    }
    const std::string_view text = reading.channels->text;
    const std::optional<ChosenChannels> chosen = parse_channels(text, content.slots, content.value);
    if (chosen) {
        content.chosen = *chosen;
        return "";
    }
    const std::optional<std::string_view> down = range_running_down(text);
    const std::optional<std::string_view> level = wrong_level(text);
    const std::string reason = down    ? std::string(*down) + " runs down; a range is written lowest first"
                               : level ? quoted(*level) + " is no level: a level is a whole number from 0 to 255"
                                       : "";
    return wrong_argument("--channels", channels_wanted(content.slots), text, reason);
}

std::string take_rate(Reading &reading) {
    if (!reading.rate) return "";
    const Transmission &transmission = reading.line.transmission;
    if (most_rate(transmission) < option_range::least_rate)
        return refusal("--rate is not possible with these options: each frame takes at least " +
                       seconds_text(least_frame_period(transmission)) + " s, more than a second");
    const std::string_view text = reading.rate->text;
    const std::optional<std::uint64_t> rate = millionths(text);
    if (!rate || *rate < option_range::least_rate * 1'000'000ull || *rate > most_rate(transmission) * 1'000'000ull)
        return wrong_argument("--rate", rate_wanted(transmission), text,
                              too_precise(text) ? "at most six places after the point" : "");
    reading.timing().rate = static_cast<double>(*rate) / 1e6;
    return "";
}

std::string take_pattern(Reading &reading) {
    if (!reading.pattern) return "";
    FrameContent &content = reading.content();
    const microseconds least = least_pattern_time(reading.line.transmission);
    const std::string_view text = reading.pattern->text;
    const std::optional<std::uint64_t> time = millionths(text);
    if (!time || *time < static_cast<std::uint64_t>(least.count()) ||
        *time > static_cast<std::uint64_t>(option_range::most_pattern_time.count()))
        return wrong_argument(reading.pattern->option, seconds_wanted(least), text,
                              too_precise(text) ? "at most six places after the point" : "");
    content.pattern_time = microseconds(*time);
    return "";
}

// What depends on more than one option, once all are read: the channels on the slots, the rate
// on the frame, a walk or a ramp on the frame's period.
std::string finish(Reading &reading) {
    reading.content().value = reading.value ? parse_channel_value(reading.value) : default_channel_value;
    if (reading.content().footprint && reading.content().pattern != Pattern::walk)
        return refusal("--footprint goes only with --walk");
    for (std::string (*take)(Reading &) : {take_channels, take_rate, take_pattern}) {
        std::string mistake = take(reading);
        if (!mistake.empty()) return mistake;
    }
    return "";
}

// A help switch is read wherever it stands before "--", so that asking for help never sends.
std::optional<Request> asked_for(int argc, char *argv[]) {
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--") break;
        if (is_help_switch(argument)) return Request::help;
        if (argument == "--version") return Request::version;
    }
    return std::nullopt;
}

}  // namespace

std::chrono::microseconds least_frame_period(const Transmission &transmission) {
    const FrameTiming &timing = transmission.timing;
    return dmx512::least_period(timing.break_length.value_or(dmx512::least_break),
                                timing.mark_after_break.value_or(dmx512::least_mark_after_break),
                                transmission.content.slots);
}

unsigned most_rate(const Transmission &transmission) {
    return static_cast<unsigned>(1'000'000 / least_frame_period(transmission).count());
}

// A walk lights each channel for a frame at least; a ramp takes two frames at least each way, so
// that between its ends it shows a level of its own.
std::chrono::microseconds least_pattern_time(const Transmission &transmission) {
    const FrameTiming &timing = transmission.timing;
    const microseconds period = timing.rate ? microseconds(static_cast<long long>(std::ceil(1e6 / *timing.rate)))
                                            : least_frame_period(transmission);
    const microseconds frames = transmission.content.pattern == Pattern::ramp ? 4 * period : period;
    return std::max(option_range::least_pattern_time, frames);
}

CommandLine read_command_line(int argc, char *argv[]) {
    Reading reading;
    if (const std::optional<Request> request = asked_for(argc, argv)) {
        reading.line.request = *request;
        return reading.line;
    }
    bool options_ended = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (!options_ended && argument == "--") {
            options_ended = true;
        } else if (!options_ended && is_option(argument)) {
            reading.line.mistake = take_option(reading, index, argc, argv);
            if (!reading.line.mistake.empty()) return reading.line;
            reading.line.transmission.rate_shown = true;
        } else if (!reading.value) {
            reading.value = argv[index];
        }
    }
    reading.line.mistake = finish(reading);
    return reading.line;
}
