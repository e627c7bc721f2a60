// The key test on the console's own input buffer: which waiting events count as a key press, that
// every event is still waiting after the test has looked at them, and that looking allocates
// nothing; and a live run's keys: what the events ask for, every one of them taken.
#include "allocation_count.h"
#include "console/console.h"
#include "console_input.h"

#include <gtest/gtest.h>

namespace {

using namespace console_input;

// One row for the key test: the events put in the input buffer, in order, and whether
// console_key_waiting must report a key press. The name becomes the end of the test's name, so it
// must be unique and usable in an identifier.
struct Waiting {
    const char *name;
    std::vector<INPUT_RECORD> events;
    bool key_press;
};

// Counts as a key press for the key test, yet asks for nothing in a live run, so both tables use
// it.
const INPUT_RECORD letter_pressed = key(Key::down, 'K', L'k');
// Releases, modifier and lock keys going down, and events that are not keys. no_key_presses
// repeats this list and divides by its size, so it must not be empty, and one real key press in it
// would spoil every case built from it.
const std::vector<INPUT_RECORD> none_a_key_press = {
    key(Key::up, VK_RETURN, L'\r'),
    key(Key::up, 'K', L'k'),
    key(Key::down, VK_SHIFT, 0, SHIFT_PRESSED),
    key(Key::down, VK_CONTROL, 0, LEFT_CTRL_PRESSED),
    key(Key::down, VK_MENU, 0, LEFT_ALT_PRESSED),
    key(Key::down, VK_CAPITAL, 0, CAPSLOCK_ON),
    key(Key::down, VK_NUMLOCK, 0, NUMLOCK_ON | ENHANCED_KEY),
    key(Key::down, VK_SCROLL, 0, SCROLLLOCK_ON),
    key(Key::up, VK_F5, 0),
    mouse_moved(),
    focus_gained(),
    window_resized(),
};

// Works on its own copy, so a shared list such as none_a_key_press stays as it was and calls can
// be nested.
std::vector<INPUT_RECORD> then(std::vector<INPUT_RECORD> events, const INPUT_RECORD &last) {
    events.push_back(last);
    return events;
}

// `count` events that are no key press, the pattern of none_a_key_press over and over.
std::vector<INPUT_RECORD> no_key_presses(std::size_t count) {
    std::vector<INPUT_RECORD> events;
    // With the 12 events above, event 12 is the first of them again and event 13 the second.
    for (std::size_t i = 0; i < count; ++i) events.push_back(none_a_key_press[i % none_a_key_press.size()]);
    return events;
}

std::vector<INPUT_RECORD> joined(std::vector<INPUT_RECORD> first, const std::vector<INPUT_RECORD> &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// With a limit of N events looked at, the last case queues 2N: N - 1 that do not count, the letter
// as the Nth, and N more. A look one event shorter would miss the letter.
const Waiting cases[] = {
    {"Nothing", {}, false},
    {"LetterPressed", {letter_pressed}, true},
    {"LetterReleased", {key(Key::up, 'K', L'k')}, false},
    {"ShiftAlone", {key(Key::down, VK_SHIFT, 0, SHIFT_PRESSED)}, false},
    {"CtrlAlone", {key(Key::down, VK_CONTROL, 0, LEFT_CTRL_PRESSED)}, false},
    {"CapsLockAlone", {key(Key::down, VK_CAPITAL, 0, CAPSLOCK_ON)}, false},
    {"EnterReleased", {key(Key::up, VK_RETURN, L'\r')}, false},
    {"EnterPressed", {key(Key::down, VK_RETURN, L'\r')}, true},
    {"F5Pressed", {key(Key::down, VK_F5, 0)}, true},
    {"F12Pressed", {key(Key::down, VK_F12, 0)}, true},
    {"PageDownPressed", {key(Key::down, VK_NEXT, 0, ENHANCED_KEY)}, true},
    {"LeftArrowPressed", {key(Key::down, VK_LEFT, 0, ENHANCED_KEY)}, true},
    {"DeletePressed", {key(Key::down, VK_DELETE, 0, ENHANCED_KEY)}, true},
    {"MouseMoved", {mouse_moved()}, false},
    {"ShiftedLetter", {key(Key::down, VK_SHIFT, 0, SHIFT_PRESSED), key(Key::down, 'K', L'K', SHIFT_PRESSED)}, true},
    {"ManyEventsButNoKeyPress", none_a_key_press, false},
    {"KeyPressBehindManyEvents", then(none_a_key_press, letter_pressed), true},
    // The last event the key test looks at, with as many again waiting behind it.
    {"KeyPressBehindAllButOneOfTheEventsLookedAt",
     joined(then(no_key_presses(console_events_looked_at - 1), letter_pressed),
            no_key_presses(console_events_looked_at)),
     true},
};

// The console with a case's events waiting, and with none once the case is over.
template <class Case>
class ConsoleWithEvents : public testing::TestWithParam<Case> {
protected:
    // A failed assertion here skips the test's body, but TearDown still runs.
    void SetUp() override {
        input_ = open();
        ASSERT_NE(input_, INVALID_HANDLE_VALUE) << "no console: run this in a terminal";
        ASSERT_TRUE(replace_waiting(input_, this->GetParam().events));
    }
    void TearDown() override {
        if (input_ != INVALID_HANDLE_VALUE) {
            // The buffer belongs to the console, not to this handle, so events left in it would
            // reach whatever reads the console next.
            replace_waiting(input_, {});
            CloseHandle(input_);
        }
    }
    HANDLE input_ = INVALID_HANDLE_VALUE;
};

class WaitingEvents : public ConsoleWithEvents<Waiting> {};

TEST_P(WaitingEvents, CountAsAKeyPressOnlyWithAKeyDownThatTypesOrMoves) {
    EXPECT_EQ(console_key_waiting(), GetParam().key_press);
    EXPECT_EQ(console_key_waiting(), GetParam().key_press) << "the second look must see the same";
}

TEST_P(WaitingEvents, AreAllStillWaitingAfterTheKeyTest) {
    // The answer is dropped on purpose, since this test is about what the look leaves behind.
    console_key_waiting();
    const std::vector<INPUT_RECORD> after = waiting(input_);
    // Must stop the test on a mismatch, because the loop indexes both lists by one size.
    ASSERT_EQ(after.size(), GetParam().events.size());
    // The comparison is written out because EXPECT_EQ would compare inside gtest, where
    // console_input's operator== is not found for a global type.
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(after[i] == GetParam().events[i]) << "event " << i;
}

INSTANTIATE_TEST_SUITE_P(Events, WaitingEvents, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Waiting> &info) { return std::string(info.param.name); });

// One row for a live run: the events waiting and the single request console_take_key must return
// for them.
struct Taken {
    const char *name;
    std::vector<INPUT_RECORD> events;
    LiveKey asks;
};

const INPUT_RECORD right_pressed = key(Key::down, VK_RIGHT, 0, ENHANCED_KEY);

// In FirstThatMeansSomething, 12 ignored events come before Right and then q, and the answer is
// next, not stop. CtrlQ has q's virtual key but the character 0x11, and asks for nothing, while
// Ctrl with Left still means previous.
const Taken taken_cases[] = {
    {"Nothing", {}, LiveKey::none},
    {"Escape", {key(Key::down, VK_ESCAPE, L'\x1b')}, LiveKey::stop},
    {"q", {key(Key::down, 'Q', L'q')}, LiveKey::stop},
    {"ShiftQ", {key(Key::down, VK_SHIFT, 0, SHIFT_PRESSED), key(Key::down, 'Q', L'Q', SHIFT_PRESSED)}, LiveKey::stop},
    {"Right", {right_pressed}, LiveKey::next},
    {"Left", {key(Key::down, VK_LEFT, 0, ENHANCED_KEY)}, LiveKey::previous},
    {"CtrlLeft", {key(Key::down, VK_LEFT, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED)}, LiveKey::previous},
    {"Space", {key(Key::down, VK_SPACE, L' ')}, LiveKey::hold},
    {"Up", {key(Key::down, VK_UP, 0, ENHANCED_KEY)}, LiveKey::up},
    {"Down", {key(Key::down, VK_DOWN, 0, ENHANCED_KEY)}, LiveKey::down},
    {"NumpadUpWithoutNumLock", {key(Key::down, VK_UP, 0)}, LiveKey::up},
    {"PageUp", {key(Key::down, VK_PRIOR, 0, ENHANCED_KEY)}, LiveKey::up_ten},
    {"PageDown", {key(Key::down, VK_NEXT, 0, ENHANCED_KEY)}, LiveKey::down_ten},
    {"Zero", {key(Key::down, '0', L'0')}, LiveKey::zero},
    {"NumpadZero", {key(Key::down, VK_NUMPAD0, L'0', NUMLOCK_ON)}, LiveKey::zero},
    {"f", {key(Key::down, 'F', L'f')}, LiveKey::full},
    {"ShiftF", {key(Key::down, 'F', L'F', SHIFT_PRESSED)}, LiveKey::full},
    {"Released",
     {key(Key::up, 'Q', L'q'), key(Key::up, VK_ESCAPE, L'\x1b'), key(Key::up, VK_RIGHT, 0, ENHANCED_KEY)},
     LiveKey::none},
    {"OtherLetter", {letter_pressed}, LiveKey::none},
    {"CtrlQ", {key(Key::down, 'Q', L'\x11', LEFT_CTRL_PRESSED)}, LiveKey::none},
    {"F5", {key(Key::down, VK_F5, 0)}, LiveKey::none},
    {"NoKeyPresses", none_a_key_press, LiveKey::none},
    {"FirstThatMeansSomething", then(then(none_a_key_press, right_pressed), key(Key::down, 'Q', L'q')), LiveKey::next},
    // More than one read takes, and the key press in the last.
    {"BehindMoreEventsThanARead", then(no_key_presses(2 * console_events_looked_at + 1), right_pressed), LiveKey::next},
};

class TakenEvents : public ConsoleWithEvents<Taken> {};

TEST_P(TakenEvents, AskForWhatTheFirstKeyPressThatMeansSomethingDoesAndAllAreTaken) {
    EXPECT_EQ(console_take_key(), GetParam().asks);
    // The whole buffer is emptied, not just the part up to the key that answered: a q queued
    // behind Right is dropped with it.
    EXPECT_EQ(waiting(input_).size(), 0u);
    EXPECT_EQ(console_take_key(), LiveKey::none) << "nothing is left for a second take";
}

INSTANTIATE_TEST_SUITE_P(Events, TakenEvents, testing::ValuesIn(taken_cases),
                         [](const testing::TestParamInfo<Taken> &info) { return std::string(info.param.name); });

// Events pile up while the run goes on, since none is taken away: looking at them again and again,
// however many there are, allocates nothing.
TEST(KeyTest, AllocatesNothingWhileEventsPileUp) {
    HANDLE input = open();
    ASSERT_NE(input, INVALID_HANDLE_VALUE) << "no console: run this in a terminal";
    ASSERT_TRUE(replace_waiting(input, {}));
    console_key_waiting();  // the first key test of this process opens the console's input
    bool key_seen = false;
    unsigned allocated = 0;
    // The last size is more than one look covers. Inside the loop this name hides console_input's
    // waiting function.
    for (std::size_t waiting : {std::size_t{1}, std::size_t{100}, std::size_t{3 * console_events_looked_at}}) {
        const std::vector<INPUT_RECORD> events = no_key_presses(waiting);
        ASSERT_TRUE(replace_waiting(input, events));
        // Read only after the events are built and queued, since the vector itself allocates
        // through operator new.
        const unsigned before = allocation_count::so_far();
        // The operator |= does not short-circuit, so all three looks happen even after a key is
        // seen. Nothing is checked here, so that gtest's own allocations stay out of the count.
        for (int look = 0; look < 3; ++look) key_seen |= console_key_waiting();
        allocated += allocation_count::so_far() - before;
    }
    // Covers nine looks, three at each size, and only allocations made through operator new.
    EXPECT_EQ(allocated, 0u);
    EXPECT_FALSE(key_seen);
    replace_waiting(input, {});
    CloseHandle(input);
}

}  // namespace
