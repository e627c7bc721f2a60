// Writes on a pipe whose reader may have gone, made without a SIGPIPE for the caller: the write
// fails with EPIPE instead, whatever the caller does with the signal. POSIX only: a broken pipe
// raises no signal on Windows.
#pragma once

#include <csignal>

namespace ftd2xx_common {

// The SIGPIPE of a write on a broken pipe goes to the thread that wrote: with it blocked in this
// thread for the object's life, the write fails with EPIPE instead, and the signal it left pending
// is taken back, so that it is neither delivered later nor taken for one the caller's own writes
// raised. When the thread already had one pending, the write's merges with it and there is none
// to take back; one pending for the process stays as it was beside it, and the write's own is the
// one taken.
class SigpipeHeld {
public:
    SigpipeHeld();
    ~SigpipeHeld();
    SigpipeHeld(const SigpipeHeld &) = delete;
    SigpipeHeld &operator=(const SigpipeHeld &) = delete;

    // After a write that failed with EPIPE; errno stays as the write left it.
    void take_back_ours();

private:
    sigset_t pipe_, before_;
    bool thread_had_one_ = false;
};

}  // namespace ftd2xx_common
