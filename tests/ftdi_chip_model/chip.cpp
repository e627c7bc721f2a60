#include "tests/ftdi_chip_model/chip.h"

#include <algorithm>
#include <cmath>

namespace ftdi_chip_model {
namespace {

// The vendor requests (bmRequestType 0x40 out, 0xc0 in).
constexpr std::uint8_t request_reset = 0, request_modem_control = 1, request_flow_control = 2, request_baud_rate = 3,
                       request_data = 4, request_modem_status = 5, request_set_latency = 9, request_get_latency = 0x0a,
                       request_read_eeprom = 0x90;

constexpr std::uint16_t break_bit = 1 << 14;

// Line status bits of the second status byte.
constexpr std::uint8_t holding_register_empty = 0x20, transmitter_empty = 0x40;
// The first status byte: its low nibble reads 1; of the modem inputs only CTS may be on (DSR, RI
// and DCD are not).
constexpr std::uint8_t modem_status_idle = 0x01, clear_to_send = 0x10;

// The flow-control request's high index byte: bit 0 asks for RTS/CTS.
constexpr std::uint8_t rts_cts_flow = 0x01;

// The chip's own EEPROM words are not modelled: ftdi_sio reads the CBUS configuration from it,
// and words of 0 configure no pin as GPIO.
constexpr std::uint16_t eeprom_word = 0;

const std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();

}  // namespace

LineTime model_now() { return std::chrono::duration_cast<LineTime>(std::chrono::steady_clock::now() - epoch); }

std::chrono::steady_clock::time_point model_moment(LineTime time) { return epoch + time; }

Chip::Chip(const ChipType &type, bool cts_on, std::vector<std::unique_ptr<virtual_interface::LineWatcher>> watchers)
    : type_(type), cts_on_(cts_on), watchers_(std::move(watchers)) {
    current_.format = byte_format();
    frames_.reserve(4096);
}

Chip::~Chip() = default;

std::optional<std::vector<std::uint8_t>> Chip::control(const ControlRequest &request, LineTime now) {
    std::lock_guard<std::mutex> held(lock_);
    forget_started(now);
    switch (request.request) {
    case request_reset:
        ++facts_.resets;
        if (request.value != 1) purge_transmit(now);  // 0 resets both ways, 2 purges transmit, 1 receive only
        return std::vector<std::uint8_t>{};
    case request_modem_control:
        ++facts_.modem_controls;
        set_modem_control(request.value);
        return std::vector<std::uint8_t>{};
    case request_flow_control:
        ++facts_.flow_controls;
        set_flow_control(static_cast<std::uint8_t>(request.index >> 8), now);
        return std::vector<std::uint8_t>{};
    case request_baud_rate:
        ++facts_.baud_rates;
        bit_rate_ = bit_rate_of_divisor(type_, request.value, request.index);
        return std::vector<std::uint8_t>{};
    case request_data:
        ++facts_.data_formats;
        set_data_format(request.value, now);
        return std::vector<std::uint8_t>{};
    case request_modem_status: {
        ++facts_.modem_status_reads;
        ++status_reads_since_data_;
        const auto status = modem_status(now);
        return std::vector<std::uint8_t>(status.begin(), status.end());
    }
    case request_set_latency:
        ++facts_.latency_sets;
        latency_ms_ = request.value & 0xff;
        facts_.latency_values.push_back(latency_ms_);
        return std::vector<std::uint8_t>{};
    case request_get_latency:
        ++facts_.latency_reads;
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(latency_ms_)};
    case request_read_eeprom:
        ++facts_.eeprom_reads;
        return std::vector<std::uint8_t>{eeprom_word & 0xff, eeprom_word >> 8};
    default:
        ++facts_.other_requests;
        if (request.request_type & 0x80) return std::nullopt;
        return std::vector<std::uint8_t>{};
    }
}

void Chip::set_modem_control(std::uint16_t value) {
    if (value & 0x100) dtr_ = value & 1;
    if (value & 0x200) rts_ = value & 2;
    if (breaks_ > 0) facts_.modem_changes_while_sending.push_back({rts_, dtr_, breaks_, bytes_since_break_});
}

void Chip::set_data_format(std::uint16_t value, LineTime now) {
    const bool break_on = value & break_bit;
    data_format_ = value & static_cast<std::uint16_t>(~break_bit);
    if (break_on && !in_break_) begin_break(now);
    if (!break_on && in_break_) end_break(now);
}

// Data bits in bits 0-7, parity in 8-10 and stop bits in 11-13 use the codes of the DCB.
virtual_interface::ByteFormat Chip::byte_format() const {
    FTDCB settings{};
    settings.BaudRate = static_cast<DWORD>(std::lround(bit_rate_));
    settings.ByteSize = static_cast<BYTE>(data_format_ & 0xff);
    settings.Parity = static_cast<BYTE>((data_format_ >> 8) & 7);
    settings.StopBits = static_cast<BYTE>((data_format_ >> 11) & 7);
    return virtual_interface::byte_format_of(settings);
}

