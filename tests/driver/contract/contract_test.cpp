// What every driver library behind the tool answers alike: the listing, the open, calls on a handle
// that is not open, arguments missing, each escape function and each purge mask. Built once
// against each library.
#include "driver/ftd2xx.h"
#include "tests/driver/contract/library_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// With by_description, the one form of open the tests expect to succeed; the refused calls below
// each depart from it.
constexpr DWORD access = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD by_description = FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_DESCRIPTION;

// All but the description is in the accepted form, so a refusal comes from the description or from
// the interface being in use.
FT_HANDLE open_by(const std::string &description) {
    return FT_W32_CreateFile(description.c_str(), access, 0, nullptr, OPEN_EXISTING, by_description, nullptr);
}

// In a listing by index the first argument is the index itself in the form of a pointer, not the
// address of one.
FT_STATUS describe(std::uintptr_t index, char *buffer) {
    return FT_ListDevices(reinterpret_cast<PVOID>(index), buffer, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
}

// Each test gets a fixture of its own, and so a new rig. TearDown runs before the members are
// destroyed, so the rig is still there when the handle is closed.
class Contract : public ::testing::Test {
protected:
    LibraryRig rig;
    // INVALID_HANDLE_VALUE means there is nothing for TearDown to close. A test that closes the
    // handle itself must put this value back, or it would be closed twice.
    FT_HANDLE handle = INVALID_HANDLE_VALUE;

    // ASSERT_NE needs a function that returns void, and it leaves only this one: after a failure
    // the test goes on with an invalid handle.
    void open_first() {
        handle = open_by(contract_description);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (handle != INVALID_HANDLE_VALUE) FT_W32_CloseHandle(handle);
    }
};

TEST_F(Contract, ListsEachDescriptionWithNothingWrittenPastItsNul) {
    DWORD count = 0;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    ASSERT_EQ(count, 2u);
    const std::vector<std::string> expected = {contract_description, longest_description()};
    for (std::uintptr_t index = 0; index < expected.size(); ++index) {
        // The 16 bytes past the largest description let the test see a library that writes beyond
        // the size, without harm to the stack nearby.
        char buffer[FT_DESCRIPTION_SIZE + 16];
        std::memset(buffer, 0x5a, sizeof buffer);
        ASSERT_EQ(describe(index, buffer), FT_OK) << index;
        EXPECT_EQ(std::string(buffer), expected[index]);
        // Starts just after the NUL: for a text of 15 characters the NUL is byte 15 and the check
        // begins at byte 16. Any byte that is no longer 0x5a was written by the library.
        for (std::size_t past = expected[index].size() + 1; past < sizeof buffer; ++past)
            EXPECT_EQ(buffer[past], 0x5a) << "index " << index << ", byte " << past;
    }
}

TEST_F(Contract, ListingCallsOtherThanTheToolsFail) {
    char buffer[FT_DESCRIPTION_SIZE] = "untouched";
    DWORD count = 0;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    // The count is the first index past the list, with 2 interfaces index 2.
    EXPECT_EQ(describe(count, buffer), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(describe(0xffffffffu, buffer), FT_DEVICE_NOT_FOUND);
    EXPECT_STREQ(buffer, "untouched");
    // From here on only a failure is asked for, not a certain status, so libraries may differ in
    // which one they give.
    EXPECT_NE(FT_ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_NE(describe(0, nullptr), FT_OK);
    EXPECT_NE(FT_ListDevices(nullptr, buffer, FT_LIST_BY_INDEX | 1u), FT_OK);  // by serial number
    EXPECT_NE(FT_ListDevices(nullptr, buffer, FT_OPEN_BY_DESCRIPTION), FT_OK);
    EXPECT_NE(FT_ListDevices(buffer, nullptr, 0x20000000u), FT_OK);  // FT_LIST_ALL
}

TEST_F(Contract, OpensWithTheToolsArgumentsOnly) {
    int anything = 0;
    // Any pointer that is not null will do, since the call must be refused for having one at all.
    auto *attributes = reinterpret_cast<LPSECURITY_ATTRIBUTES>(&anything);
    const char *name = contract_description;
    struct Refused {
        const char *what;
        FT_HANDLE handle;
    };
    // Each of the first rows changes one argument of the accepted open; the later ones keep the
    // arguments and give a description close to a listed one, which must match in full and in
    // case. All the calls are made while the table is built, before the first check.
    const Refused refused[] = {
        {"no name", FT_W32_CreateFile(nullptr, access, 0, nullptr, OPEN_EXISTING, by_description, nullptr)},
        {"write only", FT_W32_CreateFile(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, by_description, nullptr)},
        {"shared", FT_W32_CreateFile(name, access, 1, nullptr, OPEN_EXISTING, by_description, nullptr)},
        {"security", FT_W32_CreateFile(name, access, 0, attributes, OPEN_EXISTING, by_description, nullptr)},
        {"create always", FT_W32_CreateFile(name, access, 0, nullptr, 2, by_description, nullptr)},
        {"by serial number", FT_W32_CreateFile(name, access, 0, nullptr, OPEN_EXISTING, 0x81, nullptr)},
        {"overlapped",
         FT_W32_CreateFile(name, access, 0, nullptr, OPEN_EXISTING, by_description | 0x40000000u, nullptr)},
        {"template", FT_W32_CreateFile(name, access, 0, nullptr, OPEN_EXISTING, by_description, &anything)},
        {"a description not listed", open_by(std::string(contract_description) + " ")},
        {"a description's start", open_by("Contract")},
        {"a description in other case", open_by("contract dmx512")},
        {"a description with a letter", open_by(std::string(contract_description) + " A")},
        {"an empty description", open_by("")},
    };
    for (const Refused &call : refused) EXPECT_EQ(call.handle, INVALID_HANDLE_VALUE) << call.what;
    // Shows that none of the refused calls left the interface open, since it can be opened only
    // once at a time.
    open_first();
    EXPECT_NE(handle, nullptr);
}

// Uses a handle of its own, not the fixture's, and so closes it here.
TEST_F(Contract, OpensTheLongestDescription) {
    FT_HANDLE longest = open_by(longest_description());
    EXPECT_NE(longest, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FT_W32_CloseHandle(longest));
}

TEST_F(Contract, OpensAnInterfaceOnceAtATime) {
    open_first();
    EXPECT_EQ(open_by(contract_description), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(FT_W32_CloseHandle(handle));
    handle = INVALID_HANDLE_VALUE;
    open_first();
}

// Also a closed one: it is never given again, so it cannot reach an interface opened after it.
TEST_F(Contract, HandlesThatAreNotOpenFailEverywhereAndTouchNothing) {
    // Each round opens the same interface and compares its handle with all those closed before, so
    // the fourth is held against three.
    std::vector<FT_HANDLE> closed;
    for (int round = 0; round < 4; ++round) {
        open_first();
        for (FT_HANDLE before : closed) EXPECT_NE(handle, before) << "round " << round;
        ASSERT_TRUE(FT_W32_CloseHandle(handle));
        closed.push_back(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    // The address of a real variable that no open returned: a library must look a handle up and
    // not take it for its own because it points somewhere.
    int somewhere = 0;
    std::vector<FT_HANDLE> not_open = {nullptr, INVALID_HANDLE_VALUE, &somewhere};
    not_open.insert(not_open.end(), closed.begin(), closed.end());
    for (FT_HANDLE stale : not_open) {
        FTDCB record{};
        std::uint8_t byte = 0;
        // A value no write of one byte would store, so that finding 77 afterwards shows the count
        // was left alone.
        DWORD written = 77;
        EXPECT_FALSE(FT_W32_GetCommState(stale, &record));
        EXPECT_FALSE(FT_W32_SetCommState(stale, &record));
        EXPECT_FALSE(FT_W32_PurgeComm(stale, PURGE_TXABORT | PURGE_RXABORT));
        EXPECT_FALSE(FT_W32_EscapeCommFunction(stale, SETRTS));
        EXPECT_FALSE(FT_W32_SetCommBreak(stale));
        EXPECT_FALSE(FT_W32_ClearCommBreak(stale));
        EXPECT_FALSE(FT_W32_WriteFile(stale, &byte, 1, &written, nullptr));
        EXPECT_EQ(written, 77u);
        EXPECT_FALSE(FT_W32_CloseHandle(stale));
    }
}

TEST_F(Contract, MissingArgumentsFail) {
    open_first();
    std::uint8_t byte = 0;
    DWORD written = 0;
    int overlapped = 0;
    EXPECT_FALSE(FT_W32_GetCommState(handle, nullptr));
    EXPECT_FALSE(FT_W32_SetCommState(handle, nullptr));
    EXPECT_FALSE(FT_W32_WriteFile(handle, &byte, 1, nullptr, nullptr));
    EXPECT_FALSE(FT_W32_WriteFile(handle, nullptr, 1, &written, nullptr));
    EXPECT_FALSE(FT_W32_WriteFile(handle, &byte, 1, &written, reinterpret_cast<LPOVERLAPPED>(&overlapped)));
    // Set to 77 again so that the 0 below must come from the call: an empty write needs no buffer,
    // succeeds and stores its count.
    written = 77;
    EXPECT_TRUE(FT_W32_WriteFile(handle, nullptr, 0, &written, nullptr));
    EXPECT_EQ(written, 0u);
}

TEST_F(Contract, EscapeFunctions) {
    open_first();
    for (DWORD function : {SETBREAK, CLRBREAK}) EXPECT_TRUE(FT_W32_EscapeCommFunction(handle, function)) << function;
    // The rig says whether this library drives the modem lines. One that does not must refuse
    // these four, not accept them and do nothing.
    for (DWORD line : {SETRTS, CLRRTS, SETDTR, CLRDTR})
        EXPECT_EQ(FT_W32_EscapeCommFunction(handle, line) != 0, rig.has_modem_lines()) << line;
    for (DWORD other : {0u, 1u /* SETXOFF */, 2u /* SETXON */, 7u /* RESETDEV */, 10u, 0xffffffffu})
        EXPECT_FALSE(FT_W32_EscapeCommFunction(handle, other)) << other;
}

TEST_F(Contract, PurgeMasks) {
    open_first();
    // Every combination of the four purge flags is accepted, also 0, which names none of them.
    for (DWORD mask = 0; mask <= 15; ++mask) EXPECT_TRUE(FT_W32_PurgeComm(handle, mask)) << mask;
    // 16 is the first value past the four flags. The second mask has two good flags with an
    // unknown bit, which must be enough to refuse it.
    for (DWORD mask : {16u, 3u | 0x80000000u}) EXPECT_FALSE(FT_W32_PurgeComm(handle, mask)) << mask;
}

}  // namespace
