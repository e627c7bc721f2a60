#include "dmx/transmit.h"

#include "console/console.h"
#include "dmx/announcement.h"
#include "dmx/live.h"
#include "dmx/pacing.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

// How often a wait of the tool's own looks for a key press, so that a key stops a run at once
// whatever its timing: a long break, a long mark after break or a low rate.
constexpr PaceClock::duration key_interval = std::chrono::milliseconds(10);

// The keys a run listens for. Any key stops a plain run, and stays waiting at the console; a live
// run takes each key and steers its frames with it, and only q or Esc stops it.
class Keys {
public:
    explicit Keys(const Transmission &transmission)
        : plain_(transmission.content),
          steering_(transmission.live ? std::optional<LiveSteering>(transmission.content) : std::nullopt) {}

    // Whether a key asks the run to stop; the keys of a live run are taken meanwhile.
    bool stop_asked() {
        if (!steering_) return console_key_waiting();
        for (LiveKey key; (key = console_take_key()) != LiveKey::none;)
            if (!steering_->take(key)) return true;
        return false;
    }

    // False when a key asked the run to stop first.
    bool wait_until(PaceClock::time_point moment) {
        return ftd2xx_common::wait_until(moment, key_interval, [this] { return stop_asked(); });
    }
    bool hold(const std::optional<std::chrono::microseconds> &length) {
        return !length || wait_until(PaceClock::now() + *length);
    }

    const FrameContent &content() const { return steering_ ? steering_->content() : plain_; }
    LiveSteering *steering() { return steering_ ? &*steering_ : nullptr; }

private:
    const FrameContent &plain_;
    std::optional<LiveSteering> steering_;
};

// The time from one frame's break to the next's, when anything holds it: the rate asked for, and
// for a short frame DMX512's least time from break to break.
std::optional<PaceClock::duration> frame_period(const Transmission &transmission) {
    const FrameContent &content = transmission.content;
    const FrameTiming &timing = transmission.timing;
    if (timing.rate) return std::chrono::ceil<PaceClock::duration>(std::chrono::duration<double>(1 / *timing.rate));
    if (content.slots < dmx512::most_slots) return dmx512::least_break_to_break;
    return std::nullopt;
}

// The frames a second the line carried over the last second, from the moments their breaks
// began. A ring of fixed size, so that a frame costs no allocation: more frames than it holds
// never fit in a second, DMX512's least time from break to break being 1204 us.
class RateMeter {
public:
    void frame_began(PaceClock::time_point moment) {
        newest_ = (newest_ + 1) % moments_.size();
        moments_[newest_] = moment;
        count_ = std::min(count_ + 1, moments_.size());
        while (count_ > 1 && moment - oldest() > std::chrono::seconds(1)) --count_;
    }

    // "44.0", five characters wide whatever the rate: "  -.-" before two frames have begun, whole
    // numbers from 1000 (only a virtual line goes so fast), and 99999 at most.
    std::string shown() const {
        char text[16] = "  -.-";
        if (count_ < 2) return text;
        const double seconds = std::chrono::duration<double>(moments_[newest_] - oldest()).count();
        const double rate = std::min(static_cast<double>(count_ - 1) / seconds, 99999.0);
        std::snprintf(text, sizeof text, rate < 999.95 ? "%5.1f" : "%5.0f", rate);
        return text;
    }

private:
    PaceClock::time_point oldest() const {
        return moments_[(newest_ + moments_.size() - (count_ - 1)) % moments_.size()];
    }

    std::array<PaceClock::time_point, 1024> moments_{};
    std::size_t newest_ = 0, count_ = 0;
};

static_assert(1024 * dmx512::least_break_to_break > std::chrono::seconds(1));

// When each frame may begin, and where its pattern stands. Only a frame rate or a pattern needs
// the clock: the plain run's loop reads none.
class Schedule {
public:
    explicit Schedule(const Transmission &transmission)
        : content_(transmission.content),
          pacing_(frame_period(transmission)),
          rate_shown_(transmission.rate_shown),
          timed_(content_.pattern != Pattern::steady || pacing_.paced() || rate_shown_) {}

    // Waits until the next frame may begin; false when a key asked the run to stop first.
    bool wait_for_next_frame(Keys &keys) {
        const std::optional<PaceClock::time_point> next = pacing_.next_break();
        return !next || keys.wait_until(*next);
    }

    // The place of the frame about to begin. A live run's walk or ramp stands still while held,
    // its walk stepped by hand meanwhile, and goes on from where it stands.
    const PatternPlace &place_now(Keys &keys) {
        if (!timed_) return place_;
        const PaceClock::time_point now = PaceClock::now();
        if (!origin_) origin_ = now;
        LiveSteering *steering = keys.steering();
        if (steering && steering->held()) {
            if (!held_since_) held_since_ = now;
            step_by_hand(steering->take_steps());
            return place_;
        }
        if (held_since_) go_on_from_here(now);
        place_ =
            next_place(keys.content(), place_, std::chrono::duration_cast<std::chrono::microseconds>(now - *origin_));
        return place_;
    }

