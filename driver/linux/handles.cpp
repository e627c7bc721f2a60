#include "driver/linux/handles.h"

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

namespace ftd2xx_linux {
namespace {

struct Registry {
    std::mutex lock;
    std::uintptr_t last_given = 0;
    std::map<std::uintptr_t, std::shared_ptr<OpenPort>> ports;
};

Registry &registry() {
    static Registry instance;
    return instance;
}

std::uintptr_t number_of(FT_HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

FT_HANDLE register_port(std::shared_ptr<OpenPort> open) {
    Registry &all = registry();
    std::lock_guard<std::mutex> held(all.lock);
    // The all-ones value is INVALID_HANDLE_VALUE; the one before it is the last to give.
    if (all.last_given == std::numeric_limits<std::uintptr_t>::max() - 1) return INVALID_HANDLE_VALUE;
    const std::uintptr_t number = ++all.last_given;
    all.ports.emplace(number, std::move(open));
    return reinterpret_cast<FT_HANDLE>(number);
}

std::shared_ptr<OpenPort> find_port(FT_HANDLE handle) {
    Registry &all = registry();
    std::lock_guard<std::mutex> held(all.lock);
    auto found = all.ports.find(number_of(handle));
    return found == all.ports.end() ? nullptr : found->second;
}

std::shared_ptr<OpenPort> release_port(FT_HANDLE handle) {
    Registry &all = registry();
    std::lock_guard<std::mutex> held(all.lock);
    auto found = all.ports.find(number_of(handle));
    if (found == all.ports.end()) return nullptr;
    std::shared_ptr<OpenPort> open = std::move(found->second);
    all.ports.erase(found);
    return open;
}

}  // namespace ftd2xx_linux
