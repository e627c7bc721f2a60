/*
 * Maps the name of each chip model mode to the function that judges it.
 */
#include "tests/qemu/chip_model/checks.h"
#include "tests/qemu/guest_runs.h"

namespace guest_check {

const std::vector<RunMode> &chip_model_modes() {
    using namespace chip_model;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. "recover" and "pause" share one checker.
    static const std::vector<RunMode> modes = {{"key", check_key},         {"unplug", check_unplug},
                                               {"stalled", check_stalled}, {"recover", check_cts_off},
                                               {"pause", check_cts_off},   {"careless", check_careless},
                                               {"held", check_held},       {"escapes", check_escapes},
                                               {"counted", check_counted}, {"chosen", check_chosen},
                                               {"live", check_live}};
    return modes;
}

}  // namespace guest_check
