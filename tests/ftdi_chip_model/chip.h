// An FTDI USB serial chip as the host sees it through its vendor requests and bulk endpoints,
// keeping the time its UART takes: bytes leave one after another at the bit rate and format the
// host set, the transmit buffer takes a packet only when it has room for it, a break holds the
// line low from its request on, and with RTS/CTS flow control the UART starts no byte while CTS
// is off. What the line did goes to the virtual interface's watchers (the receiver's summary and
// the waveform) as LineFrames, as the virtual line hands them over, once the run is over.
#pragma once

#include "driver/virtual/line.h"
#include "tests/ftdi_chip_model/chip_types.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ftdi_chip_model {

using virtual_interface::LineTime;

// The model's clock: the time since the program began, and that time as a moment of the clock.
LineTime model_now();
std::chrono::steady_clock::time_point model_moment(LineTime time);

struct ControlRequest {
    std::uint8_t request_type = 0, request = 0;
    std::uint16_t value = 0, index = 0, length = 0;
};

// What the model counted besides the line itself.
struct ChipFacts {
    unsigned resets = 0, modem_controls = 0, flow_controls = 0, baud_rates = 0, data_formats = 0;
    unsigned modem_status_reads = 0, latency_sets = 0, latency_reads = 0, eeprom_reads = 0, other_requests = 0;
    std::vector<unsigned> latency_values;  // each set, in order
    // The line at the first break, as the chip decoded it.
    std::optional<double> rate_at_first_break;
    std::uint16_t format_at_first_break = 0;
    std::uint8_t flow_at_first_break = 0;
    bool rts_at_first_break = false, dtr_at_first_break = false;
    // Modem-control requests after the first break: the RTS and DTR they left, the breaks begun
    // before each and the bytes taken since the last break.
    struct ModemChange {
        bool rts, dtr;
        unsigned breaks;
        std::size_t bytes_since_break;
    };
    std::vector<ModemChange> modem_changes_while_sending;
    std::size_t bytes_cut = 0, bytes_under_break = 0;
    unsigned frames_cut = 0, frames_with_bytes_under_break = 0;
    // Each break that cut bytes or had bytes leave under it, by its number, with those counts.
    struct BreakFault {
        unsigned break_number;
        std::size_t cut, under;
    };
    std::vector<BreakFault> break_faults;
    // CTS as the chip's pin had it over the run: how long it was low, how long it held the UART
    // (low under RTS/CTS flow control), and the bytes it still held in the buffer at the end.
    LineTime cts_low{}, cts_holding{};
    std::size_t bytes_held = 0;
    // How late the bulk OUT reader woke after each moment the buffer had room: the model's own delay.
    std::vector<LineTime> reader_lateness;
    // Modem-status reads between the last write packet of a frame and its break: the drain's polls.
    std::vector<unsigned> modem_status_reads_per_drain;
};

class Chip {
public:
    // With `cts_on` false the chip's CTS input is off from the start.
    Chip(const ChipType &type, bool cts_on, std::vector<std::unique_ptr<virtual_interface::LineWatcher>> watchers);
    ~Chip();
    Chip(const Chip &) = delete;
    Chip &operator=(const Chip &) = delete;

    const ChipType &type() const { return type_; }

    // A vendor request at the moment given: the data an IN request answers, none to stall it.
    std::optional<std::vector<std::uint8_t>> control(const ControlRequest &request, LineTime now);

    // The chip's CTS input goes on or off.
    void set_cts(bool on, LineTime now);

    // Returns once the transmit buffer has room for a whole packet.
    void wait_for_room();
    void take(const std::uint8_t *bytes, std::size_t count, LineTime now);

    // The packet the chip sends on bulk IN when its latency timer runs out: modem and line status.
    std::array<std::uint8_t, 2> status_packet(LineTime now);
    LineTime latency_period();
    unsigned breaks();
    // Returns once `breaks` breaks have begun and `bytes` bytes have been taken since the last.
    void wait_for_progress(unsigned breaks, std::size_t bytes);

    // The run is over at `end` (or later, once what is still in the buffer has left, if `drain`):
    // the watchers get the last frame and the totals. Returns the facts gathered.
    ChipFacts finish(LineTime end, bool drain);

private:
    std::array<std::uint8_t, 2> modem_status(LineTime now);
    void forget_started(LineTime now);
    void set_data_format(std::uint16_t value, LineTime now);
    void begin_break(LineTime now);
    void end_break(LineTime now);
    void purge_transmit(LineTime now);
    bool held_by_cts() const;
    void set_flow_control(std::uint8_t flow, LineTime now);
    void hold_changed(bool was_held, LineTime now);
    std::vector<unsigned char> unschedule_waiting(LineTime now);
    void schedule(const unsigned char *bytes, std::size_t count, LineTime now);
    void set_modem_control(std::uint16_t value);
    virtual_interface::ByteFormat byte_format() const;
    std::vector<virtual_interface::ByteOnLine>::iterator first_starting_after(LineTime moment);
    void close_frame(LineTime end, bool by_break);
    LineTime room_at(LineTime now) const;
    bool progress_reached() const;

    const ChipType &type_;
    std::mutex lock_;
    ChipFacts facts_;

    double bit_rate_ = 9600;
    std::uint16_t data_format_ = 8;  // 8 data bits, no parity, 1 stop bit
    std::uint8_t flow_ = 0;
    unsigned latency_ms_ = 16;
    bool rts_ = false, dtr_ = false;
    bool cts_on_;
    LineTime cts_low_since_{}, holding_since_{};
    bool in_break_ = false;
    unsigned breaks_ = 0;
    LineTime wire_free_{};  // when the last byte taken has left
    struct Waiting {
        LineTime start, end;
    };
    std::deque<Waiting> waiting_;      // the bytes in the buffer, not yet begun
    LineTime leaving_end_{};           // when the last byte begun has left
    std::vector<unsigned char> held_;  // bytes in the buffer that CTS keeps from starting
    std::size_t bytes_since_break_ = 0;
    unsigned status_reads_since_data_ = 0;
    bool drain_counted_ = true;
    bool finished_ = false;

    std::condition_variable room_changed_;  // the buffer was emptied, or CTS no longer holds it
    std::condition_variable progressed_;
    std::optional<std::pair<unsigned, std::size_t>> awaited_progress_;

    virtual_interface::LineFrame current_{};

    // The watchers decode and write files: they get the frames once the run is over, so that none
    // of that work competes with the host's on the guest's processor.
    std::vector<std::unique_ptr<virtual_interface::LineWatcher>> watchers_;
    std::vector<virtual_interface::LineFrame> frames_;
};

}  // namespace ftdi_chip_model
