// The checkers of the runs on QEMU's emulated FTDI chip: what the chip was told and sent (its USB
// capture, its trace and its output file) against what the tool printed on the guest's console,
// the standard error it wrote, and the exit status it ended with. With "traced", standard error
// holds the driver library's trace, whose lines are checked as well. Unbound, the chip had no
// tty: the tool must have found nothing, and the library said why.
#include "guest_check.h"
#include "guest_runs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace guest_check {
namespace {

constexpr std::size_t frame_size = 513;
constexpr std::uint32_t dmx512_rate = 250000;
constexpr std::uint16_t eight_none_two = 8 | 0 << 8 | 2 << 11;  // FTDI set-data: data bits, parity, stop bits
constexpr std::uint16_t break_bit = 1 << 14;
constexpr const char *expected_description = "QEMU USB SERIAL";

// FTDI vendor requests (bmRequestType 0x40).
constexpr std::uint8_t modem_control = 1, set_flow_control = 2, set_baud_rate = 3, set_data = 4;

template <typename T>
T little_endian(const std::string &bytes, std::size_t at) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(static_cast<T>(static_cast<unsigned char>(bytes[at + i])) << (8 * i));
    return value;
}

struct Event {
    bool control = false;
    std::uint8_t request = 0;
    std::uint16_t value = 0, index = 0;
    std::string data;  // bulk OUT payload
};

// The transfers the host submitted to the chip, in order, from a usbmon capture (LINKTYPE 220:
// a 64-byte usbmon header before each payload).
std::vector<Event> read_capture(const std::string &path) {
    const std::string file = read_file(path);
    std::vector<Event> events;
    if (file.size() < 24 || little_endian<std::uint32_t>(file, 0) != 0xa1b2c3d4u ||
        little_endian<std::uint32_t>(file, 20) != 220) {
        problem(path + " is not a usbmon capture");
        return events;
    }
    for (std::size_t at = 24; at + 16 <= file.size();) {
        const std::uint32_t captured = little_endian<std::uint32_t>(file, at + 8);
        const std::size_t packet = at + 16;
        at = packet + captured;
        if (at > file.size() || captured < 64) {
            problem(path + " ends in the middle of a packet");
            break;
        }
        const char type = file[packet + 8];
        const std::uint8_t transfer = static_cast<std::uint8_t>(file[packet + 9]);
        const std::uint8_t endpoint = static_cast<std::uint8_t>(file[packet + 10]);
        const bool has_setup = file[packet + 14] == 0;
        const std::uint32_t length = little_endian<std::uint32_t>(file, packet + 32);
        if (type != 'S' || (endpoint & 0x80)) continue;  // submissions of OUT transfers only
        Event event;
        if (transfer == 2 && has_setup) {
            if (static_cast<std::uint8_t>(file[packet + 40]) != 0x40) continue;  // vendor requests
            event.control = true;
            event.request = static_cast<std::uint8_t>(file[packet + 41]);
            event.value = little_endian<std::uint16_t>(file, packet + 42);
            event.index = little_endian<std::uint16_t>(file, packet + 44);
        } else if (transfer == 3) {
            if (64 + length > captured) {
                problem("a bulk transfer was not captured whole");
                continue;
            }
            event.data = file.substr(packet + 64, length);
        } else {
            continue;
        }
        events.push_back(std::move(event));
    }
    return events;
}

