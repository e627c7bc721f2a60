// What every driver library behind the tool answers alike: the listing, the open by description and
// by serial number, calls on a handle that is not open, arguments missing, each escape function
// and each purge mask. Built once against each library.
#include "driver/ftd2xx.h"
#include "tests/driver/contract/library_rig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD access = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD by_description = FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_DESCRIPTION;
constexpr DWORD by_serial_number = FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_SERIAL_NUMBER;

// Passes the name by c_str(), so an empty description reaches the library as a pointer to a NUL;
// the null name is a case of its own in OpensWithTheToolsArgumentsOnly.
FT_HANDLE open_by(const std::string &description) {
    return FT_W32_CreateFile(description.c_str(), access, 0, nullptr, OPEN_EXISTING, by_description, nullptr);
}

FT_HANDLE open_by_serial_number(const std::string &serial_number) {
    return FT_W32_CreateFile(serial_number.c_str(), access, 0, nullptr, OPEN_EXISTING, by_serial_number, nullptr);
}

// The index itself travels in the pointer argument, not the address of one, hence uintptr_t. This
// has the same signature as serial_number_of, so that expect_listed and the failure test can take
// either.
FT_STATUS describe(std::uintptr_t index, char *buffer) {
    return FT_ListDevices(reinterpret_cast<PVOID>(index), buffer, FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION);
}

FT_STATUS serial_number_of(std::uintptr_t index, char *buffer) {
    return FT_ListDevices(reinterpret_cast<PVOID>(index), buffer, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER);
}

// Each index's answer, in a buffer larger than the answer may fill, none of it written past the NUL.
void expect_listed(FT_STATUS (*query)(std::uintptr_t, char *), std::size_t size,
                   const std::vector<std::string> &expected) {
    // The count comes before the queries by index because a library may make its list at the count
    // and answer the indexes from it. It must also match exactly, or the loop would ask for
    // interfaces that are not there.
    DWORD count = 0;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    ASSERT_EQ(count, expected.size());
    for (std::uintptr_t index = 0; index < expected.size(); ++index) {
        // The 16 bytes beyond the caller's size catch a write past its end, and the filler shows
        // each byte touched. With a size of 64, "Contract DMX512" takes 15 bytes and its NUL, so
        // bytes 16 to 79 must still hold 0x5a.
        std::vector<char> buffer(size + 16, 0x5a);
        ASSERT_EQ(query(index, buffer.data()), FT_OK) << index;
        EXPECT_EQ(std::string(buffer.data()), expected[index]);
        for (std::size_t past = expected[index].size() + 1; past < buffer.size(); ++past)
            EXPECT_EQ(buffer[past], 0x5a) << "index " << index << ", byte " << past;
    }
}

// GoogleTest makes a new fixture for each test, so each starts with its own rig and no open
// handle. TearDown closes what the test left in `handle` while the rig still exists; an interface
// left open could make the next test's open fail where the devices last for the whole process.
class Contract : public ::testing::Test {
protected:
    LibraryRig rig;
    FT_HANDLE handle = INVALID_HANDLE_VALUE;

    // Overwrites `handle`, so whatever it held must be closed first. A failed ASSERT here returns
    // from this helper only, and the test that called it goes on.
    void open_first() {
        handle = open_by(contract_description);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (handle != INVALID_HANDLE_VALUE) FT_W32_CloseHandle(handle);
    }
};

TEST_F(Contract, ListsEachDescriptionWithNothingWrittenPastItsNul) {
    expect_listed(describe, FT_DESCRIPTION_SIZE, {contract_description, longest_description(), contract_description});
}

// An interface without a serial number is listed with an empty one.
TEST_F(Contract, ListsEachSerialNumberWithNothingWrittenPastItsNul) {
    expect_listed(serial_number_of, FT_SERIAL_NUMBER_SIZE, {contract_serial_number, longest_serial_number(), ""});
}

