#include "driver/linux/roots.h"

#include <utility>

namespace ftd2xx_linux {
namespace {

Roots &current() {
    static Roots instance;
    return instance;
}

}  // namespace

const Roots &roots() { return current(); }

void set_roots(Roots replacement) { current() = std::move(replacement); }

}  // namespace ftd2xx_linux
