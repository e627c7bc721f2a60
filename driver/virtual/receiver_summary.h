// What a DMX512-A receiver on the line would make of it: each frame's break, mark after break,
// slots and their values, the time from break to break, and what such a receiver rejects.
#pragma once

#include "driver/virtual/line.h"
#include "driver/virtual/output_file.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace virtual_interface {

struct Reception {
    LineTime break_length{};
    std::optional<LineTime> mark_after_break;  // none without a byte received to end it
    std::optional<LineTime> break_to_break;
    std::vector<unsigned char> received;  // start code first; bytes hidden by a break or cut by one are not
    bool short_break = false, short_mark = false, data_in_break = false, cut = false;

    bool rejected() const { return short_break || short_mark || data_in_break || cut; }
};

Reception receive(const LineFrame &frame);

class ReceiverSummary : public LineWatcher {
public:
    // Lists the first `frames_listed` frames and every rejected one; the totals cover the whole run.
    ReceiverSummary(const std::string &path, unsigned frames_listed);

    void frame(const LineFrame &frame) override;
    void run_ended(LineTime end) override;

private:
    struct Spread {
        LineTime least = LineTime::max(), most = LineTime::min(), sum{};
        std::uint64_t count = 0;
        void add(LineTime value);
    };

    void list(FrameNumber number, const Reception &reception);
    void write_slots(const std::vector<unsigned char> &received);
    void write_rejections(const Reception &reception);
    void write_spread(const char *name, const Spread &spread);

    OutputFile file_;
    unsigned frames_listed_;
    // Frames counted, as the line numbers them, in 64 bits.
    std::uint64_t frames_ = 0, rejected_ = 0;
    std::uint64_t short_breaks_ = 0, short_marks_ = 0, data_in_breaks_ = 0, cuts_ = 0;
    unsigned fewest_slots_ = ~0u, most_slots_ = 0;
    Spread breaks_, marks_, breaks_to_break_;
    bool ended_in_break_ = false;
};

}  // namespace virtual_interface
