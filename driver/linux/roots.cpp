/*
 * Holds the process's one set of roots and counts how often it is replaced.
 */
#include "driver/linux/roots.h"

#include <utility>

namespace ftd2xx_linux {
namespace {

// Built at first use, so static initialisation order does not matter.
Roots &current() {
    static Roots instance;
    return instance;
}

unsigned long generation = 0;

}  // namespace

const Roots &roots() { return current(); }

void set_roots(Roots replacement) {
    current() = std::move(replacement);
    ++generation;
}

unsigned long roots_generation() { return generation; }

}  // namespace ftd2xx_linux
