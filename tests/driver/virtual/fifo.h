// FIFOs for the virtual interface's files, as the tests make them: one that nobody reads, and one
// of a single page read by the test, in which a writer's first write of more than a page stands
// still until the test reads.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace test_fifo {

constexpr int page = 4096;

// A new FIFO at `path`, in place of whatever was there; whether it was made.
inline bool make(const std::string &path) {
    unlink(path.c_str());
    return mkfifo(path.c_str(), 0600) == 0;
}

// The reading end of a new FIFO of one page at `path`, which does not block; -1 when there is none.
inline int open_one_page(const std::string &path) {
    if (!make(path)) return -1;
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Made one page before the writer comes, or its first write fills the larger pipe first.
    if (reader >= 0 && fcntl(reader, F_SETPIPE_SZ, page) == page) return reader;
    if (reader >= 0) close(reader);
    return -1;
}

// Waits until a write stands still in the FIFO of one page, or `give_up` says so; whether it did.
inline bool wait_until_full(int reader, const std::function<bool()> &give_up) {
    int waiting = 0;
    while ((ioctl(reader, FIONREAD, &waiting) != 0 || waiting < page) && !give_up())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return waiting == page;
}

}  // namespace test_fifo
