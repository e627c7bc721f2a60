// The run as a whole: every message with its exit status, the calls and constants it passes the
// driver, and the frames it sends.
#include "expected.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tool_test {
namespace {

// Runs the whole tool through run_tool, each time with a scenario that sets how the virtual driver
// behaves, and compares what comes back: printed text, exit status, recorded driver calls and
// events on the line. A failure injected at a chosen call ends most of these runs, so that the
// frames sent and the progress printed before it are known exactly. One table checks messages and
// call order, single tests check the arguments of the calls, and others check frame contents, help
// and version. The last table gives malformed scenarios, which must end the run with a message
// that names the bad item.
constexpr int failed = 255;

// One scenario and all that a run under it must give. The calls are operation names alone, in
// order, and are compared as a whole list, so one call too many fails the test as surely as one
// missing.
struct Outcome {
    const char *name;
    std::map<std::string, std::string> scenario;
    std::string output;
    int status;
    std::vector<std::string> calls;
};

// GoogleTest prints a parameter with this when a case fails; without it the message would show the
// struct's raw bytes.
std::ostream &operator<<(std::ostream &out, const Outcome &outcome) { return out << outcome.name; }

// The queries are one for the count, one for each description listed, and one more for device 0
// before the open. With three devices and a failure at index 1 that makes 3: the count, index 0,
// index 1.
std::vector<std::string> listing_of(unsigned queries) { return std::vector<std::string>(queries, "FT_ListDevices"); }

// The set-up calls as far as the first one named by last. A name that is not in set_up_calls stops
// nothing and gives the whole list, so a misspelt name shows only as a mismatch in the test that
// uses it.
std::vector<std::string> set_up_through(const char *last) {
    std::vector<std::string> calls;
    for (const std::string &call : set_up_calls) {
        calls.push_back(call);
        // Compared after the push, since a call that fails is recorded too and belongs at the end
        // of the expected list.
        if (call == last) break;
    }
    return calls;
}

// What a run prints before its open when the scenario names no devices: one interface, listed at
// index 0. The strings built from it below depend on its being defined first.
const std::string opened = "Number of devices: 1\nDevice 0: Virtual DMX512 Interface\n";
// Without an argument the value is 255, which is printed after the set-up and before the first
// progress.
const std::string transmitting = opened + "Set DMX channel values to: 255\n";

// An item such as write@3 fails the third call of that operation. The progress of a frame is
// printed before its break, so setbreak@1 still leaves progress(0) in the output. With
// clearbreak@2 one whole frame is followed by the second frame's two break calls, hence
// calls_for_frames(1, ...) but progress_up_to(2). With write@3 the failed write is itself
// recorded, so the calls are those of three full frames.
const Outcome outcomes[] = {
    {"CountQueryFails", {{"FAIL", "count@1"}}, "Can't determine number of devices!\n", failed, listing_of(1)},
    {"NoDevice", {{"DEVICES", ""}}, "Number of devices: 0\nNo devices!\n", 0, listing_of(1)},
    {"DescriptionQueryOfIndexOneFails",
     {{"DEVICES", "Alpha|Beta|Gamma"}, {"FAIL", "name:1@1"}},
     "Number of devices: 3\nDevice 0: Alpha\nCan't get device name!\n",
     failed,
     listing_of(3)},
    // Device 0's description asked for again before the open: without it the buffer would still
    // hold the last one listed, and the open would take that device.
    {"RepeatedDescriptionQueryOfIndexZeroFails",
     {{"DEVICES", "Left|Right"}, {"FAIL", "name:0@2"}},
     "Number of devices: 2\nDevice 0: Left\nDevice 1: Right\nCan't get device name!\n",
     failed,
     listing_of(4)},
    {"DeviceHeldElsewhere",
     {{"IN_USE", "0"}},
     opened + "Unable to open device 0: Virtual DMX512 Interface\n",
     failed,
     set_up_through("FT_W32_CreateFile")},
    {"ReadingSettingsFails",
     {{"FAIL", "getstate@1"}},
     opened + "Can't get CommState!\n",
     failed,
     set_up_through("FT_W32_GetCommState")},
    {"SettingsRefused",
     {{"FAIL", "setstate@1"}},
     opened + "Unable to set baud rate and line coding!\n",
     failed,
     set_up_through("FT_W32_SetCommState")},
    {"PurgeFails", {{"FAIL", "purge@1"}}, opened + "PurgeComm failed!\n", failed, set_up_through("FT_W32_PurgeComm")},
    {"ClearingRtsFails", {{"FAIL", "clrrts@1"}}, opened + "EscapeCommFunction failed!\n", failed, set_up_calls},
    {"FirstBreakFails",
     {{"FAIL", "setbreak@1"}},
     transmitting + progress(0) + "SetCommBreak failed!\n",
     failed,
     calls_for_frames(0, {"FT_W32_SetCommBreak"})},
    {"SecondBreakEndFails",
     {{"FAIL", "clearbreak@2"}},
     transmitting + progress_up_to(2) + "ClearCommBreak failed!\n",
     failed,
     calls_for_frames(1, {"FT_W32_SetCommBreak", "FT_W32_ClearCommBreak"})},
    {"ThirdWriteFails",
     {{"FAIL", "write@3"}},
     transmitting + progress_up_to(3) + "WriteFile failed!\n",
     failed,
     calls_for_frames(3)},
    // Numbers are read as written, leading zeros and all.
    {"LeadingZerosNameIndexZero",
     {{"FAIL", "name:00@1"}},
     "Number of devices: 1\nCan't get device name!\n",
     failed,
     listing_of(2)},
    {"LeadingZerosNameTheThirdWrite",
     {{"FAIL", "write@00000000003"}},
     transmitting + progress_up_to(3) + "WriteFile failed!\n",
     failed,
     calls_for_frames(3)},
    {"ShortWriteIsReportedAndTheRunGoesOn",
     {{"SHORT_WRITE", "2:100"}, {"FAIL", "setbreak@4"}},
     transmitting + progress_up_to(2) + "Only 100 bytes written!\n" + progress(2) + progress(3) +
         "SetCommBreak failed!\n",
     failed,
     calls_for_frames(3, {"FT_W32_SetCommBreak"})},
    {"ShortWriteOfAllButTheLastByte",
     {{"SHORT_WRITE", "0001:512"}, {"FAIL", "setbreak@2"}},
     transmitting + progress(0) + "Only 512 bytes written!\n" + progress(1) + "SetCommBreak failed!\n",
     failed,
     calls_for_frames(1, {"FT_W32_SetCommBreak"})},
};

class RunOutcome : public testing::TestWithParam<Outcome> {};

// The scenario is the only thing set, so the tool runs without arguments and with its default
// value.
TEST_P(RunOutcome, PrintsItsMessagesAndStatus) {
    const Outcome &expected = GetParam();
    RunResult run = run_tool({.scenario = expected.scenario});
    EXPECT_EQ(run.output, text(expected.output));
    EXPECT_EQ(run.exit_status, expected.status);
    // Only the names and their order are checked here; the arguments of each call are checked in
    // DriverCalls.
    EXPECT_EQ(operations_of(run.calls), expected.calls);
    // The tool's own failure messages are expected in run.output, so nothing may appear among the
    // errors even when the status is 255.
    EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Messages, RunOutcome, testing::ValuesIn(outcomes));

// A record with CTS flow, XON/XOFF, parity and every other flag on, odd limits and characters,
// and the same record as the tool must write it back: 250000 8N2, flags ANDed with 0xFFFF88FF
// and ORed with 1, every other byte kept.
// Fields: length, bit rate, flag word, reserved, XON and XOFF limits, data bits, parity, stop
// bits, the five characters, reserved.
const std::string settings_read = "1c000000"
                                  "80250000"
                                  "176fc0ab"
                                  "3412"
                                  "0008"
                                  "0002"
                                  "070200"
                                  "11133f1a7e"
                                  "efbe";
// The flag word is stored low byte first: 17 6f c0 ab is 0xABC06F17. ANDed with 0xFFFF88FF its
// second byte goes from 6f to 08, and bit 0 is set already, which gives 0xABC00817, written 17 08
// c0 ab. The bit rate 90 d0 03 00 is 0x0003D090, or 250000.
const std::string settings_written = "1c000000"
                                     "90d00300"
                                     "1708c0ab"
                                     "3412"
                                     "0008"
                                     "0002"
                                     "080002"
                                     "11133f1a7e"
                                     "efbe";

// The third break fails, so the record holds the set-up, two whole frames and the failed call.
// Three devices show that each is listed in turn and that the first one is then asked for again
// and opened.
TEST(DriverCalls, FollowTheirOrderWithTheirConstants) {
    RunResult run = run_tool(
        {.arguments = {"128"},
         .scenario = {{"DEVICES", "First|Second|Third"}, {"SETTINGS", settings_read}, {"FAIL", "setbreak@3"}}});
    // Full records, arguments and results included, so a changed constant fails the test even
    // where the call would still succeed. Data is written as byte*count: the argument 128 is 0x80,
    // and 00*1,80*512 makes the 513 bytes of a frame.
    const std::vector<std::string> expected = {
        "FT_ListDevices arg1=count arg2=null flags=0x80000000 -> status=0 count=3",
        "FT_ListDevices arg1=0 buffer=set flags=0x40000002 -> status=0 description=\"First\"",
        "FT_ListDevices arg1=1 buffer=set flags=0x40000002 -> status=0 description=\"Second\"",
        "FT_ListDevices arg1=2 buffer=set flags=0x40000002 -> status=0 description=\"Third\"",
        "FT_ListDevices arg1=0 buffer=set flags=0x40000002 -> status=0 description=\"First\"",
        "FT_W32_CreateFile name=\"First\" access=0xc0000000 share=0 security=null create=3 flags=0x82 template=null -> handle=1",
        "FT_W32_GetCommState handle=1 -> 1 record=" + settings_read,
        "FT_W32_SetCommState handle=1 record=" + settings_written + " -> 1 baud=250000 bits=8 parity=0 stop=2",
        "FT_W32_PurgeComm handle=1 mask=0x3 -> 1",
        "FT_W32_EscapeCommFunction handle=1 function=4 CLRRTS -> 1",
        "FT_W32_SetCommBreak handle=1 -> 1",
        "FT_W32_ClearCommBreak handle=1 -> 1",
        "FT_W32_WriteFile handle=1 length=513 written=0 overlapped=null data=00*1,80*512 -> 1 written=513",
        "FT_W32_SetCommBreak handle=1 -> 1",
        "FT_W32_ClearCommBreak handle=1 -> 1",
        "FT_W32_WriteFile handle=1 length=513 written=0 overlapped=null data=00*1,80*512 -> 1 written=513",
        "FT_W32_SetCommBreak handle=1 -> 0 injected",
    };
    EXPECT_EQ(run.calls, expected);
    EXPECT_EQ(run.output, text("Number of devices: 3\nDevice 0: First\nDevice 1: Second\nDevice 2: Third\n"
                               "Set DMX channel values to: 128\n") +
                              progress_up_to(3) + text("SetCommBreak failed!\n"));
}

// With its terminating zero the description fills 64 bytes, so a buffer or a copy any shorter
// would cut it. The run ends just after the open, at the first reading of the settings.
TEST(DriverCalls, A63ByteDescriptionIsPrintedAndOpenedWhole) {
    const std::string longest(63, 'D');
    RunResult run = run_tool({.scenario = {{"DEVICES", longest}, {"FAIL", "getstate@1"}}});
    EXPECT_EQ(run.output, text("Number of devices: 1\nDevice 0: " + longest + "\nCan't get CommState!\n"));
    // The open is the fourth call, after the count, the description and its repeat. ASSERT leaves
    // the test here when the list is shorter, before calls[3] would read past its end.
    ASSERT_GE(run.calls.size(), 4u);
    // rfind from position 0 can match only at the start, so this is a prefix test. The closing
    // quote and the space after it keep a longer name from matching.
    EXPECT_EQ(run.calls[3].rfind("FT_W32_CreateFile name=\"" + longest + "\" ", 0), 0u) << run.calls[3];
}

// A chip's strings are its maker's to choose, and the library may give them raw: printed, each
// control byte and each byte of broken UTF-8 is a '?'; the open still names the interface as given.
TEST(DriverCalls, DescriptionsArePrintedPrintableAndOpenedAsGiven) {
    const std::string hostile = "\x1b]0;pwned\a\x1b[2JEvil\x7f", broken = "Caf\xc3 \xff\xfe", fine = "Bar ~{1}";
    RunResult run = run_tool({.scenario = {{"DEVICES", hostile + "|" + broken + "|" + fine}, {"FAIL", "open@1"}}});
    EXPECT_EQ(run.output, text("Number of devices: 3\nDevice 0: ?]0;pwned??[2JEvil?\nDevice 1: Caf? ??\n"
                               "Device 2: " +
                               fine + "\nUnable to open device 0: ?]0;pwned??[2JEvil?\n"));
    // With three devices the open is the sixth call: the count, three descriptions, the first one
    // again, then the open.
    ASSERT_GE(run.calls.size(), 6u);
    EXPECT_EQ(run.calls[5].rfind("FT_W32_CreateFile name=\"" + hostile + "\" ", 0), 0u) << run.calls[5];
}

// The arguments, the value the tool must print for them, and the bytes of one frame as the line
// records them, in the form byte*count.
struct Frame {
    std::vector<std::string> arguments;
    unsigned value;
    const char *sent;
};

std::ostream &operator<<(std::ostream &out, const Frame &frame) {
    out << "arguments:";
    for (const std::string &argument : frame.arguments) out << " \"" << argument << '"';
    return out;
}

class FrameSent : public testing::TestWithParam<Frame> {};

// The third break fails and leaves no event on the line, so exactly two frames are seen. Each is a
// break switched on, then off, then the data, and RTS is cleared once before the first.
TEST_P(FrameSent, IsStartCodeAnd512SlotsOfTheValue) {
    RunResult run = run_tool({.arguments = GetParam().arguments, .scenario = {{"FAIL", "setbreak@3"}}});
    EXPECT_EQ(run.output, set_up_text(GetParam().value) + progress_up_to(3) + text("SetCommBreak failed!\n"));
    const std::string data = std::string("line data=") + GetParam().sent;
    EXPECT_EQ(run.line_events, (std::vector<std::string>{"line rts=0", "line break-on", "line break-off", data,
                                                         "line break-on", "line break-off", data}));
}

// The value sent is the low byte of the number read: 300 is 256 + 44, so 44 or 0x2c goes out, and
// -1 gives 255. Reading stops at the first character that is no digit, so "12abc" is 12, and text
// without a number is 0. A second argument is ignored. For 0 the start code and the slots are the
// same byte, so they are recorded as one run of 513.
INSTANTIATE_TEST_SUITE_P(Values, FrameSent,
                         testing::Values(Frame{{}, 255, "00*1,ff*512"}, Frame{{"0"}, 0, "00*513"},
                                         Frame{{""}, 0, "00*513"}, Frame{{"300", "7"}, 44, "00*1,2c*512"},
                                         Frame{{"-1"}, 255, "00*1,ff*512"}, Frame{{"12abc"}, 12, "00*1,0c*512"},
                                         // Neither is an option: "-" leads no letter, and "--" ends the options.
                                         Frame{{"-"}, 0, "00*513"}, Frame{{"--", "--help"}, 0, "00*513"}));

// Were the driver called at all, the count query would fail and the record show it.
RunResult run_expecting_no_call(const std::vector<std::string> &arguments) {
    RunResult run = run_tool({.arguments = arguments, .scenario = {{"FAIL", "count@1"}}});
    // A failed count query would end the run with 255, so a status of 0 already tells that it was
    // not made.
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.record, std::vector<std::string>{});
    return run;
}

