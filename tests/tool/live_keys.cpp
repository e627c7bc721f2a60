// Takes the console's keys as a live run does and names what each asks for, a line each, until
// one asks to stop. Then it waits for a key press, which it leaves unread as a run's closing steps
// would, and ends: by console_finish, or with --until-a-signal by a signal. Without a console it
// says so and names what a take gives there.
#include "console/console.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#if defined(_WIN32)
#include <vector>
#include <windows.h>
#endif

namespace {

const char *name_of(LiveKey key) {
    switch (key) {
    case LiveKey::none: return "none";
    case LiveKey::stop: return "stop";
    case LiveKey::next: return "next";
    case LiveKey::previous: return "previous";
    case LiveKey::hold: return "hold";
    case LiveKey::up: return "up";
    case LiveKey::down: return "down";
    case LiveKey::up_ten: return "up_ten";
    case LiveKey::down_ten: return "down_ten";
    case LiveKey::zero: return "zero";
    case LiveKey::full: return "full";
    }
    return "?";
}

// At once, whatever standard output is, so that a test types on cue.
void say(const char *line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

#if defined(_WIN32)
// The console goes when its last program ends, and with it what waits there, so what the end of
// the run left is counted here: the key presses, which a program that reads the console next
// would take for its own. A key's release may come after the end; no program takes it for a key.
void say_key_presses_left() {
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    std::vector<INPUT_RECORD> events(console_events_looked_at);
    DWORD seen = 0;
    if (input == INVALID_HANDLE_VALUE || !PeekConsoleInputW(input, events.data(), console_events_looked_at, &seen)) {
        say("key presses left: ?");
    } else {
        unsigned long presses = 0;
        for (DWORD i = 0; i < seen; ++i)
            presses += events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown;
        char line[32];
        std::snprintf(line, sizeof line, "key presses left: %lu", presses);
        say(line);
    }
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
}
#endif

}  // namespace

int main(int argc, char **argv) {
    const bool until_a_signal = argc == 2 && std::strcmp(argv[1], "--until-a-signal") == 0;
    if (!console_takes_keys()) {
        say("no console");
        say(name_of(console_take_key()));
        return 1;
    }
    say("ready");
    for (LiveKey key = LiveKey::none; key != LiveKey::stop;) {
        key = console_take_key();
        if (key != LiveKey::none) say(name_of(key));
        pause_briefly();
    }
    while (!console_key_waiting()) pause_briefly();
    say("key waiting");
    while (until_a_signal) std::this_thread::sleep_for(std::chrono::hours(1));
    const bool finished = console_finish();
#if defined(_WIN32)
    say_key_presses_left();
#endif
    return finished ? 0 : 1;
}
