#include "driver/virtual/waveform.h"

#include <algorithm>

namespace virtual_interface {
namespace {

// Room for the busiest frame, 513 bytes of alternating bits, so that each frame leaves in one
// write, which a signal does not cut (output_file.cpp): a run ended by a signal leaves no part of one.
constexpr std::size_t buffer_size = 128 * 1024;

long long steps_of(LineTime moment) { return (moment + Waveform::resolution / 2) / Waveform::resolution; }

}  // namespace

Waveform::Waveform(const std::string &path, unsigned frame_limit)
    : buffer_(buffer_size), file_(path, "the waveform", "w"), frames_left_(frame_limit) {
    if (!file_) return;
    std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
    std::fputs("$comment dmxtest virtual interface: the DMX512 output line $end\n"
               "$timescale 100 ns $end\n"
               "$scope module interface $end\n"
               "$var wire 1 ! dmx $end\n"
               "$upscope $end\n"
               "$enddefinitions $end\n"
               "#0\n"
               "$dumpvars\n"
               "1!\n"
               "$end\n",
               file_.get());
}

void Waveform::frame(const LineFrame &frame) {
    if (!file_) return;
    LineTime visible_from = LineTime::min();
    if (frame.number > 0) {
        change(frame.break_begin, 0);
        visible_from = frame.break_end;
        if (!frame.break_still_on) change(frame.break_end, 1);
    }
    for (const ByteOnLine &byte : frame.bytes) put_byte(byte, frame.format, visible_from, frame.end);
    if (frame.number > 0 && --frames_left_ == 0)
        close(frame.end);
    else
        write_up_to(frame.end);
}

void Waveform::run_ended(LineTime end) {
    if (file_) close(end);
}

// The break holds the line low whatever the transmitter does, and the next break cuts what is left.
void Waveform::put_byte(const ByteOnLine &byte, const ByteFormat &format, LineTime visible_from,
                        LineTime visible_until) {
    LineTime at = byte.start;
    auto bit = [&](int level, LineTime length) {
        put_level(at, at + length, level, visible_from, visible_until);
        at += length;
    };
    bit(0, format.bit_time);
    for (unsigned i = 0; i < format.data_bits; ++i) bit(i < 8 ? (byte.value >> i) & 1 : 0, format.bit_time);
    if (int parity = parity_level(format, byte.value); parity >= 0) bit(parity, format.bit_time);
    bit(1, byte.start + format.byte_time - at);
}

void Waveform::put_level(LineTime from, LineTime until, int level, LineTime visible_from, LineTime visible_until) {
    if (until <= visible_from || from >= visible_until) return;
    change(std::max(from, visible_from), level);
}

// Changes that fall on one step leave only the last, so that no step holds two values.
void Waveform::change(LineTime at, int level) {
    const long long step = steps_of(at);
    if (change_waiting_ && step != waiting_step_) write_waiting_change();
    change_waiting_ = true;
    waiting_step_ = step;
    waiting_level_ = level;
}

void Waveform::write_waiting_change() {
    change_waiting_ = false;
    if (waiting_level_ == written_level_) return;
    write_step(waiting_step_);
    std::fprintf(file_.get(), "%d!\n", waiting_level_);
    written_level_ = waiting_level_;
}

void Waveform::write_step(long long step) {
    if (step <= written_step_) return;
    std::fprintf(file_.get(), "#%lld\n", step);
    written_step_ = step;
}

// A run may end by a signal at any moment: every frame over must already be in the file, up to
// its end, or a decoder would miss the bits of its last byte after the last change. A change on
// the very step of the end waits, since the next frame may change the line on that step too.
void Waveform::write_up_to(LineTime end) {
    const long long step = steps_of(end);
    if (change_waiting_ && waiting_step_ < step) write_waiting_change();
    if (!change_waiting_) write_step(step);
    file_.flush();
}

void Waveform::close(LineTime end) {
    if (change_waiting_) write_waiting_change();
    write_step(steps_of(end));
    file_.close();
}

}  // namespace virtual_interface
