// The platform's console: how messages leave, and the keys pressed at it.
#pragma once

#include <cstddef>
#include <string_view>

// Formats one message (%u and %s fields) and sends it: on a console it has left whole before
// this returns; into a file or a pipe it is held until console_finish.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void console_print(const char *format, ...);

// Writes a line on standard error, at once: a mistake on the command line, which no output of a
// run follows.
void console_print_error(const char *line);

// Prints a failure's one message; returns false, so that a step ends with it.
bool report_failure(const char *message);

// True when a key press waits at the console's own input; never waits and never reads it.
bool console_key_waiting();

// What a key pressed in a live run asks for.
enum class LiveKey { none, stop, next, previous, hold, up, down, up_ten, down_ten, zero, full };

// Whether the console's own input is there for a live run's keys (a terminal on POSIX, the
// console on Windows), opening it as the key test does; false without one. Once it said so, the
// end of the run discards the keys left unread, so that none reaches the shell.
bool console_takes_keys();

// Takes every key press waiting at the console, never waiting for one, and returns what the
// first that means something asks for (none when none does); the others, and keys that mean
// nothing, are taken too, so that nothing is left for the shell.
LiveKey console_take_key();

#if defined(_WIN32)
// How many of the events waiting at the console the key test looks at, the oldest first. A peek
// shows only the oldest events and none may be taken away, so a key press behind more than this
// many others is not seen. The bound is far above what a person queues before pressing a key, and
// its 40 KiB stay within the 64 KiB heap that older consoles share out to each call's buffer.
constexpr unsigned long console_events_looked_at = 2048;
#endif

// Starts the console's part of a run, before anything opens a file: a standard stream that is
// closed is opened on the null device, so that no file opened later takes its place and the
// output. False when that fails; standard error then says why.
bool console_start();

// Ends the console's part of a run: held output is flushed and the console is left as it was
// found. False when some of the output could not be written; standard error then says why.
bool console_finish();

// Platform parts of the console.
bool open_closed_standard_streams();
// Puts why the call just made failed into text, as the system tells it, without a line end.
void describe_last_failure(char *text, std::size_t size);
bool standard_output_is_character_device();
// Writes a message, UTF-8, on a console that takes letters rather than bytes (Windows', whose code
// page would show other letters for the bytes) and says whether it did; false where standard
// output takes the bytes themselves, and where the console refused them.
bool written_as_letters(std::string_view message);
void restore_console();
