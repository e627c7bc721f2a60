#include "driver/virtual/receiver_summary.h"

#include "driver/common/dmx512.h"
#include "driver/virtual/recorder.h"

#include <algorithm>
#include <cinttypes>

namespace virtual_interface {
namespace {

double microseconds(LineTime time) { return static_cast<double>(time.count()) / 1000.0; }

}  // namespace

// A receiver sees a byte only from a start bit after the break, and only whole.
Reception receive(const LineFrame &frame) {
    Reception reception;
    reception.break_length = frame.break_end - frame.break_begin;
    if (frame.ended_by_break) reception.break_to_break = frame.end - frame.break_begin;
    reception.received.reserve(frame.bytes.size());
    for (const ByteOnLine &byte : frame.bytes) {
        if (byte.start < frame.break_end) {
            reception.data_in_break = true;
            continue;
        }
        if (byte.start + frame.format.byte_time > frame.end) continue;
        if (reception.received.empty()) reception.mark_after_break = byte.start - frame.break_end;
        reception.received.push_back(byte.value);
    }
    reception.short_break = reception.break_length < dmx512::receiver_least_break;
    reception.short_mark =
        reception.mark_after_break && *reception.mark_after_break < dmx512::receiver_least_mark_after_break;
    reception.cut = frame.cut;
    return reception;
}

void ReceiverSummary::Spread::add(LineTime value) {
    least = std::min(least, value);
    most = std::max(most, value);
    sum += value;
    ++count;
}

ReceiverSummary::ReceiverSummary(const std::string &path, unsigned frames_listed)
    : file_(path, "the receiver's summary", "w"), frames_listed_(frames_listed) {}

void ReceiverSummary::frame(const LineFrame &frame) {
    // Frame 0 came before the first break, so there is no break to measure.
    if (!file_ || frame.number == 0) return;
    // This break has no end yet, so the frame is left out of every count and only noted for the
    // totals.
    if (frame.break_still_on) {
        ended_in_break_ = true;
        return;
    }
    const Reception reception = receive(frame);
    ++frames_;
    // Each flag adds 0 or 1. A frame with two faults counts once here but once under each fault,
    // so the counts by fault may add up to more than this one.
    rejected_ += reception.rejected();
    short_breaks_ += reception.short_break;
    short_marks_ += reception.short_mark;
    data_in_breaks_ += reception.data_in_break;
    cuts_ += reception.cut;
    // The start code is not a slot: 513 bytes received give 512. Without the test for empty,
    // size() - 1 would wrap round.
    const unsigned slots = reception.received.empty() ? 0 : static_cast<unsigned>(reception.received.size() - 1);
    fewest_slots_ = std::min(fewest_slots_, slots);
    most_slots_ = std::max(most_slots_, slots);
    breaks_.add(reception.break_length);
    if (reception.mark_after_break) marks_.add(*reception.mark_after_break);
    if (reception.break_to_break) breaks_to_break_.add(*reception.break_to_break);
    if (frame.number <= frames_listed_ || reception.rejected()) list(frame.number, reception);
}

void ReceiverSummary::list(FrameNumber number, const Reception &reception) {
    std::fprintf(file_.get(), "frame %" PRIu64 " break=%.1fus", number, microseconds(reception.break_length));
    if (reception.mark_after_break)
        std::fprintf(file_.get(), " mab=%.1fus", microseconds(*reception.mark_after_break));
    else
        std::fputs(" mab=none", file_.get());
    write_slots(reception.received);
    if (reception.break_to_break)
        std::fprintf(file_.get(), " break-to-break=%.1fus", microseconds(*reception.break_to_break));
    else
        std::fputs(" break-to-break=none", file_.get());
    if (reception.rejected()) write_rejections(reception);
    std::fputc('\n', file_.get());
    // A run may end by a signal at any moment: every frame listed must already be in the file.
    file_.flush();
}

void ReceiverSummary::write_slots(const std::vector<unsigned char> &received) {
    if (received.empty()) {
        std::fputs(" slots=0 start=none values=none", file_.get());
        return;
    }
    const auto slots = static_cast<DWORD>(received.size() - 1);
    std::fprintf(file_.get(), " slots=%u start=%02x values=%s", static_cast<unsigned>(slots), received[0],
                 slots > 0 ? byte_runs(received.data() + 1, slots).c_str() : "none");
}

void ReceiverSummary::write_rejections(const Reception &reception) {
    // The first name written takes this prefix and later ones a comma, as in "
    // reject=short-break,cut".
    const char *separator = " reject=";
    for (auto [flagged, name] :
         {std::pair{reception.short_break, "short-break"}, std::pair{reception.short_mark, "short-mab"},
          std::pair{reception.data_in_break, "data-in-break"}, std::pair{reception.cut, "cut"}}) {
        if (!flagged) continue;
        std::fprintf(file_.get(), "%s%s", separator, name);
        separator = ",";
    }
}

void ReceiverSummary::run_ended(LineTime) {
    if (!file_) return;
    std::fprintf(file_.get(),
                 "total frames=%" PRIu64 " rejected=%" PRIu64 " short-break=%" PRIu64 " short-mab=%" PRIu64
                 " data-in-break=%" PRIu64 " cut=%" PRIu64 "\n",
                 frames_, rejected_, short_breaks_, short_marks_, data_in_breaks_, cuts_);
    // With no frame counted, the least would still be its starting value, the largest unsigned.
    if (frames_ > 0) std::fprintf(file_.get(), "total slots min=%u max=%u\n", fewest_slots_, most_slots_);
    write_spread("break", breaks_);
    write_spread("mab", marks_);
    write_spread("break-to-break", breaks_to_break_);
    if (ended_in_break_) std::fputs("total the run ended during a break\n", file_.get());
    file_.close();
}

void ReceiverSummary::write_spread(const char *name, const Spread &spread) {
    // Also keeps the mean from dividing by zero, as when no frame ended with a break.
    if (spread.count == 0) return;
    std::fprintf(file_.get(), "total %s min=%.1fus mean=%.1fus max=%.1fus\n", name, microseconds(spread.least),
                 microseconds(spread.sum) / spread.count, microseconds(spread.most));
}

}  // namespace virtual_interface
