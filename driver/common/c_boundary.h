// The driver operations are called from C: no exception may cross into the caller.
#pragma once

namespace ftd2xx_common {

// What an operation gives back when anything inside it throws (only allocation can).
template <typename Result, typename Operation>
Result guarded(Result on_failure, Operation operation) noexcept {
    try {
        return operation();
    } catch (...) {
        return on_failure;
    }
}

}  // namespace ftd2xx_common
