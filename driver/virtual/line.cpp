#include "driver/virtual/line.h"

#include <algorithm>
#include <bit>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace virtual_interface {
namespace {

// An unpaced line has been idle a moment when the first call comes, so that a receiver sees the
// first break begin.
constexpr LineTime unpaced_start = std::chrono::milliseconds(1);

// For a steady clock, std::this_thread::sleep_until makes one sleep of the time left and trusts
// it, and on Windows a sleep of less than a millisecond may end at once: this one sleeps again
// until the moment has come. Out of line, so that an unpaced line's wait stays a comparison.
[[gnu::noinline]] void sleep_until(std::chrono::steady_clock::time_point moment) {
    while (std::chrono::steady_clock::now() < moment) std::this_thread::sleep_until(moment);
}

// Start bit, data bits, parity bit and stop bits, in half bits so that 1.5 stop bits count exactly.
unsigned half_bits_per_byte(const FTDCB &settings) {
    unsigned stop = settings.StopBits == TWOSTOPBITS ? 4 : settings.StopBits == ONE5STOPBITS ? 3 : 2;
    unsigned parity = settings.Parity == NOPARITY ? 0 : 2;
    return 2 + 2u * settings.ByteSize + parity + stop;
}

// A real interface times its break with its own clock; a sleeping thread's default timer slack
// (50 us on Linux) would add itself to every hold and to the mark after each break.
void sleep_precisely() {
#if defined(__linux__)
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

}  // namespace

ByteFormat byte_format_of(const FTDCB &settings) {
    ByteFormat format;
    format.bit_time = LineTime(1'000'000'000ull / settings.BaudRate);
    format.byte_time = LineTime(500'000'000ull * half_bits_per_byte(settings) / settings.BaudRate);
    format.data_bits = settings.ByteSize;
    format.parity = settings.Parity;
    return format;
}

int parity_level(const ByteFormat &format, unsigned char value) {
    const unsigned data = format.data_bits < 8 ? value & ((1u << format.data_bits) - 1) : value;
    const bool odd_ones = std::popcount(data) % 2 == 1;
    switch (format.parity) {
    case ODDPARITY: return odd_ones ? 0 : 1;
    case EVENPARITY: return odd_ones ? 1 : 0;
    case MARKPARITY: return 1;
    case SPACEPARITY: return 0;
    default: return -1;
    }
}

Line::Line(const FTDCB &settings, bool paced, InjectedLineFaults injected_faults,
           std::vector<std::unique_ptr<LineWatcher>> watchers)
    : paced_(paced),
      injected_faults_(std::move(injected_faults)),
      watchers_(std::move(watchers)),
      epoch_(std::chrono::steady_clock::now()),
      model_now_(unpaced_start) {
    set_format(settings);
    if (paced_) sleep_precisely();
}

// The run is over: what is still on the line goes to the watchers as it will have left.
Line::~Line() {
    if (watchers_.empty()) return;
    const LineTime end = std::max(now(), transmit_end_);
    current_.break_still_on = in_break_;
    if (in_break_) current_.break_end = end;
    close_frame(end, false);
    hand_over_closed_frame();
    for (auto &watcher : watchers_) watcher->run_ended(end);
}

void Line::set_format(const FTDCB &settings) {
    if (settings.BaudRate == 0) return;
    format_ = byte_format_of(settings);
}

LineTime Line::now() const {
    if (!paced_) return model_now_;
    return std::chrono::duration_cast<LineTime>(std::chrono::steady_clock::now() - epoch_);
}

// Paced, an absolute deadline on the steady clock, so that late wake-ups never add up; unpaced,
// the line's own clock simply moves on.
void Line::wait_until(LineTime moment) {
    if (paced_)
        sleep_until(epoch_ + moment);
    else
        model_now_ = std::max(model_now_, moment);
}

void Line::begin_break() {
    if (in_break_) return;
    const FrameNumber frame = breaks_ + 1;
    LineTime start = now();
    if (!injected_faults_.early_breaks.count(frame)) {
        start = std::max(start, transmit_end_);
        wait_until(start);
    }
    breaks_ = frame;
    if (!watchers_.empty()) close_frame(start, true);
    transmit_end_ = std::min(transmit_end_, start);
    in_break_ = true;
    current_.number = frame;
    current_.break_begin = start;
}

void Line::end_break() {
    if (!in_break_) return;
    in_break_ = false;
    const auto hold = injected_faults_.break_holds.find(breaks_);
    const LineTime held_until =
        current_.break_begin + (hold != injected_faults_.break_holds.end() ? hold->second : minimum_break);
    const LineTime end = std::max(now(), held_until);
    current_.break_end = end;
    if (injected_faults_.data_in_break.count(breaks_)) {
        data_allowed_ = now();
        return;
    }
    wait_until(end);
    data_allowed_ = end + minimum_mark_after_break;
}

void Line::send(const unsigned char *bytes, DWORD count) {
    if (count == 0) return;
    LineTime start = std::max(now(), transmit_end_);
    if (!in_break_) start = std::max(start, data_allowed_);
    wait_until(start);
    if (!watchers_.empty()) {
        current_.format = format_;
        for (DWORD i = 0; i < count; ++i) current_.bytes.push_back({start + i * format_.byte_time, bytes[i]});
    }
    transmit_end_ = start + count * format_.byte_time;
    // The watchers' work falls in the time the bytes take to leave.
    hand_over_closed_frame();
    wait_until(transmit_end_ - transmit_buffer_bytes * format_.byte_time);
}

// Frames are handed over one frame late, while a write waits, so that the watchers' work does not
// stretch a break.
void Line::close_frame(LineTime end, bool by_break) {
    hand_over_closed_frame();
    current_.end = end;
    current_.ended_by_break = by_break;
    current_.cut = by_break && transmit_end_ > end;
    while (!current_.bytes.empty() && current_.bytes.back().start >= end) current_.bytes.pop_back();
    std::swap(current_, closed_);
    closed_waiting_ = closed_.number != 0 || !closed_.bytes.empty();
    current_.bytes.clear();
    current_.cut = current_.break_still_on = false;
}

void Line::hand_over_closed_frame() {
    if (!closed_waiting_) return;
    closed_waiting_ = false;
    for (auto &watcher : watchers_) watcher->frame(closed_);
}

}  // namespace virtual_interface
