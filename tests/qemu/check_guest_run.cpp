// Checks, from the host, one run of a mode of tests/qemu/modes in a QEMU guest, by the checker of
// its chip's mode; or, with `chips`, names the chip model's chips, one a line, for run_guest.sh.
//   check_guest_run usb-serial|CHIP MODE VALUE RUN_FOLDER FRAMES [OPTION...]
//   check_guest_run chips
#include "guest_runs.h"
#include "tests/ftdi_chip_model/chip_types.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace guest_check {

bool Run::with(const std::string &option) const {
    return std::find(options.begin(), options.end(), option) != options.end();
}

std::optional<std::string> Run::tool_option(const std::string &name) const {
    const std::string given = "--" + name + "=";
    for (const std::string &option : options)
        if (option.rfind(given, 0) == 0) return option.substr(given.size());
    return std::nullopt;
}

}  // namespace guest_check

int main(int argc, char *argv[]) {
    using namespace guest_check;
    if (argc == 2 && std::string(argv[1]) == "chips") {
        std::printf("%s\n", ftdi_chip_model::chip_names("\n").c_str());
        return 0;
    }
    if (argc < 6) {
        std::fprintf(stderr, "usage: check_guest_run usb-serial|%s MODE VALUE RUN_FOLDER FRAMES [OPTION...]\n",
                     ftdi_chip_model::chip_names("|").c_str());
        return 2;
    }
    Run run;
    run.chip = argv[1];
    run.mode = argv[2];
    run.value = static_cast<unsigned>(std::atoi(argv[3])) & 0xff;
    run.folder = argv[4];
    run.frames = static_cast<unsigned>(std::atoi(argv[5]));
    run.options.assign(argv + 6, argv + argc);
    const std::vector<RunMode> &modes = run.chip == "usb-serial" ? usb_serial_modes() : chip_model_modes();
    for (const RunMode &mode : modes)
        if (run.mode == mode.name) return mode.check(run);
    std::fprintf(stderr, "check_guest_run: %s has no mode %s\n", run.chip.c_str(), run.mode.c_str());
    return 2;
}
