#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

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

// The message in a buffer kept from one message to the next, so that a run's progress lines
// allocate nothing; one longer than any before (a path may run to 32767 letters) makes it grow.
std::string_view formatted(const char *format, std::va_list fields) {
    static std::string message(2048, '\0');
    std::va_list again;
    va_copy(again, fields);
    int length = std::vsnprintf(message.data(), message.size(), format, fields);
    if (length >= 0 && static_cast<std::size_t>(length) >= message.size()) {
        message.resize(static_cast<std::size_t>(length) + 1);
        length = std::vsnprintf(message.data(), message.size(), format, again);
    }
    va_end(again);
    return std::string_view(message.data(), length < 0 ? 0 : static_cast<std::size_t>(length));
}

}  // namespace

void console_print(const char *format, ...) {
    static const bool whole_at_once = prepare_standard_output();
    std::va_list fields;
    va_start(fields, format);
    const std::string_view message = formatted(format, fields);
    va_end(fields);
    if (whole_at_once && written_as_letters(message)) return;
    std::fwrite(message.data(), 1, message.size(), stdout);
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
