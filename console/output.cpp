#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Big enough that one message never fills the buffer, so each flush is one write.
char output_buffer[BUFSIZ];
// Why the first write that failed did; taken at once, while the system still tells it.
char write_failure[128] = "";

void note_write_failure() {
    if (write_failure[0] == '\0' && std::ferror(stdout)) describe_last_failure(write_failure, sizeof write_failure);
}

bool prepare_standard_output() {
    std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    return standard_output_is_character_device();
}

}  // namespace

void console_print(const char *format, ...) {
    static const bool whole_at_once = prepare_standard_output();
    char message[256];
    std::va_list fields, again;
    va_start(fields, format);
    va_copy(again, fields);
    const int length = std::vsnprintf(message, sizeof message, format, fields);
    va_end(fields);
    // Only a long list of channels needs more room than a message has.
    std::vector<char> longer;
    if (length >= static_cast<int>(sizeof message)) {
        longer.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(longer.data(), longer.size(), format, again);
    }
    va_end(again);
    if (length < 0) return;
    std::fwrite(longer.empty() ? message : longer.data(), 1, static_cast<std::size_t>(length), stdout);
    if (whole_at_once) std::fflush(stdout);
    note_write_failure();
}

void console_print_error(const char *line) { std::fputs(line, stderr); }

bool report_failure(const char *message) {
    console_print("%s", message);
    return false;
}

bool console_start() {
    if (open_closed_standard_streams()) return true;
    char failure[128];
    describe_last_failure(failure, sizeof failure);
    std::fprintf(stderr, "Can't open the null device for a closed standard stream: %s\n", failure);
    return false;
}

// Standard output is what failed, so the one report goes to standard error.
bool console_finish() {
    restore_console();
    std::fflush(stdout);
    note_write_failure();
    if (write_failure[0] == '\0') return true;
    std::fprintf(stderr, "Can't write output: %s\n", write_failure);
    return false;
}
