// The interface's serial output line, in time: the line settings last written, the break, the mark
// after it and each byte as it leaves, paced on the host's clock or, unpaced, on the line's own.
#pragma once

#include "driver/common/dmx512.h"
#include "driver/ftd2xx.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace virtual_interface {

// Time on the line, from the moment the line model was made.
using LineTime = std::chrono::nanoseconds;

// Frames are numbered by their breaks, from 1, in 64 bits so that no number comes round again,
// however long the run.
using FrameNumber = std::uint64_t;

// How one byte goes out: start bit, data bits least significant first, parity bit, stop bits.
struct ByteFormat {
    LineTime bit_time{};
    LineTime byte_time{};
    unsigned data_bits = 8;
    BYTE parity = NOPARITY;
};

ByteFormat byte_format_of(const FTDCB &settings);

// The level of the parity bit for a byte, or -1 when the format has none.
int parity_level(const ByteFormat &format, unsigned char value);

struct ByteOnLine {
    LineTime start{};
    unsigned char value = 0;
};

// A break and what followed it up to the next break. Frame 0 holds whatever was sent before the
// first break. Bytes are those the transmitter started before `end`, also under the break.
struct LineFrame {
    FrameNumber number = 0;
    LineTime break_begin{}, break_end{};
    LineTime end{};
    bool ended_by_break = false;  // else the run ended
    bool break_still_on = false;  // the run ended during this frame's break
    bool cut = false;             // the next break began while bytes were still to leave
    ByteFormat format{};
    std::vector<ByteOnLine> bytes;
};

// Takes each frame once it is over, in order.
class LineWatcher {
public:
    virtual ~LineWatcher() = default;
    virtual void frame(const LineFrame &frame) = 0;
    virtual void run_ended(LineTime end) = 0;
};

// The faults put on the line on purpose, each in one frame (numbered from 1 by its break); not
// those a watcher finds on it.
struct InjectedLineFaults {
    std::map<FrameNumber, LineTime> break_holds;  // frame -> how long its break is held instead
    std::set<FrameNumber> data_in_break;          // the frame's bytes start at once, under its break
    std::set<FrameNumber> early_breaks;           // the frame's break cuts the bytes still to leave
};

class Line {
public:
    // A write returns once what is left of it fits in the interface's transmit buffer, as a
    // driver's write returns once the chip has taken the bytes; the host's late wake-ups fall
    // inside the time the buffer takes to empty instead of stretching the frame.
    static constexpr unsigned transmit_buffer_bytes = 16;
    static constexpr LineTime minimum_break = dmx512::least_break;
    static constexpr LineTime minimum_mark_after_break = dmx512::least_mark_after_break;

    Line(const FTDCB &settings, bool paced, InjectedLineFaults injected_faults = {},
         std::vector<std::unique_ptr<LineWatcher>> watchers = {});
    ~Line();
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    void set_format(const FTDCB &settings);
    // Waits for the bytes still leaving, then holds the line low.
    void begin_break();
    // Returns once the break has lasted its minimum.
    void end_break();
    // Waits for the mark after the break, then returns once the bytes are in the transmit buffer.
    void send(const unsigned char *bytes, DWORD count);

    LineTime now() const;

private:
    void wait_until(LineTime moment);
    void close_frame(LineTime end, bool by_break);
    void hand_over_closed_frame();

    ByteFormat format_{};
    bool paced_;
    InjectedLineFaults injected_faults_;
    std::vector<std::unique_ptr<LineWatcher>> watchers_;
    std::chrono::steady_clock::time_point epoch_;
    LineTime model_now_{};

    FrameNumber breaks_ = 0;
    bool in_break_ = false;
    LineTime data_allowed_{};  // the earliest a write's first byte may start
    LineTime transmit_end_{};  // the moment the last byte handed over has left

    LineFrame current_{}, closed_{};
    bool closed_waiting_ = false;
};

}  // namespace virtual_interface
