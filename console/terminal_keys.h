// A terminal's bytes as the keys a person pressed: a byte a key, but for the escape sequences that
// the arrow and page keys send, each of them one key.
#pragma once

#include "console/console.h"

#include <cstddef>
#include <string_view>

// What bytes read from a terminal give: what the first key among them that means something asks
// for, and how many of the bytes, from the first, are whole keys. The rest is the start of an
// escape sequence that bytes still to come may end. With none to come every byte is part of a
// whole key: an Esc with nothing after it is the Esc key, and a sequence cut short a key that
// means nothing.
struct TerminalKeys {
    LiveKey first = LiveKey::none;
    std::size_t whole = 0;
};

TerminalKeys terminal_keys(std::string_view bytes, bool more_may_follow);