class Help : public testing::TestWithParam<std::vector<std::string>> {};

// Only the first and last lines of the help are fixed here, so the text between them can change
// without touching this test.
TEST_P(Help, IsPrintedAndNothingIsListedOpenedOrSent) {
    const RunResult run = run_expecting_no_call(GetParam());
    EXPECT_EQ(run.output.rfind(text("Usage: dmxtest [options] [value]\n"), 0), 0u) << run.output;
    EXPECT_TRUE(run.output.ends_with(text("prints this or its version and sends nothing.\n"))) << run.output;
}

// Windows' own help switches too, which used to send 0 as the value; and wherever it stands, also
// after a mistaken option or where an option's argument would be.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Help,
    testing::Values(std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
                    std::vector<std::string>{"--help", "128"}, std::vector<std::string>{"7", "--help"},
                    std::vector<std::string>{"--frames", "3", "-h", "--bogus"}, std::vector<std::string>{"-?"},
                    std::vector<std::string>{"/?"}, std::vector<std::string>{"/h"}, std::vector<std::string>{"/H"},
                    std::vector<std::string>{"/help"}, std::vector<std::string>{"/HELP"},
                    std::vector<std::string>{"--bogus", "--help"}, std::vector<std::string>{"--walk", "--help"}));

// DMXTEST_VERSION must be a string literal, as it is joined to its neighbours at compile time. The
// output is compared whole, so nothing may follow the version line.
TEST(Version, IsPrintedAndNothingIsListedOpenedOrSent) {
    EXPECT_EQ(run_expecting_no_call({"--version"}).output, text("dmxtest " DMXTEST_VERSION "\n"));
}

}  // namespace
}  // namespace tool_test