// Every failing query gets the same buffer, whose text must survive them all: a failure may not
// leave half an answer behind.
TEST_F(Contract, ListingCallsOtherThanTheToolsFail) {
    char buffer[FT_DESCRIPTION_SIZE] = "untouched";
    DWORD count = 0;
    ASSERT_EQ(FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    for (FT_STATUS (*query)(std::uintptr_t, char *) : {describe, serial_number_of}) {
        // Indexes start at 0, so the count is the first one past the end: 3 with the rig's three
        // interfaces.
        EXPECT_EQ(query(count, buffer), FT_DEVICE_NOT_FOUND);
        EXPECT_EQ(query(0xffffffffu, buffer), FT_DEVICE_NOT_FOUND);
        EXPECT_NE(query(0, nullptr), FT_OK);
    }
    EXPECT_STREQ(buffer, "untouched");
    // What is refused here: a count with nowhere to put it, a name asked for without
    // FT_LIST_BY_INDEX, and both kinds of name asked for at once.
    EXPECT_NE(FT_ListDevices(nullptr, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_NE(FT_ListDevices(nullptr, buffer, FT_OPEN_BY_DESCRIPTION), FT_OK);
    EXPECT_NE(FT_ListDevices(nullptr, buffer, FT_OPEN_BY_SERIAL_NUMBER), FT_OK);
    EXPECT_NE(FT_ListDevices(nullptr, buffer, FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION),
              FT_OK);
    EXPECT_NE(FT_ListDevices(buffer, nullptr, 0x20000000u), FT_OK);  // FT_LIST_ALL
}

TEST_F(Contract, OpensWithTheToolsArgumentsOnly) {
    // Serves only as a non-null address, for the security attributes and the template, which the
    // tool leaves null.
    int anything = 0;
    auto *attributes = reinterpret_cast<LPSECURITY_ATTRIBUTES>(&anything);
    const char *name = contract_description;
    struct Refused {
        const char *what;
        FT_HANDLE handle;
    };
    // All these opens run while the array is filled, before the first expectation. Most change one
    // argument of a call that would succeed, so a handle given back points at that argument. In
    // the flags, 0x80 is FILE_ATTRIBUTE_NORMAL: 0x84 adds the location bit, and 0x83 adds the
    // serial number and description bits together.
    const Refused refused[] = {
        {"no name", FT_W32_CreateFile(nullptr, access, 0, nullptr, OPEN_EXISTING, by_description, nullptr)},
        {"write only", FT_W32_CreateFile(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, by_description, nullptr)},
        {"shared", FT_W32_CreateFile(name, access, 1, nullptr, OPEN_EXISTING, by_description, nullptr)},
        {"security", FT_W32_CreateFile(name, access, 0, attributes, OPEN_EXISTING, by_description, nullptr)},
        {"create always", FT_W32_CreateFile(name, access, 0, nullptr, 2, by_description, nullptr)},
        {"by location", FT_W32_CreateFile(name, access, 0, nullptr, OPEN_EXISTING, 0x84, nullptr)},
        {"by serial number and description", FT_W32_CreateFile(name, access, 0, nullptr, OPEN_EXISTING, 0x83, nullptr)},
        {"overlapped",
         FT_W32_CreateFile(name, access, 0, nullptr, OPEN_EXISTING, by_description | 0x40000000u, nullptr)},
        {"overlapped by serial number", FT_W32_CreateFile(contract_serial_number, access, 0, nullptr, OPEN_EXISTING,
                                                          by_serial_number | 0x40000000u, nullptr)},
        {"template", FT_W32_CreateFile(name, access, 0, nullptr, OPEN_EXISTING, by_description, &anything)},
        {"a description not listed", open_by(std::string(contract_description) + " ")},
        {"a description's start", open_by("Contract")},
        {"a description in other case", open_by("contract dmx512")},
        {"a description with a letter", open_by(std::string(contract_description) + " A")},
        {"an empty description", open_by("")},
        {"a serial number as a description", open_by(contract_serial_number)},
        {"a description as a serial number", open_by_serial_number(contract_description)},
        {"a serial number not listed", open_by_serial_number(std::string(contract_serial_number) + " ")},
        {"a serial number's start", open_by_serial_number("CT0000")},
        {"a serial number in other case", open_by_serial_number("ct000001")},
        {"a serial number with a letter", open_by_serial_number(std::string(contract_serial_number) + "A")},
        {"a serial number longer than the longest", open_by_serial_number(longest_serial_number() + "X")},
        // The third interface has none: no name can reach it by its serial number.
        {"an empty serial number", open_by_serial_number("")},
    };
    for (const Refused &call : refused) EXPECT_EQ(call.handle, INVALID_HANDLE_VALUE) << call.what;
    // The proper open must still work after all the refusals, which shows that none of them left
    // the first interface taken. Its handle must not be null either, so null can stand for a
    // handle that is not open.
    open_first();
    EXPECT_NE(handle, nullptr);
}

TEST_F(Contract, OpensTheLongestDescriptionAndSerialNumber) {
    FT_HANDLE longest = open_by(longest_description());
    EXPECT_NE(longest, INVALID_HANDLE_VALUE);
    // The longest description and the longest serial number belong to the same interface, so it
    // has to be closed before the second open can succeed.
    EXPECT_TRUE(FT_W32_CloseHandle(longest));
    longest = open_by_serial_number(longest_serial_number());
    EXPECT_NE(longest, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FT_W32_CloseHandle(longest));
}

TEST_F(Contract, OpensAnInterfaceOnceAtATime) {
    open_first();
    // Fails although the third interface has this description too and is free: an open by
    // description tries the first match and does not move on to the next.
    EXPECT_EQ(open_by(contract_description), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(FT_W32_CloseHandle(handle));
    // The same rule by the other kind of name; the close before it is what makes the interface
    // free again.
    handle = open_by_serial_number(contract_serial_number);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open_by_serial_number(contract_serial_number), INVALID_HANDLE_VALUE);
}

// Of the two that share a description, an open by it takes the first listed, and that one alone
// has the serial number: each open reaches the interface the other holds, and neither reaches the
// third.
TEST_F(Contract, TheSerialNumberNamesItsInterfaceAmongTheSameDescribed) {
    open_first();
    EXPECT_EQ(open_by_serial_number(contract_serial_number), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(FT_W32_CloseHandle(handle));
    handle = open_by_serial_number(contract_serial_number);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open_by(contract_description), INVALID_HANDLE_VALUE);
}

// Also a closed one: it is never given again, so it cannot reach an interface opened after it.
TEST_F(Contract, HandlesThatAreNotOpenFailEverywhereAndTouchNothing) {
    std::vector<FT_HANDLE> closed;
    for (int round = 0; round < 4; ++round) {
        open_first();
        // Each new handle is compared with all the closed ones, not just the last: over four
        // rounds that makes 0 + 1 + 2 + 3 comparisons.
        for (FT_HANDLE before : closed) EXPECT_NE(handle, before) << "round " << round;
        ASSERT_TRUE(FT_W32_CloseHandle(handle));
        closed.push_back(handle);
        // Keeps TearDown from closing this handle a second time.
        handle = INVALID_HANDLE_VALUE;
    }
    int somewhere = 0;
    // Null, the invalid value and the address of a variable that no open gave out; with the four
    // closed handles, seven in all.
    std::vector<FT_HANDLE> not_open = {nullptr, INVALID_HANDLE_VALUE, &somewhere};
    not_open.insert(not_open.end(), closed.begin(), closed.end());
    for (FT_HANDLE stale : not_open) {
        FTDCB record{};
        std::uint8_t byte = 0;
        // An arbitrary count that a write would not report for one byte, so the check after the
        // write shows that the failed call left it alone.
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
    // Overlapped writes are refused as overlapped opens are, so any non-null address will do here.
    int overlapped = 0;
    EXPECT_FALSE(FT_W32_GetCommState(handle, nullptr));
    EXPECT_FALSE(FT_W32_SetCommState(handle, nullptr));
    EXPECT_FALSE(FT_W32_WriteFile(handle, &byte, 1, nullptr, nullptr));
    EXPECT_FALSE(FT_W32_WriteFile(handle, nullptr, 1, &written, nullptr));
    EXPECT_FALSE(FT_W32_WriteFile(handle, &byte, 1, &written, reinterpret_cast<LPOVERLAPPED>(&overlapped)));
    // Here the count must change: a write of no bytes succeeds even without a buffer and reports 0
    // over the 77.
    written = 77;
    EXPECT_TRUE(FT_W32_WriteFile(handle, nullptr, 0, &written, nullptr));
    EXPECT_EQ(written, 0u);
}

TEST_F(Contract, EscapeFunctions) {
    open_first();
    // CLRBREAK comes last, so the line is not left in a break for the calls that follow.
    for (DWORD function : {SETBREAK, CLRBREAK}) EXPECT_TRUE(FT_W32_EscapeCommFunction(handle, function)) << function;
    // Success must match what the rig says in both directions: a library without these lines has
    // to refuse them, not pretend to set them. The comparison with 0 turns the BOOL into a bool,
    // so that any non-zero answer counts as true.
    for (DWORD line : {SETRTS, CLRRTS, SETDTR, CLRDTR})
        EXPECT_EQ(FT_W32_EscapeCommFunction(handle, line) != 0, rig.has_modem_lines()) << line;
    // These values lie around the accepted ones, which run from 3 to 6 and then 8 and 9, with the
    // largest DWORD at the far end.
    for (DWORD other : {0u, 1u /* SETXOFF */, 2u /* SETXON */, 7u /* RESETDEV */, 10u, 0xffffffffu})
        EXPECT_FALSE(FT_W32_EscapeCommFunction(handle, other)) << other;
}

TEST_F(Contract, PurgeMasks) {
    open_first();
    // The four purge flags are the bits 1, 2, 4 and 8, so 0 to 15 covers each combination,
    // including the empty mask, which succeeds as well.
    for (DWORD mask = 0; mask <= 15; ++mask) EXPECT_TRUE(FT_W32_PurgeComm(handle, mask)) << mask;
    // An unknown bit spoils the whole mask, whether it comes alone, as 16 does, or beside the
    // valid bits 1 and 2.
    for (DWORD mask : {16u, 3u | 0x80000000u}) EXPECT_FALSE(FT_W32_PurgeComm(handle, mask)) << mask;
}

}  // namespace