// The line goes low at once; the bytes still leaving are cut, and those waiting in the buffer
// leave under the break, as the UART goes on sending behind the forced-low pin.
void Chip::begin_break(LineTime now) {
    if (!drain_counted_) facts_.modem_status_reads_per_drain.push_back(status_reads_since_data_);
    drain_counted_ = true;
    if (breaks_ == 0) {
        facts_.rate_at_first_break = bit_rate_;
        facts_.format_at_first_break = data_format_;
        facts_.flow_at_first_break = flow_;
        facts_.rts_at_first_break = rts_;
        facts_.dtr_at_first_break = dtr_;
    }
    // By each byte's own end: the bit rate may have changed between the bytes of a frame.
    const std::size_t still_leaving = waiting_.size() + (leaving_end_ > now ? 1 : 0);
    facts_.bytes_cut += still_leaving;
    facts_.frames_cut += still_leaving > 0;
    close_frame(now, true);
    in_break_ = true;
    ++breaks_;
    if (still_leaving > 0) facts_.break_faults.push_back({breaks_, still_leaving, 0});
    bytes_since_break_ = 0;
    current_.number = breaks_;
    current_.break_begin = now;
    if (progress_reached()) progressed_.notify_all();
}

void Chip::end_break(LineTime now) {
    in_break_ = false;
    current_.break_end = now;
    const auto under = first_starting_after(now - LineTime(1)) - current_.bytes.begin();
    facts_.bytes_under_break += static_cast<std::size_t>(under);
    facts_.frames_with_bytes_under_break += under > 0;
    if (under == 0) return;
    auto &faults = facts_.break_faults;
    if (faults.empty() || faults.back().break_number != breaks_) faults.push_back({breaks_, 0, 0});
    faults.back().under = static_cast<std::size_t>(under);
}

// The bytes waiting are dropped; the one leaving finishes.
void Chip::purge_transmit(LineTime now) {
    unschedule_waiting(now);
    held_.clear();
    room_changed_.notify_all();
}

bool Chip::held_by_cts() const { return !cts_on_ && (flow_ & rts_cts_flow); }

void Chip::set_flow_control(std::uint8_t flow, LineTime now) {
    const bool was_held = held_by_cts();
    flow_ = flow;
    hold_changed(was_held, now);
}

void Chip::set_cts(bool on, LineTime now) {
    std::lock_guard<std::mutex> held(lock_);
    forget_started(now);
    const bool was_held = held_by_cts();
    if (cts_on_ && !on) cts_low_since_ = now;
    if (!cts_on_ && on) facts_.cts_low += now - cts_low_since_;
    cts_on_ = on;
    hold_changed(was_held, now);
}

// The UART checks CTS before each byte: once flow control waits for it, the bytes not yet begun
// stay in the buffer, and they leave from the moment it no longer does.
void Chip::hold_changed(bool was_held, LineTime now) {
    if (!was_held && held_by_cts()) {
        held_ = unschedule_waiting(now);
        holding_since_ = now;
    }
    if (was_held && !held_by_cts()) {
        facts_.cts_holding += now - holding_since_;
        const std::vector<unsigned char> held = std::move(held_);
        held_.clear();
        schedule(held.data(), held.size(), now);
        room_changed_.notify_all();
    }
}

// Takes the bytes not yet begun off the line's timeline and returns them; the one leaving finishes.
std::vector<unsigned char> Chip::unschedule_waiting(LineTime now) {
    const std::size_t count = std::min(waiting_.size(), current_.bytes.size());
    std::vector<unsigned char> values;
    for (auto byte = current_.bytes.end() - static_cast<std::ptrdiff_t>(count); byte != current_.bytes.end(); ++byte)
        values.push_back(byte->value);
    waiting_.clear();
    current_.bytes.resize(current_.bytes.size() - count);
    if (wire_free_ > now) wire_free_ = std::max(now, leaving_end_);
    return values;
}

void Chip::forget_started(LineTime now) {
    for (; !waiting_.empty() && waiting_.front().start <= now; waiting_.pop_front())
        leaving_end_ = waiting_.front().end;
}

// The reader waits for the moment the UART will have made room, or, while CTS holds the bytes,
// for a change.
void Chip::wait_for_room() {
    std::unique_lock<std::mutex> held(lock_);
    std::optional<LineTime> awaited;
    for (LineTime now = model_now();; now = model_now()) {
        forget_started(now);
        const LineTime room = room_at(now);
        if (room <= now) {
            if (awaited) facts_.reader_lateness.push_back(now - *awaited);
            return;
        }
        awaited.reset();
        if (room == LineTime::max())
            room_changed_.wait(held);
        else if (room_changed_.wait_until(held, model_moment(room)) == std::cv_status::timeout)
            awaited = room;
    }
}