// The bit rate a set-baud request makes, as the emulated chip computes it.
std::uint32_t baud_of(std::uint16_t value, std::uint16_t index) {
    static const int subdivisors8[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    int subdivisor8 = subdivisors8[((value & 0xc000) >> 14) | ((index & 1) << 2)];
    int divisor = value & 0x3fff;
    if (divisor == 1 && subdivisor8 == 0) subdivisor8 = 4;
    if (divisor == 0 && subdivisor8 == 0) divisor = 1;
    return static_cast<std::uint32_t>(24000000 / (8 * divisor + subdivisor8));
}

// What the line did: the bytes after each break, and the line's state at each break.
struct Line {
    std::vector<std::string> segments;  // the bytes sent after each break
    std::size_t bytes_before_first_break = 0, bytes_during_breaks = 0;
    bool ends_in_break = false;
    unsigned breaks_with_rts_raised = 0, breaks_with_wrong_format = 0;
    std::vector<std::uint16_t> modem_requests_during_frames, modem_requests_after_frames;
    bool dtr_dropped = false;
    std::optional<std::uint32_t> rate_at_first_break;
    std::optional<std::uint16_t> format_at_first_break, flow_at_first_break;
    bool rts_cleared_before_first_break = false;
};

Line follow_line(const std::vector<Event> &events) {
    Line line;
    std::size_t last_data = 0;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (!events[i].control) last_data = i;
    std::optional<std::uint32_t> rate;
    std::optional<std::uint16_t> format, flow;
    int rts = -1;
    bool in_break = false, started = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event &event = events[i];
        if (!event.control) {
            if (in_break)
                line.bytes_during_breaks += event.data.size();
            else if (!started)
                line.bytes_before_first_break += event.data.size();
            else
                line.segments.back() += event.data;
            continue;
        }
        switch (event.request) {
        case modem_control:
            if ((event.value & 0x100) && !(event.value & 1)) line.dtr_dropped = true;
            if (event.value & 0x200) rts = (event.value >> 1) & 1;
            if (started && i < last_data) line.modem_requests_during_frames.push_back(event.value);
            if (started && i > last_data) line.modem_requests_after_frames.push_back(event.value);
            break;
        case set_baud_rate: rate = baud_of(event.value, event.index); break;
        case set_flow_control: flow = static_cast<std::uint16_t>(event.index >> 8); break;
        case set_data: {
            const bool on = event.value & break_bit;
            const std::uint16_t this_format = event.value & static_cast<std::uint16_t>(~break_bit);
            if (on && !in_break) {
                if (!started) {
                    line.rate_at_first_break = rate;
                    line.format_at_first_break = this_format;
                    line.flow_at_first_break = flow;
                    line.rts_cleared_before_first_break = rts == 0;
                }
                started = true;
                line.segments.emplace_back();
                if (rts != 0) ++line.breaks_with_rts_raised;
                if (this_format != eight_none_two || rate != dmx512_rate || flow != 0) ++line.breaks_with_wrong_format;
            }
            if (!on && started && this_format != eight_none_two) ++line.breaks_with_wrong_format;
            in_break = on;
            if (!started) format = this_format;
            break;
        }
        default: break;
        }
    }
    line.ends_in_break = in_break;
    return line;
}

// The last value a trace event of the chip's reported, as the text after its marker.
std::optional<std::string> last_traced(const std::string &trace, const std::string &marker) {
    std::optional<std::string> last;
    for (const std::string &text : lines_of(trace)) {
        std::size_t at = text.find(marker);
        if (at != std::string::npos) last = text.substr(at + marker.size());
    }
    return last;
}

struct Guest {
    std::string output, errors;
    std::optional<int> status;
};

// The bytes the guest printed in hex between NAME-BEGIN and NAME-END; nothing when it did not.
std::optional<std::string> hex_section(const std::string &console, const std::string &name) {
    const std::string begin_marker = name + "-BEGIN";
    std::size_t begin = console.find(begin_marker), end = console.find(name + "-END");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return std::nullopt;
    std::istringstream hex(console.substr(begin + begin_marker.size(), end - begin - begin_marker.size()));
    std::string bytes;
    for (std::string byte; hex >> byte;) bytes += static_cast<char>(std::stoi(byte, nullptr, 16));
    return bytes;
}

// The guest prints dmxtest's output and standard error in hex between markers, then its exit status.
Guest read_console(const std::string &console) {
    Guest guest;
    if (console.find("DMXTEST-GUEST-ERROR") != std::string::npos)
        problem("the guest failed: " + console.substr(console.find("DMXTEST-GUEST-ERROR")));
    auto output = hex_section(console, "DMXTEST-OUTPUT");
    auto errors = hex_section(console, "DMXTEST-ERRORS");
    if (!output || !errors) {
        problem("the guest printed no output of dmxtest");
        return guest;
    }
    guest.output = *output;
    guest.errors = *errors;
    std::size_t status = console.find("DMXTEST-STATUS ", console.find("DMXTEST-ERRORS-END"));
    if (status != std::string::npos)
        guest.status = std::atoi(console.c_str() + status + 15);
    else
        problem("the guest printed no exit status");
    return guest;
}

bool starts_with(const std::string &text, const std::string &start) {
    return text.compare(0, start.size(), start) == 0;
}

