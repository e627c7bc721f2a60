// The key test on the console's own input buffer: which waiting events count as a key press, and
// that every event is still waiting after the test has looked at them.
#include "console/console.h"
#include "console_input.h"

#include <gtest/gtest.h>

namespace {

using namespace console_input;

struct Waiting {
    const char *name;
    std::vector<INPUT_RECORD> events;
    bool key_press;
};

const INPUT_RECORD letter_pressed = key(Key::down, 'K', L'k');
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

std::vector<INPUT_RECORD> then(std::vector<INPUT_RECORD> events, const INPUT_RECORD &last) {
    events.push_back(last);
    return events;
}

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
};

class WaitingEvents : public testing::TestWithParam<Waiting> {
protected:
    void SetUp() override {
        input_ = open();
        ASSERT_NE(input_, INVALID_HANDLE_VALUE) << "no console: run this in a terminal";
        ASSERT_TRUE(replace_waiting(input_, GetParam().events));
    }
    void TearDown() override {
        if (input_ != INVALID_HANDLE_VALUE) {
            replace_waiting(input_, {});
            CloseHandle(input_);
        }
    }
    HANDLE input_ = INVALID_HANDLE_VALUE;
};

TEST_P(WaitingEvents, CountAsAKeyPressOnlyWithAKeyDownThatTypesOrMoves) {
    EXPECT_EQ(console_key_waiting(), GetParam().key_press);
    EXPECT_EQ(console_key_waiting(), GetParam().key_press) << "the second look must see the same";
}

TEST_P(WaitingEvents, AreAllStillWaitingAfterTheKeyTest) {
    console_key_waiting();
    const std::vector<INPUT_RECORD> after = waiting(input_);
    ASSERT_EQ(after.size(), GetParam().events.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(after[i] == GetParam().events[i]) << "event " << i;
}

INSTANTIATE_TEST_SUITE_P(Events, WaitingEvents, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Waiting> &info) { return std::string(info.param.name); });

}  // namespace