// The earliest moment the transmit buffer has room for a whole packet.
LineTime Chip::room_at(LineTime now) const {
    const std::size_t free = type_.transmit_buffer - waiting_.size() - held_.size();
    if (free >= type_.packet_size) return now;
    if (held_by_cts()) return LineTime::max();
    return waiting_[type_.packet_size - free - 1].start;
}

void Chip::take(const std::uint8_t *bytes, std::size_t count, LineTime now) {
    std::lock_guard<std::mutex> held(lock_);
    forget_started(now);
    if (held_by_cts())
        held_.insert(held_.end(), bytes, bytes + count);
    else
        schedule(bytes, count, now);
    bytes_since_break_ += count;
    status_reads_since_data_ = 0;
    drain_counted_ = false;
    if (progress_reached()) progressed_.notify_all();
}

// Each byte leaves after the one before it, or at once when the line is free.
void Chip::schedule(const unsigned char *bytes, std::size_t count, LineTime now) {
    current_.format = byte_format();
    LineTime start = std::max(now, wire_free_);
    for (std::size_t i = 0; i < count; ++i, start += current_.format.byte_time) {
        current_.bytes.push_back({start, bytes[i]});
        const LineTime end = start + current_.format.byte_time;
        if (start > now)
            waiting_.push_back({start, end});
        else
            leaving_end_ = end;
    }
    wire_free_ = start;
}

std::array<std::uint8_t, 2> Chip::modem_status(LineTime now) {
    const bool empty = waiting_.empty() && held_.empty();
    std::uint8_t line = 0;
    if (empty) line |= holding_register_empty;
    if (empty && wire_free_ <= now) line |= transmitter_empty;
    return {static_cast<std::uint8_t>(modem_status_idle | (cts_on_ ? clear_to_send : 0)), line};
}

std::array<std::uint8_t, 2> Chip::status_packet(LineTime now) {
    std::lock_guard<std::mutex> held(lock_);
    forget_started(now);
    return modem_status(now);
}

LineTime Chip::latency_period() {
    std::lock_guard<std::mutex> held(lock_);
    return std::chrono::milliseconds(std::max(latency_ms_, 1u));
}

unsigned Chip::breaks() {
    std::lock_guard<std::mutex> held(lock_);
    return breaks_;
}

void Chip::wait_for_progress(unsigned breaks, std::size_t bytes) {
    std::unique_lock<std::mutex> held(lock_);
    awaited_progress_.emplace(breaks, bytes);
    progressed_.wait(held, [this] { return progress_reached(); });
    awaited_progress_.reset();
}

bool Chip::progress_reached() const {
    return awaited_progress_ && breaks_ >= awaited_progress_->first && bytes_since_break_ >= awaited_progress_->second;
}

// Bytes that had not begun when the frame ended belong to the next one: under its break.
// The bytes go by their starts, which never go back: the break's work is a search, not a pass over
// the frame.
std::vector<virtual_interface::ByteOnLine>::iterator Chip::first_starting_after(LineTime moment) {
    return std::partition_point(current_.bytes.begin(), current_.bytes.end(),
                                [&](const auto &byte) { return byte.start <= moment; });
}

void Chip::close_frame(LineTime end, bool by_break) {
    virtual_interface::LineFrame next{};
    next.format = current_.format;
    auto first_later = first_starting_after(end - LineTime(1));
    next.bytes.assign(first_later, current_.bytes.end());
    current_.bytes.erase(first_later, current_.bytes.end());
    current_.end = end;
    current_.ended_by_break = by_break;
    current_.cut = by_break && wire_free_ > end;
    if (current_.number != 0 || !current_.bytes.empty()) frames_.push_back(std::move(current_));
    current_ = std::move(next);
}

ChipFacts Chip::finish(LineTime end, bool drain) {
    std::lock_guard<std::mutex> held(lock_);
    if (drain) end = std::max(end, wire_free_);
    if (!finished_) {
        finished_ = true;
        if (in_break_) {
            current_.break_still_on = true;
            end_break(end);
        }
        close_frame(end, false);
        if (!cts_on_) facts_.cts_low += end - cts_low_since_;
        if (held_by_cts()) facts_.cts_holding += end - holding_since_;
        facts_.bytes_held = held_.size();
        for (const auto &frame : frames_)
            for (auto &watcher : watchers_) watcher->frame(frame);
        for (auto &watcher : watchers_) watcher->run_ended(end);
    }
    return facts_;
}

}  // namespace ftdi_chip_model