namespace tool_test {
namespace {

// The variable is named without its DMXTEST_VIRTUAL_ prefix. The item is the part of the value
// that the message must quote, which may be less than the whole value.
struct BadScenario {
    const char *variable;
    const char *value;
    const char *item;
    const char *reason;
};

std::ostream &operator<<(std::ostream &out, const BadScenario &bad) { return out << bad.variable << '=' << bad.value; }

class BadScenarioItem : public testing::TestWithParam<BadScenario> {};

// Status 2 sets a bad scenario apart from the tool's own failures, which end with 255. The empty
// output shows that the run stopped before the tool printed even its number of devices.
TEST_P(BadScenarioItem, EndsTheRunNamingIt) {
    const BadScenario &bad = GetParam();
    RunResult run = run_tool({.scenario = {{bad.variable, bad.value}}});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.output, "");
    // For the first case this makes: DMXTEST_VIRTUAL_FAIL: bad item "wrte@1": unknown operation.
    const std::string message =
        std::string("DMXTEST_VIRTUAL_") + bad.variable + ": bad item \"" + bad.item + "\": " + bad.reason + "\n";
    // Searched for rather than compared whole, so other text may stand around the message.
    EXPECT_NE(run.errors.find(text(message)), std::string::npos) << run.errors;
}

// The upper limit is the largest 32-bit unsigned number, so 4294967296 is the first value refused
// above it. FAIL and SHORT_WRITE share this wording.
constexpr const char *call_number_range = "the call number must be from 1 to 4294967295";
constexpr const char *frame_number_range = "the frame number must be from 1 to 4294967295";

// In a list only the bad item is named, as with "open@1,wrte@1", and a good item before it does
// not save the run. Cases without DEVICES have one interface, so index 0 is the only valid one,
// and name:3, serial:1 and IN_USE=1 are refused. The serial number given has 16 bytes, one over
// the limit, and "A||B" has an empty description in its middle, so the quoted item is empty too.
INSTANTIATE_TEST_SUITE_P(
    Items, BadScenarioItem,
    testing::Values(
        BadScenario{"FAIL", "open@1,wrte@1", "wrte@1", "unknown operation"},
        // The environment's bytes, shown printable.
        BadScenario{"FAIL", "\x1b[2Jwrite@1", "?[2Jwrite@1", "unknown operation"},
        BadScenario{"FAIL", "write@0", "write@0", call_number_range},
        // Too large for a call's count, also where the platform's long has 32 bits.
        BadScenario{"FAIL", "write@4294967296", "write@4294967296", call_number_range},
        BadScenario{"FAIL", "write@9999999999", "write@9999999999", call_number_range},
        BadScenario{"FAIL", "write@+3", "write@+3", call_number_range},
        BadScenario{"FAIL", "name:3@1", "name:3@1", "name: takes the index of a device"},
        BadScenario{"SHORT_WRITE", "2-100", "2-100", "expected call:bytes"},
        BadScenario{"SHORT_WRITE", "99999999999:5", "99999999999:5", call_number_range},
        // A write of the whole frame or more is no short write.
        BadScenario{"SHORT_WRITE", "1:513", "1:513", "the byte count must be from 0 to 512"},
        BadScenario{"SHORT_WRITE", "1:600", "1:600", "the byte count must be from 0 to 512"},
        BadScenario{"SHORT_WRITE", "1:5,1:7", "1:7", "that write has a byte count already"},
        BadScenario{"IN_USE", "1", "1", "not the index of a device"},
        BadScenario{"SETTINGS", "1c00", "1c00", "expected the 28-byte record as 56 hex digits"},
        BadScenario{"PACING", "fast", "fast", "expected on or off"},
        BadScenario{"DEVICES", "A||B", "", "a description cannot be empty"},
        BadScenario{"SERIAL_NUMBERS", "A|B", "A|B",
                    "expected as many serial numbers as interfaces (1), separated by |"},
        BadScenario{"SERIAL_NUMBERS", "FT0123456789ABCD", "FT0123456789ABCD", "a serial number has at most 15 bytes"},
        BadScenario{"FAIL", "serial:1@1", "serial:1@1", "serial: takes the index of a device"},
        BadScenario{"LINE_FAULTS", "early-break", "early-break", "expected fault@frame"},
        BadScenario{"LINE_FAULTS", "data-in-break@0", "data-in-break@0", frame_number_range},
        BadScenario{"LINE_FAULTS", "early-break@4294967296", "early-break@4294967296", frame_number_range},
        BadScenario{"LINE_FAULTS", "late-break@1", "late-break@1",
                    "expected break=MICROSECONDS, data-in-break or early-break"},
        BadScenario{"LINE_FAULTS", "break=0@1", "break=0@1", "the break's microseconds must be from 1 to 4294967295"},
        BadScenario{"LINE_FAULTS", "break=40@2,break=50@2", "break=50@2", "that frame has a break length already"},
        BadScenario{"LINE_FRAMES", "0", "0", "the number of frames must be from 1 to 4294967295"},
        BadScenario{"LINE_FRAMES", "many", "many", "the number of frames must be from 1 to 4294967295"},
        BadScenario{"LINE_FRAMES", "4294967296", "4294967296", "the number of frames must be from 1 to 4294967295"}));

}  // namespace
}  // namespace tool_test