// The driver library's trace of a run: each tty of the guest's tty class looked at, the chip's
// taken; what it found; the open; for a run that failed, the one operation that did; and last the
// figures of the run, as the interface is closed.
void check_trace(const std::string &errors, const std::string &failure) {
    const std::string prefix = "libftd2xx: ";
    const std::string taken = prefix + "ttyUSB0: taken: \"" + expected_description + "\", USB 0403:6001, serial ";
    const std::string found = prefix + "found 1 interface: ttyUSB0";
    const std::string opened = prefix + "open \"" + expected_description + "\": opened /dev/ttyUSB0 (ttyUSB0)";
    std::string failed;  // "SetCommBreak failed!\n": "libftd2xx: FT_W32_SetCommBreak on ttyUSB0 failed: "
    if (!failure.empty()) failed = prefix + "FT_W32_" + failure.substr(0, failure.find(' ')) + " on ttyUSB0 failed: ";
    const std::vector<std::string> lines = lines_of(errors);
    unsigned skipped = 0, taken_lines = 0;
    std::size_t at = 0;
    for (; at < lines.size() && !starts_with(lines[at], found); ++at) {
        if (starts_with(lines[at], taken) && lines[at].find(", node /dev/ttyUSB0") != std::string::npos)
            ++taken_lines;
        else if (starts_with(lines[at], prefix) && lines[at].find(": skipped: ") != std::string::npos)
            ++skipped;
        else
            problem("the trace's listing has the line \"" + lines[at] + "\"");
    }
    if (taken_lines != 1)
        problem("the trace's listing took ttyUSB0 " + std::to_string(taken_lines) + " times, not once");
    if (skipped == 0) problem("the trace's listing skipped none of the guest's other ttys");
    // The interface is closed as the process ends, with the figures of the run.
    const std::string closed = prefix + "ttyUSB0: closed after ";
    std::vector<std::string> rest(lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines.size())), lines.end());
    const bool rest_fits = rest.size() == (failed.empty() ? 3u : 4u) && rest[0] == found && rest[1] == opened &&
                           (failed.empty() || (starts_with(rest[2], failed) && rest[2].size() > failed.size())) &&
                           starts_with(rest.back(), closed);
    if (!rest_fits) {
        std::string shown;
        for (const std::string &line : rest) shown += "\n  " + line;
        problem("after the listing the trace is not \"" + found + "\", \"" + opened + "\"" +
                (failed.empty() ? "" : ", \"" + failed + "...\"") + " and \"" + closed + "...\":" + shown);
    }
}

const std::string hint = "libftd2xx: 1 FTDI USB device has no serial port of ftdi_sio; DMXTEST_LINUX_TRACE=1 says why";
// The chip's USB interface was unbound from ftdi_sio: no interface, status 0, nothing on the line; the
// hint on standard error, and with the trace, the chip named with "no driver".
int check_unbound(const Run &run) {
    const Guest guest = read_console(read_file(run.folder + "/console.log"));
    const std::string expected_output = "Number of devices: 0\nNo devices!\n";
    if (guest.output != expected_output)
        problem("the output is \"" + visible(guest.output) + "\", not \"" + visible(expected_output) + "\"");
    if (guest.status != 0)
        problem("exit status " + (guest.status ? std::to_string(*guest.status) : std::string("none")) + ", not 0");
    if (!read_file(run.folder + "/line.bin").empty()) problem("bytes reached the chip's line");
    const std::vector<std::string> lines = lines_of(guest.errors);
    if (!run.with("traced")) {
        if (lines != std::vector<std::string>{hint})
            problem("standard error is \"" + visible(guest.errors) + "\", not the hint alone");
    } else {
        const std::string named =
            std::string("libftd2xx: USB 1-1: 0403:6001 \"") + expected_description + "\", serial ";
        const std::string unbound = ", no tty of ftdi_sio on interface 00: no driver is bound to it";
        unsigned chip_lines = 0;
        for (const std::string &line : lines) {
            if (!starts_with(line, "libftd2xx: ")) problem("a line on standard error that is not the trace's: " + line);
            if (line.find(": taken: ") != std::string::npos) problem("the trace took a tty: " + line);
            if (starts_with(line, named) && line.size() > named.size() + unbound.size() &&
                line.compare(line.size() - unbound.size(), unbound.size(), unbound) == 0)
                ++chip_lines;
        }
        if (chip_lines != 1)
            problem("the trace names the chip with \"no driver\" " + std::to_string(chip_lines) + " times, not once");
        if (lines.size() < 2 ||
            lines[lines.size() - 2] != "libftd2xx: found no interface: no tty is bound to ftdi_sio" ||
            lines.back() != hint)
            problem("the trace does not end with \"found no interface\" and the hint");
    }
    return verdict(
        "unbound: dmxtest printed \"Number of devices: 0\", \"No devices!\"; status 0; nothing reached the chip's line; standard error:\n" +
        guest.errors);
}

