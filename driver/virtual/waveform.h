// The line as a waveform in the Value Change Dump format, which logic-analyzer viewers open: one
// signal, high when idle, low in a break, each byte's bits as the line carried them.
#pragma once

#include "driver/virtual/line.h"
#include "driver/virtual/output_file.h"

#include <cstdio>
#include <string>
#include <vector>

namespace virtual_interface {

class Waveform : public LineWatcher {
public:
    // A tenth of a microsecond: 40 steps to a bit at 250000 baud.
    static constexpr LineTime resolution = std::chrono::nanoseconds(100);

    // Covers the first `frame_limit` frames, so that a long run cannot fill a disk.
    Waveform(const std::string &path, unsigned frame_limit);

    void frame(const LineFrame &frame) override;
    void run_ended(LineTime end) override;

private:
    void put_byte(const ByteOnLine &byte, const ByteFormat &format, LineTime visible_from, LineTime visible_until);
    void put_level(LineTime from, LineTime until, int level, LineTime visible_from, LineTime visible_until);
    void change(LineTime at, int level);
    void write_waiting_change();
    void write_step(long long step);
    void write_up_to(LineTime end);
    void close(LineTime end);

    std::vector<char> buffer_;  // the file's, so it outlives the file
    OutputFile file_;
    unsigned frames_left_;
    int written_level_ = 1;
    long long written_step_ = 0;  // the last time written
    bool change_waiting_ = false;
    long long waiting_step_ = 0;
    int waiting_level_ = 1;
};

}  // namespace virtual_interface
