#include "app/help.h"
#include "app/run_sequence.h"
#include "console/console.h"

// Output that could not be written fails the run, whatever the run's own outcome.
int main(int argc, char *argv[]) {
    if (!console_start()) return status_failed;
    const int status = answered_help_or_version(argc, argv) ? status_stopped : run_sequence(argc, argv);
    return console_finish() ? status : status_failed;
}