struct Printed {
    unsigned frames = 0;  // progress messages: frames begun
    std::string failure;  // the one failure of the transmit loop after them, if any
    int status = -1;
};

// What the tool printed on the guest's console: the device list, the value and at least FRAMES
// progress messages; then, unplugged, one failure of the transmit loop and status 255, else
// nothing and status 0; standard error empty, or traced, the trace.
Printed judge_tool_output(const Run &run, bool unplugged) {
    const Guest guest = read_console(read_file(run.folder + "/console.log"));
    Printed printed;
    printed.status = guest.status.value_or(-1);
    std::string rest;
    if (std::optional<std::size_t> at = after_set_up(guest.output, expected_description, run.value)) {
        printed.frames = progress_messages(guest.output, *at);
        rest = guest.output.substr(*at);
    }
    judge_frames_begun(printed.frames, run.frames);
    printed.failure = judge_after_progress(rest, unplugged, guest.status);
    if (run.with("traced"))
        check_trace(guest.errors, printed.failure);
    else if (!guest.errors.empty())
        problem("dmxtest wrote to standard error: \"" + visible(guest.errors) + "\"");
    return printed;
}

// What the chip was told and sent, as its capture, its output file and its trace show: the line
// set to 250000 baud 8N2 without flow control and RTS cleared before the first frame, no bytes
// outside frames, and the frames whole; the frames whole returned.
std::size_t judge_line(const Run &run, const Line &line, const std::string &frame, bool unplugged) {
    const std::size_t breaks = line.segments.size();
    std::size_t complete = 0;
    for (std::size_t i = 0; i < breaks; ++i) {
        const std::string &bytes = line.segments[i];
        const bool last = i + 1 == breaks;
        if (bytes == frame) {
            ++complete;
        } else if (!(unplugged && last && bytes.size() < frame_size && frame.compare(0, bytes.size(), bytes) == 0)) {
            problem("after break " + std::to_string(i) + " the chip sent " + std::to_string(bytes.size()) +
                    " bytes that are not the frame (start code 0, 512 slots of " + std::to_string(run.value) + ")");
        }
    }
    if (line.bytes_before_first_break)
        problem(std::to_string(line.bytes_before_first_break) + " bytes sent before the first break");
    if (line.bytes_during_breaks) problem(std::to_string(line.bytes_during_breaks) + " bytes sent during a break");
    if (!line.rts_cleared_before_first_break) problem("RTS was not cleared before the first frame");
    if (line.breaks_with_rts_raised) problem(std::to_string(line.breaks_with_rts_raised) + " breaks with RTS raised");
    if (line.breaks_with_wrong_format)
        problem(std::to_string(line.breaks_with_wrong_format) +
                " breaks with a line other than 250000 baud 8N2 without flow control");
    if (!line.modem_requests_during_frames.empty()) problem("the modem lines changed while frames were sent");
    if (line.dtr_dropped) problem("DTR was dropped");
    if (line.rate_at_first_break != dmx512_rate) problem("the bit rate at the first frame was not 250000");
    if (line.format_at_first_break != eight_none_two)
        problem("the line at the first frame was not 8 data bits, no parity, 2 stop bits");
    if (line.flow_at_first_break != 0) problem("flow control was on at the first frame");

    // The chip's own output has every byte the capture shows, nothing more.
    std::string sent;
    for (const std::string &bytes : line.segments) sent += bytes;
    if (read_file(run.folder + "/line.bin") != sent)
        problem("the chip's output differs from the bytes captured on its USB bus");

    // The chip's own decoding of what it was told, last values.
    const std::string trace = read_file(run.folder + "/trace.log");
    if (last_traced(trace, "baud rate ") != "250000") problem("the chip's trace does not end on 250000 baud");
    if (last_traced(trace, "parity ") != "N, data bits 8, stop bits 2") problem("the chip's trace does not end on 8N2");
    if (last_traced(trace, "flow control ") != "0") problem("the chip's trace does not end with flow control off");
    return complete;
}

