// A process without a console at its first key test: no key is ever waiting nor taken, a live
// run's keys are refused, and the console's input is not looked for again, not even once a
// console with a key press waiting is there.
#include "console/console.h"
#include "console_input.h"

#include <gtest/gtest.h>

namespace {

using namespace console_input;

constexpr wchar_t hold_console_argument[] = L"--hold-console";

// A copy of this program that only holds on to our console while we leave it.
PROCESS_INFORMATION start_console_holder() {
    wchar_t command_line[MAX_PATH + 32] = L"\"";
    GetModuleFileNameW(nullptr, command_line + 1, MAX_PATH);
    wcscat_s(command_line, L"\" ");
    wcscat_s(command_line, hold_console_argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION holder{};
    if (!CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &holder))
        holder.dwProcessId = 0;
    return holder;
}

// The holder is attached to the console once it has started; until then attaching fails.
bool attach_to_console_of(const PROCESS_INFORMATION &holder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (AttachConsole(holder.dwProcessId)) return true;
        Sleep(50);
    }
    return false;
}

TEST(KeyTestWithoutConsole, NeverSeesAKeyAndDoesNotLookForTheConsoleAgain) {
    const PROCESS_INFORMATION holder = start_console_holder();
    ASSERT_NE(holder.dwProcessId, 0u);
    ASSERT_TRUE(FreeConsole());
    EXPECT_FALSE(console_key_waiting());
    EXPECT_FALSE(console_takes_keys());

    ASSERT_TRUE(attach_to_console_of(holder));
    HANDLE input = open();
    ASSERT_NE(input, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(replace_waiting(input, {key(Key::down, 'Q', L'q')}));
    EXPECT_FALSE(console_key_waiting());
    EXPECT_FALSE(console_takes_keys());
    EXPECT_EQ(console_take_key(), LiveKey::none);
    EXPECT_EQ(waiting(input).size(), 1u) << "the console has the key press the key test no longer looks for";

    replace_waiting(input, {});
    CloseHandle(input);
    TerminateProcess(holder.hProcess, 0);
    CloseHandle(holder.hThread);
    CloseHandle(holder.hProcess);
}

}  // namespace

int wmain(int argc, wchar_t *argv[]) {
    if (argc == 2 && wcscmp(argv[1], hold_console_argument) == 0) Sleep(INFINITE);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
