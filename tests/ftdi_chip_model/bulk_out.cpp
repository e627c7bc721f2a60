#include "tests/ftdi_chip_model/bulk_out.h"

#include <cstdint>
#include <ctime>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ftdi_chip_model {

BulkOut::BulkOut(int endpoint, Chip &chip)
    : endpoint_(endpoint), chip_(chip), packet_(chip.type().packet_size) {
    syscall(SYS_io_setup, 1, &context_);
    completion_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    request_.aio_fildes = static_cast<std::uint32_t>(endpoint_);
    request_.aio_lio_opcode = IOCB_CMD_PREAD;
    request_.aio_buf = reinterpret_cast<std::uintptr_t>(packet_.data());
    request_.aio_nbytes = packet_.size();
    request_.aio_flags = IOCB_FLAG_RESFD;
    request_.aio_resfd = static_cast<std::uint32_t>(completion_fd_);
}

BulkOut::~BulkOut() {
    syscall(SYS_io_destroy, context_);
    close(completion_fd_);
}

void BulkOut::enable(bool enabled, LineTime now) {
    {
        std::lock_guard<std::mutex> held(lock_);
        enabled_ = enabled;
    }
    take_arrived(now);
}

std::optional<LineTime> BulkOut::take_arrived(LineTime now) {
    std::lock_guard<std::mutex> held(lock_);
    std::uint64_t signalled = 0;
    (void)!read(completion_fd_, &signalled, sizeof signalled);
    io_event done{};
    timespec no_wait{};
    if (pending_ && syscall(SYS_io_getevents, context_, 0, 1, &done, &no_wait) == 1) {
        pending_ = false;
        if (done.res > 0) chip_.take(packet_.data(), static_cast<std::size_t>(done.res), now);
        // A read the endpoint refused (it is being disabled) is asked again a little later.
        if (done.res < 0 && enabled_) return now + std::chrono::milliseconds(1);
    }
    if (pending_ || !enabled_) return std::nullopt;
    const LineTime room = chip_.room_for_packet_at(now);
    if (room > now) return room;
    if (!submit()) return now + std::chrono::milliseconds(1);
    return std::nullopt;
}

void BulkOut::settle(LineTime now) {
    std::lock_guard<std::mutex> held(lock_);
    if (!pending_) return;
    io_event done{};
    syscall(SYS_io_cancel, context_, &request_, &done);
    timespec patience{0, 100'000'000};
    if (syscall(SYS_io_getevents, context_, 1, 1, &done, &patience) != 1) return;
    pending_ = false;
    if (done.res > 0) chip_.take(packet_.data(), static_cast<std::size_t>(done.res), now);
}

bool BulkOut::submit() {
    iocb *requests[] = {&request_};
    pending_ = syscall(SYS_io_submit, context_, 1, requests) == 1;
    return pending_;
}

}  // namespace ftdi_chip_model