std::string frame_of(unsigned value) {
    std::string frame(frame_size, static_cast<char>(value));
    frame[0] = 0;
    return frame;
}

void print_line(const Run &run, std::size_t breaks, std::size_t complete, const std::string &end_of_line) {
    std::printf(
        "%s: the chip got 250000 baud, 8 data bits, no parity, 2 stop bits, no flow control; %zu breaks, no data during any, %zu whole frames of 513 bytes (start code 0, 512 slots of %u) and nothing else; RTS cleared before the first frame%s.\n",
        run.mode.c_str(), breaks, complete, run.value, end_of_line.c_str());
}

// A key stopped the run: every frame begun reached the chip whole, and RTS was raised after the last.
int check_key(const Run &run) {
    const Printed printed = judge_tool_output(run, false);
    const Line line = follow_line(read_capture(run.folder + "/usb.pcap"));
    const std::size_t complete = judge_line(run, line, frame_of(run.value), false);
    const std::size_t breaks = line.segments.size();
    if (breaks != printed.frames || complete != printed.frames)
        problem(std::to_string(printed.frames) + " frames reported, " + std::to_string(breaks) + " breaks and " +
                std::to_string(complete) + " whole frames on the chip");
    if (line.modem_requests_after_frames != std::vector<std::uint16_t>{0x0202})
        problem("after the last frame the modem lines were not set to RTS raised, and only that");
    if (!none_found()) return 1;
    std::printf("key: dmxtest printed the device list, the value %u and %u progress messages (#0 to #%u); status %d.\n",
                run.value, printed.frames, printed.frames ? printed.frames - 1 : 0, printed.status);
    print_line(run, breaks, complete, " and set after the last");
    return 0;
}

// The chip was pulled out: the frames before the one that failed were written; what of them
// reached the chip depends on where the removal met them. The capture shows the requests the
// host submitted, not those the chip answered: as the chip goes away, a break request can be
// submitted and fail, or fail before it is submitted, and a failed break request may pass as
// done: 5.10's ftdi_sio answers no break request with its failure (its break_ctl returns nothing),
// so that a frame whose break-on and break-off never reached the chip fails only at its write.
int check_unplug(const Run &run) {
    const Printed printed = judge_tool_output(run, true);
    const Line line = follow_line(read_capture(run.folder + "/usb.pcap"));
    const std::string frame = frame_of(run.value);
    const std::size_t complete = judge_line(run, line, frame, true);
    const std::size_t breaks = line.segments.size();
    const std::string &failure = printed.failure;
    const bool breaks_fit = breaks == printed.frames || breaks + 1 == printed.frames;
    if (!breaks_fit)
        problem(std::to_string(breaks) + " breaks reached the chip for " + std::to_string(printed.frames) +
                " frames begun and \"" + visible(failure) + "\"");
    if (complete + 2 < printed.frames)
        problem("only " + std::to_string(complete) + " whole frames reached the chip of the " +
                std::to_string(printed.frames - 1) + " the tool wrote");
    if (!line.modem_requests_after_frames.empty())
        problem("the modem lines changed after the last frame of a failed run");
    if (!none_found()) return 1;
    std::printf(
        "unplug: dmxtest printed the device list, the value %u and %u progress messages (#0 to #%u), then \"%s\"; status %d.\n",
        run.value, printed.frames, printed.frames ? printed.frames - 1 : 0,
        failure.substr(0, failure.size() - 1).c_str(), printed.status);
    const std::size_t partial =
        line.segments.empty() || line.segments.back() == frame ? 0 : line.segments.back().size();
    print_line(run, breaks, complete,
               ", never set again; the chip went away " +
                   (line.ends_in_break ? std::string("during a break")
                    : partial          ? "after " + std::to_string(partial) + " bytes of a frame"
                                       : std::string("between frames")));
    return 0;
}

}  // namespace

const std::vector<RunMode> &usb_serial_modes() {
    static const std::vector<RunMode> modes = {{"key", check_key},
                                               {"unplug", check_unplug},
                                               {"unbound", check_unbound}};
    return modes;
}

}  // namespace guest_check
