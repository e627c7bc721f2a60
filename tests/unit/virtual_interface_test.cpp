// The virtual interface checks its callers as a real driver does.
#include "driver/ftd2xx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Each test opens the one device itself and must close it again, since a handle left open would
// make the next test's open fail.
class VirtualInterface : public testing::Test {
protected:
    // Runs once, before the first test of the suite. The final 1 lets setenv replace values
    // inherited from the caller's environment.
    static void SetUpTestSuite() {
        setenv("DMXTEST_VIRTUAL_DEVICES", "Only", 1);
        setenv("DMXTEST_VIRTUAL_PACING", "off", 1);
    }

    static FT_HANDLE open_only() {
        return FT_W32_CreateFile("Only", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_DESCRIPTION, nullptr);
    }
};

// The checks are EXPECTs, so one call that wrongly succeeds doesn't hide the others. The count
// must still be 0 at the end: a refused write reports nothing written.
void expect_every_operation_fails_on(FT_HANDLE handle) {
    FTDCB settings{};
    unsigned char byte = 0;
    DWORD written = 0;
    EXPECT_FALSE(FT_W32_GetCommState(handle, &settings));
    EXPECT_FALSE(FT_W32_SetCommState(handle, &settings));
    EXPECT_FALSE(FT_W32_PurgeComm(handle, PURGE_TXABORT | PURGE_RXABORT));
    EXPECT_FALSE(FT_W32_EscapeCommFunction(handle, SETRTS));
    EXPECT_FALSE(FT_W32_SetCommBreak(handle));
    EXPECT_FALSE(FT_W32_ClearCommBreak(handle));
    EXPECT_FALSE(FT_W32_WriteFile(handle, &byte, 1, &written, nullptr));
    EXPECT_FALSE(FT_W32_CloseHandle(handle));
    EXPECT_EQ(written, 0u);
}

TEST_F(VirtualInterface, RefusesEveryCallOnAHandleThatIsNotOpen) {
    int not_a_handle = 0;
    expect_every_operation_fails_on(nullptr);
    // A valid address that no open returned, so a check for null alone would not pass. The last
    // case below is a handle that was good until its close.
    expect_every_operation_fails_on(&not_a_handle);
    FT_HANDLE handle = open_only();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FT_W32_CloseHandle(handle));
    expect_every_operation_fails_on(handle);
}

TEST_F(VirtualInterface, OpensADeviceOnceAtATime) {
    FT_HANDLE first = open_only();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open_only(), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FT_W32_CloseHandle(first));
    FT_HANDLE again = open_only();
    // Closing the first handle must free the device for another open.
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    FT_W32_CloseHandle(again);
}

TEST_F(VirtualInterface, WritesNoFurtherThanTheDescriptionsNul) {
    char buffer[FT_DESCRIPTION_SIZE];
    // The filler shows which bytes were touched: "Only" takes 0 to 3 and its NUL 4, so byte 5 must
    // still be '#'.
    std::memset(buffer, '#', sizeof buffer);
    // With FT_LIST_BY_INDEX the first argument is the index itself, cast to a pointer. With one
    // device, index 0 succeeds and index 1 fails.
    ASSERT_EQ(FT_ListDevices(reinterpret_cast<PVOID>(0), buffer, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION), FT_OK);
    EXPECT_STREQ(buffer, "Only");
    EXPECT_EQ(buffer[5], '#');
    EXPECT_NE(FT_ListDevices(reinterpret_cast<PVOID>(1), buffer, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION), FT_OK);
}

TEST_F(VirtualInterface, RefusesSettingsItsLineCannotTake) {
    FT_HANDLE handle = open_only();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FTDCB settings{};
    ASSERT_TRUE(FT_W32_GetCommState(handle, &settings));
    // The unary plus turns each lambda into a plain function pointer; without it the lambdas have
    // different types and the list has no common one.
    for (auto change : {+[](FTDCB &s) { s.BaudRate = 0; }, +[](FTDCB &s) { s.BaudRate = 3'000'001; },
                        +[](FTDCB &s) { s.ByteSize = 9; }, +[](FTDCB &s) { s.StopBits = ONE5STOPBITS; },
                        +[](FTDCB &s) { s.Parity = 5; }}) {
        // A fresh copy each time, so only one field is wrong in each refused call.
        FTDCB refused = settings;
        change(refused);
        EXPECT_FALSE(FT_W32_SetCommState(handle, &refused));
    }
    // The unchanged settings are accepted, which ties the refusals to the changed fields.
    EXPECT_TRUE(FT_W32_SetCommState(handle, &settings));
    FT_W32_CloseHandle(handle);
}

}  // namespace
