#include "app/command_line.h"
#include "app/help.h"
#include "app/run_sequence.h"
#include "console/console.h"

namespace {

int run(const CommandLine &command_line) {
    if (!command_line.mistake.empty()) {
        console_print_error(command_line.mistake.c_str());
        return status_refused;
    }
    switch (command_line.request) {
    case Request::help: print_usage(); return status_stopped;
    case Request::version: print_version(); return status_stopped;
    case Request::list: return list_only();
    case Request::run: break;
    }
    // Before anything is listed or sent: a live run without keys to take would be a plain one.
    if (command_line.transmission.live && !console_takes_keys()) {
        console_print_error("dmxtest: --live takes its keys from a terminal (on Windows, a console), and there is "
                            "none; see dmxtest --help\n");
        return status_refused;
    }
    return run_sequence(command_line.transmission, command_line.device);
}

}  // namespace

// Output that could not be written fails the run, whatever the run's own outcome.
int main(int argc, char *argv[]) {
    if (!console_start()) return status_failed;
    const int status = run(read_command_line(argc, argv));
    return console_finish() ? status : status_failed;
}
