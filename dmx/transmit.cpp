#include "dmx/transmit.h"

#include "console/console.h"
#include "dmx/announcement.h"
#include "dmx/pacing.h"

namespace {

void hold(const std::optional<std::chrono::microseconds> &length) {
    if (length) ftd2xx_common::wait_until(PaceClock::now() + *length);
}

// Break, mark after break and the frame; a wait only where one was asked for.
bool send_frame(FT_HANDLE handle, FrameBuffer &frame, std::size_t size, const FrameTiming &timing) {
    if (!FT_W32_SetCommBreak(handle)) return report_failure("SetCommBreak failed!\n");
    hold(timing.break_length);
    if (!FT_W32_ClearCommBreak(handle)) return report_failure("ClearCommBreak failed!\n");
    hold(timing.mark_after_break);
    DWORD accepted = 0;
    if (!FT_W32_WriteFile(handle, frame, static_cast<DWORD>(size), &accepted, nullptr))
        return report_failure("WriteFile failed!\n");
    if (accepted != size) console_print("Only %u bytes written!\n", static_cast<unsigned>(accepted));
    return true;
}

// Fixed widths, so that a shorter number never leaves a digit of the last behind on the line.
void print_progress(const FrameContent &content, std::uint32_t frames_sent, std::chrono::microseconds elapsed) {
    const auto number = static_cast<unsigned>(frames_sent);
    switch (content.pattern) {
    case Pattern::walk:
        console_print("\rSending DMX frame #%u, channel %3u lit ", number, walked_channel(content, elapsed));
        return;
    case Pattern::ramp:
        console_print("\rSending DMX frame #%u, level %3u ", number,
                      static_cast<unsigned>(ramp_level(content, elapsed)));
        return;
    case Pattern::steady: console_print("\rSending DMX frame #%u ", number); return;
    }
}

bool all_sent(const FrameTiming &timing, std::uint32_t frames_sent) {
    return timing.frames && frames_sent >= *timing.frames;
}

// The time from one frame's beginning to the next's, when anything holds it: the rate asked for,
// and for a short frame DMX512's least time from break to break.
std::optional<PaceClock::duration> frame_period(const Transmission &transmission) {
    const FrameContent &content = transmission.content;
    const FrameTiming &timing = transmission.timing;
    if (timing.rate)
        return std::chrono::duration_cast<PaceClock::duration>(std::chrono::duration<double>(1 / *timing.rate));
    if (content.slots < dmx512::most_slots) return dmx512::least_break_to_break;
    return std::nullopt;
}

// When each frame begins, and how far into the run. Only a frame rate or a pattern needs the
// clock: the plain run's loop reads none.
class Schedule {
public:
    explicit Schedule(const Transmission &transmission)
        : pacing_(frame_period(transmission)),
          timed_(transmission.content.pattern != Pattern::steady || pacing_.paced()) {}

    // Waits until the next frame may begin; returns its time into the run.
    std::chrono::microseconds next_frame() {
        if (!timed_) return {};
        const PaceClock::time_point begin = pacing_.begin_frame();
        if (!start_) start_ = begin;
        return std::chrono::duration_cast<std::chrono::microseconds>(begin - *start_);
    }

private:
    Pacing pacing_;
    bool timed_;
    std::optional<PaceClock::time_point> start_;
};

}  // namespace

bool transmit_until_key(FT_HANDLE handle, const Transmission &transmission) {
    const FrameContent &content = transmission.content;
    FrameBuffer frame;
    announce_frames(transmission);
    std::size_t size = build_frame(frame, content, {});
    Schedule schedule(transmission);
    for (std::uint32_t frames_sent = 0; !all_sent(transmission.timing, frames_sent); ++frames_sent) {
        const std::chrono::microseconds elapsed = schedule.next_frame();
        if (console_key_waiting()) break;
        if (content.pattern != Pattern::steady) size = build_frame(frame, content, elapsed);
        print_progress(content, frames_sent, elapsed);
        if (!send_frame(handle, frame, size, transmission.timing)) return false;
    }
    // A key press stays unread: it is still waiting at the console after the tool has ended.
    if (!FT_W32_EscapeCommFunction(handle, SETRTS)) return report_failure("EscapeCommFunction failed!\n");
    FT_W32_CloseHandle(handle);
    return true;
}
