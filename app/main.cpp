#include "app/run_sequence.h"
#include "console/console.h"

int main(int argc, char *argv[]) { return console_finish(run_sequence(argc, argv)); }
