/*
 * Holds the help text as an array of lines and prints it, or the version, through console_print.
 * main.cpp calls these for Request::help and Request::version and returns status_stopped, before
 * the driver or a device is touched. The ranges are written out by hand, so they must follow
 * command_line.cpp and option_range: 0.1 to 60 seconds is 100000 to 60000000 microseconds there.
 * The exit statuses differ by platform: -1 shows as 255 on POSIX systems, which keep its low eight
 * bits.
 */
#include "app/help.h"

#include "console/console.h"

namespace {

// Within 80 columns.
constexpr const char *usage[] = {
    "Usage: dmxtest [options] [value]",
    "Sends DMX512 frames (a break, start code 0, 512 slots of one value) to the",
    "first FTDI-based interface listed, with a running count, until a key stops it.",
    "value  the level of every slot, 255 without it: a decimal number reduced",
    "       modulo 256 (300 sends 44, -1 sends 255, 12abc sends 12, abc sends 0).",
    "Options, before or after the value (-- ends them):",
    "  --list            list the interfaces; open none, send nothing",
    "  --channels LIST   only these carry the value, such as 1-4,10,20-24; others 0;",
    "                    an item's own level after =, as 1-512=0,5=255,7-9=128",
    "  --walk SECONDS    one channel at a time, SECONDS each, in turn (0.1 to 60,",
    "                    and a frame's time at least: 1 at --rate 1)",
    "  --footprint N     a walk lights a fixture of N channels at a time, from the",
    "                    lowest chosen up, each at the first fixture's levels",
    "  --ramp SECONDS    the level from 0 up to the value and back over SECONDS",
    "                    (0.1 to 60, and four frames' time at least: 4 at --rate 1)",
    "  --break US        a break of at least US microseconds (92 to 1000000)",
    "  --mab US          a mark after break of at least US microseconds (12 to",
    "                    1000000)",
    "  --rate HZ         HZ frames a second, from 1 up to what the line allows (44",
    "                    for 512 slots); without it, as fast as the line allows",
    "  --slots N         frames of N slots (1 to 512)",
    "  --start-code N    the start code (0 to 255)",
    "  --frames N        stop after N frames, as after a key",
    "  --device ID       the interface of this index or serial number in --list",
    "  --live            keys steer the run and are taken (a terminal is needed):",
    "                    q or Esc stops; Right and Left step the walk; Space holds",
    "                    and goes on; Up and Down move the levels by 1, Page Up and",
    "                    Page Down by 10; 0 sets them to 0, f to full",
    "With options, the progress line shows the frames a second the line carried.",
    "Keys   any key stops it, within a few milliseconds whatever the timing,",
    "       setting RTS again; Ctrl+C ends it at once, without that.",
#if defined(_WIN32)
    "Exit   0 after a key, --frames, --list, --help or --version, or when no",
    "       interface is attached; -1 after a failure; 2 after a mistaken option",
    "       (nothing is then sent).",
    "More   README-windows.txt beside dmxtest.exe: the virtual interface and its",
    "       variables.",
#else
    "Exit   0 after a key, --frames, --list, --help or --version, or when no",
    "       interface is attached; 255 after a failure; 2 after a mistaken option",
    "       (nothing is then sent).",
    "More   man dmxtest: the options, the driver's variables (DMXTEST_LINUX_TRACE,",
    "       DMXTEST_LINUX_INTERFACES), the virtual interface's (DMXTEST_VIRTUAL_*)",
    "       and the files it uses.",
#endif
    "dmxtest --help, -h, -?, /? or /h, wherever it stands before --, or --version",
    "prints this or its version and sends nothing.",
};

}  // namespace

// Prints the array in order, one call a line; the loop takes its length from the array, so added
// lines need no count. Each line needs its comma, since C++ joins adjacent string literals and two
// lines would run together.
void print_usage() {
    // The text goes through %s rather than as the format, so a percent sign in a help line would
    // print as it stands.
    for (const char *line : usage) console_print("%s\n", line);
}

// DMXTEST_VERSION must expand to a null-terminated char string, as %s reads up to the zero; a bare
// number would not do.
void print_version() { console_print("dmxtest %s\n", DMXTEST_VERSION); }
