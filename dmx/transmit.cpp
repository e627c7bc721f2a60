#include "dmx/transmit.h"

#include "console/console.h"
#include "dmx/announcement.h"
#include "dmx/pacing.h"

namespace {

// How often a wait of the tool's own looks for a key press, so that a key stops a run at once
// whatever its timing: a long break, a long mark after break or a low rate.
constexpr PaceClock::duration key_interval = std::chrono::milliseconds(10);

// False when a key press came first.
bool wait_unless_key(PaceClock::time_point moment) {
    return ftd2xx_common::wait_until(moment, key_interval, console_key_waiting);
}

bool hold_unless_key(const std::optional<std::chrono::microseconds> &length) {
    return !length || wait_unless_key(PaceClock::now() + *length);
}

// The time from one frame's break to the next's, when anything holds it: the rate asked for, and
// for a short frame DMX512's least time from break to break.
std::optional<PaceClock::duration> frame_period(const Transmission &transmission) {
    const FrameContent &content = transmission.content;
    const FrameTiming &timing = transmission.timing;
    if (timing.rate) return std::chrono::ceil<PaceClock::duration>(std::chrono::duration<double>(1 / *timing.rate));
    if (content.slots < dmx512::most_slots) return dmx512::least_break_to_break;
    return std::nullopt;
}

// When each frame may begin, and where its pattern stands. Only a frame rate or a pattern needs
// the clock: the plain run's loop reads none.
class Schedule {
public:
    explicit Schedule(const Transmission &transmission)
        : content_(transmission.content),
          pacing_(frame_period(transmission)),
          timed_(content_.pattern != Pattern::steady || pacing_.paced()) {}

    // Waits until the next frame may begin; false when a key press came first.
    bool wait_for_next_frame() {
        const std::optional<PaceClock::time_point> next = pacing_.next_break();
        return !next || wait_unless_key(*next);
    }

    // The place of the frame about to begin.
    const PatternPlace &place_now() {
        if (!timed_) return place_;
        const PaceClock::time_point now = PaceClock::now();
        if (!start_) start_ = now;
        place_ = next_place(content_, place_, std::chrono::duration_cast<std::chrono::microseconds>(now - *start_));
        return place_;
    }

    // Around the call that begins a break: it is about to be made, then it has returned.
    void asking_for_break() {
        if (pacing_.paced()) asked_ = PaceClock::now();
    }
    void break_began() {
        if (pacing_.paced()) pacing_.break_began(asked_, PaceClock::now());
    }

private:
    const FrameContent &content_;
    Pacing pacing_;
    bool timed_;
    std::optional<PaceClock::time_point> start_;
    PaceClock::time_point asked_{};
    PatternPlace place_;
};

enum class Sent { frame, key, failed };

Sent failure(const char *message) {
    report_failure(message);
    return Sent::failed;
}

// Break, mark after break and the frame; a wait only where one was asked for. A key press during
// such a wait ends the frame there: a break is ended, and the frame's bytes are not sent.
Sent send_frame(FT_HANDLE handle, FrameBuffer &frame, std::size_t size, const FrameTiming &timing, Schedule &schedule) {
    schedule.asking_for_break();
    if (!FT_W32_SetCommBreak(handle)) return failure("SetCommBreak failed!\n");
    schedule.break_began();
    const bool break_held = hold_unless_key(timing.break_length);
    if (!FT_W32_ClearCommBreak(handle)) return failure("ClearCommBreak failed!\n");
    if (!break_held || !hold_unless_key(timing.mark_after_break)) return Sent::key;
    DWORD accepted = 0;
    if (!FT_W32_WriteFile(handle, frame, static_cast<DWORD>(size), &accepted, nullptr))
        return failure("WriteFile failed!\n");
    if (accepted != size) console_print("Only %u bytes written!\n", static_cast<unsigned>(accepted));
    return Sent::frame;
}

// Fixed widths, so that a shorter number never leaves a digit of the last behind on the line.
void print_progress(const FrameContent &content, std::uint32_t frames_sent, const PatternPlace &place) {
    const auto number = static_cast<unsigned>(frames_sent);
    switch (content.pattern) {
    case Pattern::walk:
        console_print("\rSending DMX frame #%u, channel %3u lit ", number, lit_channel(content, place));
        return;
    case Pattern::ramp:
        console_print("\rSending DMX frame #%u, level %3u ", number, static_cast<unsigned>(place.ramp_level));
        return;
    case Pattern::steady: console_print("\rSending DMX frame #%u ", number); return;
    }
}

bool all_sent(const FrameTiming &timing, std::uint32_t frames_sent) {
    return timing.frames && frames_sent >= *timing.frames;
}

// Frames until a key press, the frames asked for, or a failure; false after a failure.
bool send_frames(FT_HANDLE handle, const Transmission &transmission) {
    const FrameContent &content = transmission.content;
    FrameBuffer frame;
    std::size_t size = build_frame(frame, content);
    Schedule schedule(transmission);
    for (std::uint32_t frames_sent = 0; !all_sent(transmission.timing, frames_sent); ++frames_sent) {
        if (!schedule.wait_for_next_frame() || console_key_waiting()) return true;
        const PatternPlace &place = schedule.place_now();
        if (content.pattern != Pattern::steady) size = build_frame(frame, content, place);
        print_progress(content, frames_sent, place);
        const Sent sent = send_frame(handle, frame, size, transmission.timing, schedule);
        if (sent != Sent::frame) return sent == Sent::key;
    }
    return true;
}

}  // namespace

bool transmit_until_key(FT_HANDLE handle, const Transmission &transmission) {
    announce_frames(transmission);
    if (!send_frames(handle, transmission)) return false;
    // A key press stays unread: it is still waiting at the console after the tool has ended.
    if (!FT_W32_EscapeCommFunction(handle, SETRTS)) return report_failure("EscapeCommFunction failed!\n");
    FT_W32_CloseHandle(handle);
    return true;
}
