/*
 * Matches the first argument against three exact words and prints the version or the usage table
 * through console_print. The result tells main whether to skip the run, so a help request ends
 * without reaching a device.
 */
#include "app/help.h"

#include "console/console.h"

#include <cstring>

namespace {

// A person reaching for --help on a live rig must not black it out, so this text is all it does.
constexpr const char *usage[] = {
    "Usage: dmxtest [value]",
    "Sends DMX512 frames (a break, start code 0, 512 slots of one value) to the first FTDI-based",
    "interface listed, with a running count, until a key is pressed.",
    "value  the level of every slot, 255 without it: a decimal number reduced modulo 256",
    "       (300 sends 44, -1 sends 255, 12abc sends 12, abc sends 0).",
    "Keys   any key stops it, setting RTS again; Ctrl+C ends it at once, without that.",
#if defined(_WIN32)
    "Exit   0 after a key or when no interface is attached, -1 after a failure.",
    "More   README-windows.txt beside dmxtest.exe: the virtual interface and its variables.",
#else
    "Exit   0 after a key or when no interface is attached, 255 after a failure.",
    "More   man dmxtest: the driver's variables (DMXTEST_LINUX_TRACE, DMXTEST_LINUX_INTERFACES),",
    "       the virtual interface's (DMXTEST_VIRTUAL_*) and the files it uses.",
#endif
    "dmxtest --help, -h or --version prints this or its version and sends nothing.",
};

bool is(const char *argument, const char *word) { return std::strcmp(argument, word) == 0; }

}  // namespace

bool answered_help_or_version(int argc, char *argv[]) {
    // argv[1] is an argument only from a count of 2; with none, the run goes ahead.
    if (argc < 2) return false;
    if (is(argv[1], "--version")) {
        console_print("dmxtest %s\n", DMXTEST_VERSION);
        return true;
    }
    // Words such as -1 or 12abc return false here and are left to be read as the channel value.
    if (!is(argv[1], "--help") && !is(argv[1], "-h")) return false;
    // One message per line, because console_print cuts a message at 255 characters.
    for (const char *line : usage) console_print("%s\n", line);
    return true;
}
