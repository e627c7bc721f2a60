#include "console/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// Big enough that one message never fills the buffer, so each flush is one write.
char output_buffer[BUFSIZ];

bool prepare_standard_output() {
    std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    return standard_output_is_character_device();
}

}  // namespace

void console_print(const char *format, ...) {
    static const bool whole_at_once = prepare_standard_output();
    char message[256];
    std::va_list fields;
    va_start(fields, format);
    int length = std::vsnprintf(message, sizeof message, format, fields);
    va_end(fields);
    if (length < 0) return;
    std::fwrite(message, 1, std::min(static_cast<std::size_t>(length), sizeof message - 1), stdout);
    if (whole_at_once) std::fflush(stdout);
}

bool report_failure(const char *message) {
    console_print("%s", message);
    return false;
}

int console_finish(int status) {
    restore_console();
    std::fflush(stdout);
    return status;
}
