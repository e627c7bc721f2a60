/*
 * Turns environment variables into one Scenario that steers a virtual DMX512 interface, and later
 * tells from it which calls fail. scenario_from_environment works through the variables in turn;
 * the device descriptions come first because their count bounds the serial numbers, the held
 * indices and the indexed operations. An item that a parser cannot understand ends the process
 * through reject, so no half-read Scenario is returned. Lists are cut by split, at | between names
 * and at commas between other items. count_call works on counts the caller keeps and leaves the
 * Scenario unchanged.
 */
#include "driver/virtual/scenario.h"

#include "driver/common/dmx512.h"
#include "driver/common/operation_rules.h"
#include "driver/common/standard_error.h"
#include "driver/common/text.h"
#include "driver/common/whole_number.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace virtual_interface {
namespace {

constexpr const char *devices_variable = "DMXTEST_VIRTUAL_DEVICES";
constexpr const char *serial_numbers_variable = "DMXTEST_VIRTUAL_SERIAL_NUMBERS";
constexpr const char *held_elsewhere_variable = "DMXTEST_VIRTUAL_IN_USE";
constexpr const char *fail_variable = "DMXTEST_VIRTUAL_FAIL";
constexpr const char *short_write_variable = "DMXTEST_VIRTUAL_SHORT_WRITE";
constexpr const char *settings_variable = "DMXTEST_VIRTUAL_SETTINGS";
constexpr const char *pacing_variable = "DMXTEST_VIRTUAL_PACING";
constexpr const char *record_variable = "DMXTEST_VIRTUAL_RECORD";
constexpr const char *vcd_variable = "DMXTEST_VIRTUAL_VCD";
constexpr const char *summary_variable = "DMXTEST_VIRTUAL_SUMMARY";
constexpr const char *line_frames_variable = "DMXTEST_VIRTUAL_LINE_FRAMES";
constexpr const char *line_faults_variable = "DMXTEST_VIRTUAL_LINE_FAULTS";

constexpr std::uint32_t largest_number = 0xFFFFFFFF;  // what a DWORD, and so a call's count, holds
constexpr DWORD frame_bytes = dmx512::largest_frame;

// The names a failure item may use without an index. They must match, letter for letter, the
// strings passed to count_call: a name missing here is rejected as unknown, and one that is not
// counted anywhere would be accepted yet make nothing fail.
const std::set<std::string> plain_operations = {"count",      "open",   "getstate", "setstate", "purge",
                                                "setrts",     "clrrts", "setdtr",   "clrdtr",   "setbreak",
                                                "clearbreak", "write",  "close"};

// The item is the environment's, shown printable.
[[noreturn]] void reject(const char *variable, const std::string &item, const std::string &why) {
    ftd2xx_common::write_to_standard_error(std::string("virtual interface: ") + variable + ": bad item \"" +
                                           ftd2xx_common::printable(item) + "\": " + why + "\n");
    // Exits rather than throws, so a catch further up cannot turn a bad item into an ordinary
    // failed call.
    std::exit(2);
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part, not
// none. Callers that take empty text for an empty list must test for it first.
std::vector<std::string> split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        // With no separator left, end is npos and end - start reaches past the text, so substr
        // takes the rest.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// Decimal digits only, leading zeros allowed.
std::optional<std::uint32_t> number_in(const std::string &text, std::uint32_t least, std::uint32_t most) {
    // Read in 64 bits so that 4294967296 fails the range test instead of wrapping to 0. After that
    // test the cast loses nothing, as the upper bound is itself 32 bits wide.
    const std::optional<std::uint64_t> value = whole_number<std::uint64_t>(text);
    if (!value || *value < least || *value > most) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

// The number, or the run ends naming the item and the numbers it may hold.
std::uint32_t number_or_reject(const char *variable, const std::string &item, const std::string &text, const char *what,
                               std::uint32_t least, std::uint32_t most) {
    // The item and the text differ when the number is part of an item: for "write@0" the text is
    // "0", while the message quotes "write@0".
    if (std::optional<std::uint32_t> number = number_in(text, least, most)) return *number;
    reject(variable, item,
           std::string(what) + " must be from " + std::to_string(least) + " to " + std::to_string(most));
}

// Zero is refused because calls are counted from 1.
std::uint32_t parse_call_number(const char *variable, const std::string &item, const std::string &text) {
    return number_or_reject(variable, item, text, "the call number", 1, largest_number);
}

// With two interfaces "0" and "1" are indices and "2" is not; with no interfaces no number is. The
// message is left to the caller, who knows the variable.
std::optional<unsigned> interface_index(const std::string &text, std::size_t interface_count) {
    std::optional<std::uint32_t> index = number_in(text, 0, largest_number);
    if (!index || *index >= interface_count) return std::nullopt;
    return *index;
}

std::vector<std::string> parse_descriptions(const char *text) {
    // Unset gives one interface, while set but empty gives none, so a run can also have no device
    // to find.
    if (!text) return {"Virtual DMX512 Interface"};
    if (!*text) return {};
    std::vector<std::string> descriptions = split(text, '|');
    for (const std::string &d : descriptions) {
        // An empty part comes from "A||B" or from a | at either end.
        if (d.empty()) reject(devices_variable, d, "a description cannot be empty");
        if (d.size() > ftd2xx_common::description_limit)
            reject(devices_variable, d, "a description has at most 63 bytes");
    }
    return descriptions;
}

// Unset, each interface has one of its own: VIRTUAL1, VIRTUAL2, ... after its number.
std::vector<std::string> parse_serial_numbers(const char *text, std::size_t interface_count) {
    std::vector<std::string> numbers;
    if (!text) {
        for (std::size_t number = 1; number <= interface_count; ++number)
            numbers.push_back("VIRTUAL" + std::to_string(number));
        return numbers;
    }
    // Without this, split would make one empty serial number of the empty text, which does not
    // match zero interfaces. With one interface the same text is valid and leaves it without a
    // serial number.
    if (interface_count == 0 && !*text) return numbers;
    numbers = split(text, '|');
    // LibraryState indexes this list by interface, so the lengths must agree. For three interfaces
    // "A|B" is rejected, while "A||C" leaves the second without a number.
    if (numbers.size() != interface_count)
        reject(serial_numbers_variable, text,
               "expected as many serial numbers as interfaces (" + std::to_string(interface_count) +
                   "), separated by |");
    for (const std::string &number : numbers)
        if (number.size() > ftd2xx_common::serial_number_limit)
            reject(serial_numbers_variable, number, "a serial number has at most 15 bytes");
    return numbers;
}

// Indices start at 0, unlike the default serial numbers, which start at 1. A repeated index
// changes nothing, as the set holds it once.
std::set<unsigned> parse_held_elsewhere(const char *text, std::size_t interface_count) {
    std::set<unsigned> held;
    if (!text || !*text) return held;
    for (const std::string &item : split(text, ',')) {
        std::optional<unsigned> index = interface_index(item, interface_count);
        if (!index) reject(held_elsewhere_variable, item, "not the index of a device");
        held.insert(*index);
    }
    return held;
}

// The operation's name as its calls are counted: "name:00" is the description query "name:0",
// "serial:1" the serial number query of index 1.
std::string parse_operation(const std::string &item, const std::string &operation, std::size_t interface_count) {
    if (plain_operations.count(operation)) return operation;
    for (const std::string query : {"name:", "serial:"}) {
        if (operation.rfind(query, 0) != 0) continue;
        std::optional<unsigned> index = interface_index(operation.substr(query.size()), interface_count);
        if (!index) reject(fail_variable, item, query + " takes the index of a device");
        // Written back from the number so that the key equals the one answer_by_index builds;
        // "name:00" kept as typed would match no call.
        return query + std::to_string(*index);
    }
    reject(fail_variable, item, "unknown operation");
}

// "write@3,write@5,open@1" gives write the calls 3 and 5 and open the call 1. A repeated item adds
// nothing.
std::map<std::string, std::set<CallNumber>> parse_failures(const char *text, std::size_t interface_count) {
    std::map<std::string, std::set<CallNumber>> failures;
    if (!text || !*text) return failures;
    for (const std::string &item : split(text, ',')) {
        std::size_t at = item.find('@');
        if (at == std::string::npos) reject(fail_variable, item, "expected operation@call");
        std::string operation = parse_operation(item, item.substr(0, at), interface_count);
        failures[operation].insert(parse_call_number(fail_variable, item, item.substr(at + 1)));
    }
    return failures;
}

std::map<CallNumber, DWORD> parse_short_writes(const char *text) {
    std::map<CallNumber, DWORD> short_writes;
    if (!text || !*text) return short_writes;
    for (const std::string &item : split(text, ',')) {
        std::size_t colon = item.find(':');
        if (colon == std::string::npos) reject(short_write_variable, item, "expected call:bytes");
        const CallNumber call = parse_call_number(short_write_variable, item, item.substr(0, colon));
        // Zero is allowed: that write succeeds with nothing accepted. The size of the largest
        // frame is refused, as it would not cut a frame short.
        DWORD bytes =
            number_or_reject(short_write_variable, item, item.substr(colon + 1), "the byte count", 0, frame_bytes - 1);
        // emplace keeps the first entry and reports false, so two counts for one write end the run
        // instead of the second being dropped silently.
        if (!short_writes.emplace(call, bytes).second)
            reject(short_write_variable, item, "that write has a byte count already");
    }
    return short_writes;
}

// The digits give the record's bytes as they lie in memory, so a field of several bytes is in the
// machine's own byte order: on a little-endian machine a baud rate of 9600, 0x2580, is written
// 80250000.
FTDCB parse_settings(const char *text) {
    if (!text) return default_settings();
    const std::string item = text;
    // A variable set but empty is rejected here, unlike in the list variables, as it has 0 digits
    // and not 56.
    if (item.size() != 2 * sizeof(FTDCB))
        reject(settings_variable, item, "expected the 28-byte record as 56 hex digits");
    unsigned char bytes[sizeof(FTDCB)];
    for (std::size_t i = 0; i < sizeof(FTDCB); ++i) {
        const auto byte = whole_number<unsigned char>(std::string_view(item).substr(2 * i, 2), 16);
        if (!byte) reject(settings_variable, item, "not a hex digit");
        bytes[i] = *byte;
    }
    FTDCB settings;
    std::memcpy(&settings, bytes, sizeof settings);
    return settings;
}

bool parse_pacing(const char *text) {
    // Unset means paced. A value set but empty is neither word and is rejected.
    if (!text || std::strcmp(text, "on") == 0) return true;
    if (std::strcmp(text, "off") == 0) return false;
    reject(pacing_variable, text, "expected on or off");
}

unsigned parse_line_frames(const char *text) {
    // Taken from a fresh Scenario so that the default stands in one place.
    if (!text) return Scenario{}.line_frames;
    return number_or_reject(line_frames_variable, text, text, "the number of frames", 1, largest_number);
}

// "break=US@N" holds the Nth frame's break US microseconds; "data-in-break@N", "early-break@N".
void add_line_fault(InjectedLineFaults &faults, const std::string &item) {
    std::size_t at = item.find('@');
    if (at == std::string::npos) reject(line_faults_variable, item, "expected fault@frame");
    const unsigned number =
        number_or_reject(line_faults_variable, item, item.substr(at + 1), "the frame number", 1, largest_number);
    const std::string fault = item.substr(0, at);
    if (fault == "data-in-break") {
        faults.data_in_break.insert(number);
    } else if (fault == "early-break") {
        faults.early_breaks.insert(number);
    } else if (fault.rfind("break=", 0) == 0) {
        // For "break=88@3" the text is "88", what follows the six characters of "break=", and 88
        // microseconds are entered under frame 3.
        const std::uint32_t hold = number_or_reject(line_faults_variable, item, fault.substr(6),
                                                    "the break's microseconds", 1, largest_number);
        // Two lengths for one frame contradict each other, so they are rejected; a repeated
        // data-in-break or early-break says the same thing twice and is taken.
        if (!faults.break_holds.emplace(number, std::chrono::microseconds(hold)).second)
            reject(line_faults_variable, item, "that frame has a break length already");
    } else {
        reject(line_faults_variable, item, "expected break=MICROSECONDS, data-in-break or early-break");
    }
}

InjectedLineFaults parse_line_faults(const char *text) {
    InjectedLineFaults faults;
    if (!text || !*text) return faults;
    for (const std::string &item : split(text, ',')) add_line_fault(faults, item);
    return faults;
}

std::string path_from(const char *variable) {
    const char *path = std::getenv(variable);
    // getenv gives null for an unset variable, and a std::string cannot be made from null. Unset
    // and empty therefore both give an empty path.
    return path ? path : "";
}

}  // namespace

FTDCB default_settings() {
    // What a freshly plugged interface reports: 9600 8N1 with DTR and RTS raised, no flow control.
    FTDCB settings{};
    // The fields not named here stay zero from the braces above.
    settings.DCBlength = sizeof(FTDCB);
    settings.BaudRate = 9600;
    settings.fBinary = 1;
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    settings.fRtsControl = RTS_CONTROL_ENABLE;
    settings.XonLim = 2048;
    settings.XoffLim = 512;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.XonChar = 0x11;
    settings.XoffChar = 0x13;
    return settings;
}

bool count_call(CallCounts &calls, const Scenario &scenario, const std::string &operation) {
    // A new entry starts at 0, so an operation's first call is number 1. Counting comes before the
    // look-up, so a failing call uses up its number: with "open@1" the first open fails and the
    // second is not held back by that item.
    const CallNumber call = ++calls[operation];
    auto failing = scenario.failures.find(operation);
    return failing != scenario.failures.end() && failing->second.count(call) > 0;
}

Scenario scenario_from_environment() {
    Scenario scenario;
    scenario.descriptions = parse_descriptions(std::getenv(devices_variable));
    scenario.serial_numbers = parse_serial_numbers(std::getenv(serial_numbers_variable), scenario.descriptions.size());
    scenario.held_elsewhere = parse_held_elsewhere(std::getenv(held_elsewhere_variable), scenario.descriptions.size());
    scenario.failures = parse_failures(std::getenv(fail_variable), scenario.descriptions.size());
    scenario.short_writes = parse_short_writes(std::getenv(short_write_variable));
    scenario.reported_settings = parse_settings(std::getenv(settings_variable));
    scenario.paced = parse_pacing(std::getenv(pacing_variable));
    scenario.record_path = path_from(record_variable);
    scenario.waveform_path = path_from(vcd_variable);
    scenario.summary_path = path_from(summary_variable);
    scenario.line_frames = parse_line_frames(std::getenv(line_frames_variable));
    scenario.injected_line_faults = parse_line_faults(std::getenv(line_faults_variable));
    return scenario;
}

}  // namespace virtual_interface