    // Around the call that begins a break: it is about to be made, then it has returned.
    void asking_for_break() {
        if (pacing_.paced()) asked_ = PaceClock::now();
    }
    void break_began() {
        if (!pacing_.paced() && !rate_shown_) return;
        const PaceClock::time_point now = PaceClock::now();
        if (pacing_.paced()) pacing_.break_began(asked_, now);
        if (rate_shown_) rate_.frame_began(now);
    }

    // ", 44.0 a second" on a progress line that shows the rate; else nothing.
    std::string rate_text() const { return rate_shown_ ? ", " + rate_.shown() + " a second" : ""; }

private:
    void step_by_hand(long long steps) {
        if (content_.pattern != Pattern::walk || steps == 0) return;
        const auto count = static_cast<long long>(walk_steps(content_));
        const long long at = static_cast<long long>(place_.walk_step % static_cast<std::size_t>(count));
        place_.walk_step = static_cast<std::size_t>(((at + steps) % count + count) % count);
    }

    // The pattern's clock leaves out the time held; a walk's is set to the step it stands on.
    void go_on_from_here(PaceClock::time_point now) {
        *origin_ += now - *held_since_;
        if (content_.pattern == Pattern::walk) {
            place_.walk_step %= walk_steps(content_);
            origin_ = now - static_cast<long long>(place_.walk_step) * content_.pattern_time;
        }
        held_since_.reset();
    }

    const FrameContent &content_;
    Pacing pacing_;
    bool rate_shown_;
    bool timed_;
    RateMeter rate_;
    std::optional<PaceClock::time_point> origin_, held_since_;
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
Sent send_frame(FT_HANDLE handle, FrameBuffer &frame, std::size_t size, const FrameTiming &timing, Schedule &schedule,
                Keys &keys) {
    schedule.asking_for_break();
    if (!FT_W32_SetCommBreak(handle)) return failure("SetCommBreak failed!\n");
    schedule.break_began();
    const bool break_held = keys.hold(timing.break_length);
    if (!FT_W32_ClearCommBreak(handle)) return failure("ClearCommBreak failed!\n");
    if (!break_held || !keys.hold(timing.mark_after_break)) return Sent::key;
    DWORD accepted = 0;
    if (!FT_W32_WriteFile(handle, frame, static_cast<DWORD>(size), &accepted, nullptr))
        return failure("WriteFile failed!\n");
    if (accepted != size) console_print("Only %u bytes written!\n", static_cast<unsigned>(accepted));
    return Sent::frame;
}

// What a live run's keys have made of it: ", at 255", then ", held" or as many blanks.
std::string steered_text(const LiveSteering *steering) {
    if (!steering) return "";
    char text[24];
    std::snprintf(text, sizeof text, ", at %3u%s", static_cast<unsigned>(steering->level()),
                  steering->held() ? ", held" : "      ");
    return text;
}

// Fixed widths, so that a shorter number never leaves a digit of the last behind on the line.
// `tail` is what a live run and a run with options add.
void print_progress(const FrameContent &content, std::uint32_t frames_sent, const PatternPlace &place,
                    const std::string &tail) {
    const auto number = static_cast<unsigned>(frames_sent);
    switch (content.pattern) {
    case Pattern::walk:
        console_print("\rSending DMX frame #%u, %s %3u lit%s ", number, content.footprint ? "fixture at" : "channel",
                      lit_channel(content, place), tail.c_str());
        return;
    case Pattern::ramp:
        console_print("\rSending DMX frame #%u, level %3u%s ", number,
                      static_cast<unsigned>(ramp_level(content, place)), tail.c_str());
        return;
    case Pattern::steady: console_print("\rSending DMX frame #%u%s ", number, tail.c_str()); return;
    }
}

bool all_sent(const FrameTiming &timing, std::uint32_t frames_sent) {
    return timing.frames && frames_sent >= *timing.frames;
}

// Frames until a key press, the frames asked for, or a failure; false after a failure.
bool send_frames(FT_HANDLE handle, const Transmission &transmission) {
    Keys keys(transmission);
    FrameBuffer frame;
    std::size_t size = build_frame(frame, keys.content());
    Schedule schedule(transmission);
    for (std::uint32_t frames_sent = 0; !all_sent(transmission.timing, frames_sent); ++frames_sent) {
        if (!schedule.wait_for_next_frame(keys) || keys.stop_asked()) return true;
        const FrameContent &content = keys.content();
        const PatternPlace &place = schedule.place_now(keys);
        if (content.pattern != Pattern::steady || transmission.live) size = build_frame(frame, content, place);
        print_progress(content, frames_sent, place, schedule.rate_text() + steered_text(keys.steering()));
        const Sent sent = send_frame(handle, frame, size, transmission.timing, schedule, keys);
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
