#include "console/terminal_keys.h"

namespace {

constexpr char escape = '\x1b';

// A control sequence (ESC [, or ESC O in the application cursor mode) is its parameter bytes,
// then its intermediate bytes, then the final byte that ends it.
bool is_parameter(char byte) { return byte >= 0x30 && byte <= 0x3f; }
bool is_intermediate(char byte) { return byte >= 0x20 && byte <= 0x2f; }
bool is_final(char byte) { return byte >= 0x40 && byte <= 0x7e; }

struct Key {
    enum { whole, unfinished } state = whole;
    std::size_t length = 1;
    LiveKey asks = LiveKey::none;
};

LiveKey key_of_byte(char byte) {
    switch (byte) {
    case 'q':
    case 'Q': return LiveKey::stop;
    case ' ': return LiveKey::hold;
    case '0': return LiveKey::zero;
    case 'f':
    case 'F': return LiveKey::full;
    default: return LiveKey::none;
    }
}

LiveKey arrow(char final_byte) {
    switch (final_byte) {
    case 'A': return LiveKey::up;
    case 'B': return LiveKey::down;
    case 'C': return LiveKey::next;
    case 'D': return LiveKey::previous;
    default: return LiveKey::none;
    }
}

// The arrows whatever the modifiers (ESC [ 1 ; 5 C is Ctrl+Right), the page keys as ESC [ 5 ~
// and ESC [ 6 ~, with modifiers after a semicolon. A sequence with intermediate bytes is none of
// them.
LiveKey key_of_sequence(std::string_view parameters, bool has_intermediates, char final_byte) {
    if (has_intermediates) return LiveKey::none;
    if (final_byte != '~') return arrow(final_byte);
    const std::string_view first = parameters.substr(0, parameters.find(';'));
    if (first == "5") return LiveKey::up_ten;
    if (first == "6") return LiveKey::down_ten;
    return LiveKey::none;
}

// The control sequence whose ESC is at `escape_at`, its introducer after it.
Key control_sequence(std::string_view bytes, std::size_t escape_at, bool more_may_follow) {
    const std::size_t parameters = escape_at + 2;
    std::size_t end = parameters;
    while (end < bytes.size() && is_parameter(bytes[end])) ++end;
    const std::size_t intermediates = end;
    while (end < bytes.size() && is_intermediate(bytes[end])) ++end;
    const std::size_t length = end - escape_at;
    if (end == bytes.size()) return {more_may_follow ? Key::unfinished : Key::whole, length};
    // A byte that no sequence holds cuts this one short: it is a key of its own.
    if (!is_final(bytes[end])) return {Key::whole, length};
    return {Key::whole, length + 1,
            key_of_sequence(bytes.substr(parameters, intermediates - parameters), end > intermediates, bytes[end])};
}

// The key that begins with the ESC at `escape_at`. A byte after it other than a sequence's
// introducer is that key with Alt, which means nothing here; another ESC begins a key of its own.
Key key_after_escape(std::string_view bytes, std::size_t escape_at, bool more_may_follow) {
    if (escape_at + 1 == bytes.size())
        return more_may_follow ? Key{Key::unfinished} : Key{Key::whole, 1, LiveKey::stop};
    const char next = bytes[escape_at + 1];
    if (next == escape) return {Key::whole, 1, LiveKey::stop};
    if (next != '[' && next != 'O') return {Key::whole, 2};
    return control_sequence(bytes, escape_at, more_may_follow);
}

}  // namespace

TerminalKeys terminal_keys(std::string_view bytes, bool more_may_follow) {
    TerminalKeys keys;
    while (keys.whole < bytes.size()) {
        const Key key = bytes[keys.whole] == escape ? key_after_escape(bytes, keys.whole, more_may_follow)
                                                    : Key{Key::whole, 1, key_of_byte(bytes[keys.whole])};
        if (key.state == Key::unfinished) break;
        if (keys.first == LiveKey::none) keys.first = key.asks;
        keys.whole += key.length;
    }
    return keys;
}
