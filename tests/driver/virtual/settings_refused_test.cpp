// The virtual interface refuses settings its line cannot carry (what both libraries check alike is
// in the contract test).
#include "driver/ftd2xx.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class VirtualInterface : public testing::Test {
protected:
    // Set before the suite's first test, so that both variables are in place when the device is
    // first opened.
    static void SetUpTestSuite() {
        setenv("DMXTEST_VIRTUAL_DEVICES", "Only", 1);
        setenv("DMXTEST_VIRTUAL_PACING", "off", 1);
    }

    static FT_HANDLE open_only() {
        return FT_W32_CreateFile("Only", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_DESCRIPTION, nullptr);
    }
};

TEST_F(VirtualInterface, RefusesSettingsItsLineCannotTake) {
    FT_HANDLE handle = open_only();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FTDCB settings{};
    ASSERT_TRUE(FT_W32_GetCommState(handle, &settings));
    // The plus turns each lambda into a plain function pointer, giving the list a single element
    // type. The rate of 3'000'001 is one above 3 MBaud.
    for (auto change : {+[](FTDCB &s) { s.BaudRate = 0; }, +[](FTDCB &s) { s.BaudRate = 3'000'001; },
                        +[](FTDCB &s) { s.ByteSize = 9; }, +[](FTDCB &s) { s.StopBits = ONE5STOPBITS; },
                        +[](FTDCB &s) { s.Parity = 5; }}) {
        // A fresh copy of the settings read from the device, so that one changed field alone
        // accounts for the refusal.
        FTDCB refused = settings;
        change(refused);
        EXPECT_FALSE(FT_W32_SetCommState(handle, &refused));
    }
    // The handle still takes its original settings after five refusals.
    EXPECT_TRUE(FT_W32_SetCommState(handle, &settings));
    FT_W32_CloseHandle(handle);
}

}  // namespace
