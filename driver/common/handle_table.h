// The device handles a driver library gives out. A handle is a number counted up from 1, never an
// address: a closed handle is never given again within the process, so it cannot reach a device
// opened after it, and a handle that was never given reaches nothing.
#pragma once

#include "driver/ftd2xx.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace ftd2xx_common {

template <typename Open>
class HandleTable {
public:
    // INVALID_HANDLE_VALUE once every number has been given.
    FT_HANDLE add(std::shared_ptr<Open> open) {
        std::lock_guard<std::mutex> held(lock_);
        // The all-ones value is INVALID_HANDLE_VALUE; the one before it is the last to give.
        if (last_given_ == std::numeric_limits<std::uintptr_t>::max() - 1) return INVALID_HANDLE_VALUE;
        const std::uintptr_t number = ++last_given_;
        open_.emplace(number, std::move(open));
        return reinterpret_cast<FT_HANDLE>(number);
    }

    // Nothing for a handle that is not open. What it stands for stays while a caller holds it.
    std::shared_ptr<Open> find(FT_HANDLE handle) const {
        std::lock_guard<std::mutex> held(lock_);
        auto found = open_.find(number_of(handle));
        return found == open_.end() ? nullptr : found->second;
    }

    std::shared_ptr<Open> remove(FT_HANDLE handle) {
        std::lock_guard<std::mutex> held(lock_);
        auto found = open_.find(number_of(handle));
        if (found == open_.end()) return nullptr;
        std::shared_ptr<Open> open = std::move(found->second);
        open_.erase(found);
        return open;
    }

private:
    static std::uintptr_t number_of(FT_HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

    mutable std::mutex lock_;
    std::uintptr_t last_given_ = 0;
    std::map<std::uintptr_t, std::shared_ptr<Open>> open_;
};

}  // namespace ftd2xx_common
