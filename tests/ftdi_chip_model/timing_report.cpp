/*
 * Gathers timings from the frames seen on the line and writes them, with the facts counted about
 * the chip, as a plain text report. TimingReport::frame appends to the report's lists frame by
 * frame; write_report later reads those lists and reduces each to a count, least, mean and most.
 * Times stay in LineTime until they are printed, when they become microseconds or milliseconds.
 */
#include "tests/ftdi_chip_model/timing_report.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace ftdi_chip_model {
namespace {

// Counts 1000 ticks to the microsecond: 44000 ticks give 44.0.
double microseconds(LineTime time) { return static_cast<double>(time.count()) / 1000.0; }

// Least and most are found on the raw values and converted afterwards, so show must keep their
// order. An empty list prints just count=0, which avoids dividing by zero.
template <typename Value, typename Show>
void write_spread(std::FILE *file, const char *name, const std::vector<Value> &values, Show show) {
    std::fprintf(file, "%s count=%zu", name, values.size());
    if (!values.empty()) {
        const auto [least, most] = std::minmax_element(values.begin(), values.end());
        // The 0.0 makes the running sum a double; an integer there would cut off fractions at each
        // addition.
        const double sum = std::accumulate(values.begin(), values.end(), 0.0,
                                           [&](double total, Value value) { return total + show(value); });
        std::fprintf(file, " min=%.1f mean=%.1f max=%.1f", show(*least), sum / static_cast<double>(values.size()),
                     show(*most));
    }
    std::fputc('\n', file);
}

}  // namespace

// Only bytes a receiver sees count: whole, after the break.
void TimingReport::frame(const virtual_interface::LineFrame &frame) {
    if (frame.number == 0 || frame.break_still_on) return;
    // Both start at the opposite extreme, so the first byte that counts replaces them whatever its
    // time.
    LineTime first = LineTime::max(), last_end = LineTime::min();
    for (const auto &byte : frame.bytes) {
        const LineTime end = byte.start + frame.format.byte_time;
        // A byte counts when it starts no earlier than the break's end and finishes by the frame's
        // end. With a byte time of 44 us, one starting 30 us before the end is left out.
        if (byte.start < frame.break_end || end > frame.end) continue;
        first = std::min(first, byte.start);
        last_end = std::max(last_end, end);
    }
    if (first == LineTime::max()) return;
    // Runs from the first start to the last end, gaps between bytes included: 513 bytes of 44 us
    // back to back give 22572 us.
    frame_bytes.push_back(last_end - first);
    // Without a closing break there is no idle time before one to measure, so this list can be
    // shorter than frame_bytes.
    if (frame.ended_by_break) idle_before_break.push_back(frame.end - last_end);
}

void write_report(const std::string &path, const ChipType &type, const ChipFacts &facts, const TimingReport &timing) {
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "ftdi_chip_model: cannot write the report to %s\n", path.c_str());
        return;
    }
    std::fprintf(file, "chip %s\n", type.name.c_str());
    // The format word holds data bits in its low 8 bits, parity in the next 3 and stop bits in the
    // 3 after: 0x1008 prints bits=8 parity=0 stop=2.
    if (facts.rate_at_first_break)
        std::fprintf(file, "line-at-first-break rate=%.2f bits=%u parity=%u stop=%u flow=%u rts=%d dtr=%d\n",
                     *facts.rate_at_first_break, facts.format_at_first_break & 0xffu,
                     (facts.format_at_first_break >> 8) & 7u, (facts.format_at_first_break >> 11) & 7u,
                     facts.flow_at_first_break, facts.rts_at_first_break, facts.dtr_at_first_break);
    else
        std::fputs("line-at-first-break none\n", file);
    for (const auto &change : facts.modem_changes_while_sending)
        std::fprintf(file, "modem-change rts=%d dtr=%d breaks=%u bytes-since-break=%zu\n", change.rts, change.dtr,
                     change.breaks, change.bytes_since_break);
    std::fprintf(file,
                 "requests reset=%u modem-control=%u flow-control=%u baud-rate=%u data=%u modem-status=%u "
                 "latency-set=%u latency-get=%u eeprom=%u other=%u\n",
                 facts.resets, facts.modem_controls, facts.flow_controls, facts.baud_rates, facts.data_formats,
                 facts.modem_status_reads, facts.latency_sets, facts.latency_reads, facts.eeprom_reads,
                 facts.other_requests);
    std::fputs("latency-timer values=", file);
    // The comma goes before each value but the first; with no values the line ends after the
    // equals sign.
    for (std::size_t i = 0; i < facts.latency_values.size(); ++i)
        std::fprintf(file, "%s%u", i ? "," : "", facts.latency_values[i]);
    std::fputc('\n', file);
    std::fprintf(file, "faults frames-cut=%u bytes-cut=%zu frames-with-bytes-under-break=%u bytes-under-break=%zu\n",
                 facts.frames_cut, facts.bytes_cut, facts.frames_with_bytes_under_break, facts.bytes_under_break);
    for (const auto &fault : facts.break_faults)
        std::fprintf(file, "fault break=%u cut=%zu under-break=%zu\n", fault.break_number, fault.cut, fault.under);
    std::fprintf(file, "cts low-ms=%.1f holding-ms=%.1f bytes-held=%zu\n", microseconds(facts.cts_low) / 1000,
                 microseconds(facts.cts_holding) / 1000, facts.bytes_held);
    write_spread(file, "idle-before-break-us", timing.idle_before_break, microseconds);
    write_spread(file, "frame-bytes-us", timing.frame_bytes, microseconds);
    write_spread(file, "deciding-us", timing.deciding, microseconds);
    write_spread(file, "reader-late-us", facts.reader_lateness, microseconds);
    // These are plain counts, so they are turned into doubles without scaling.
    write_spread(file, "drain-polls", facts.modem_status_reads_per_drain, [](unsigned polls) { return double(polls); });
    std::fclose(file);
}

}  // namespace ftdi_chip_model
