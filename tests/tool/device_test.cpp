// The interface a person chooses with --device, by its index or its serial number: the one chosen
// is the one opened and sent to, also among interfaces of one description, and a choice that names
// no interface, or none alone, opens nothing.
#include "expected.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>

namespace tool_test {
namespace {

constexpr int failed = 255;

// Three interfaces, all "Same", VIRTUAL1 to VIRTUAL3, unless the case says otherwise.
struct Choice {
    const char *name;
    std::string device;  // --device's argument
    std::string devices;
    std::optional<std::string> serial_numbers;
    std::map<std::string, std::string> scenario;  // the rest of it
    std::string outcome;                          // after the list
    int status;
    std::string opened;  // the open's record line from "name=" on; empty when there is no open
};

std::ostream &operator<<(std::ostream &out, const Choice &choice) { return out << choice.name; }

const std::string three_same = "Same|Same|Same";
const std::string sent = "Set DMX channel values to: 255\nFrames: stopping after 1\n";
const std::string by_serial_number = " access=0xc0000000 share=0 security=null create=3 flags=0x81 template=null -> ";
const std::string by_description = " access=0xc0000000 share=0 security=null create=3 flags=0x82 template=null -> ";
const std::string hostile = "\x1b[2J";

const Choice choices[] = {
    {"ByIndexAmongTheSameDescribed",
     "1",
     three_same,
     {},
     {},
     sent,
     0,
     "name=\"VIRTUAL2\"" + by_serial_number + "handle=2"},
    {"BySerialNumberAmongTheSameDescribed",
     "VIRTUAL3",
     three_same,
     {},
     {},
     sent,
     0,
     "name=\"VIRTUAL3\"" + by_serial_number + "handle=3"},
    {"IndexZero", "0", three_same, {}, {}, sent, 0, "name=\"VIRTUAL1\"" + by_serial_number + "handle=1"},
    {"IndexWithLeadingZeros", "002", three_same, {}, {}, sent, 0, "name=\"VIRTUAL3\"" + by_serial_number + "handle=3"},
    // Without a serial number of its own, the one chosen is opened by its description when no
    // other has that.
    {"WithoutASerialNumberByItsOwnDescription",
     "2",
     "Left|Same|Right",
     "A1||",
     {},
     sent,
     0,
     "name=\"Right\"" + by_description + "handle=3"},
    {"WithASharedSerialNumberByItsOwnDescription",
     "0",
     "Left|Same|Same",
     "TWIN|TWIN|B2",
     {},
     sent,
     0,
     "name=\"Left\"" + by_description + "handle=1"},
    {"WithoutASerialNumberAmongTheSameDescribed",
     "1",
     three_same,
     "A1||C3",
     {},
     "Device 1 has neither a serial number nor a description of its own!\n",
     failed,
     ""},
    {"WithASharedSerialNumberAmongTheSameDescribed",
     "2",
     three_same,
     "A1|TWIN|TWIN",
     {},
     "Device 2 has neither a serial number nor a description of its own!\n",
     failed,
     ""},
    {"IndexPastTheList", "3", three_same, {}, {}, "No device 3: the list has 3!\n", failed, ""},
    {"LargestIndex", "4294967295", three_same, {}, {}, "No device 4294967295: the list has 3!\n", failed, ""},
    {"SerialNumberNotListed", "VIRTUAL4", three_same, {}, {}, "No device with serial number VIRTUAL4!\n", failed, ""},
    {"SerialNumberInOtherCase", "virtual1", three_same, {}, {}, "No device with serial number virtual1!\n", failed, ""},
    {"SerialNumberOfTwo",
     "TWIN",
     three_same,
     "A1|TWIN|TWIN",
     {},
     "More than one device has serial number TWIN!\n",
     failed,
     ""},
    // Digits alone are an index, even where they are an interface's serial number.
    {"DigitsAreAnIndex", "1234", three_same, "1234|5678|9", {}, "No device 1234: the list has 3!\n", failed, ""},
    {"HeldElsewhere",
     "VIRTUAL2",
     three_same,
     {},
     {{"IN_USE", "1"}},
     "Unable to open device 1: Same, serial number VIRTUAL2\n",
     failed,
     "name=\"VIRTUAL2\"" + by_serial_number + "invalid in-use"},
    {"HeldElsewhereWithoutASerialNumber",
     "2",
     "Left|Same|Right",
     "A1||",
     {{"IN_USE", "2"}},
     "Unable to open device 2: Right, no serial number\n",
     failed,
     "name=\"Right\"" + by_description + "invalid in-use"},
    // The serial number is printed printable, and the open names it as the library gave it.
    {"AHostileSerialNumber",
     hostile,
     three_same,
     "A1|" + hostile + "|C3",
     {{"FAIL", "getstate@1"}},
     "Can't get CommState!\n",
     failed,
     "name=\"" + hostile + "\"" + by_serial_number + "handle=2"},
    {"AHostileSerialNumberNotListed",
     "\x1b]0;x",
     three_same,
     {},
     {},
     "No device with serial number ?]0;x!\n",
     failed,
     ""},
};

std::vector<std::string> split(const std::string &text) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t bar = text.find('|', start);
        parts.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) return parts;
        start = bar + 1;
    }
}

// What --device and --list print of the case's interfaces; the escape byte shown as "?".
std::string list_of(const Choice &choice) {
    const std::vector<std::string> descriptions = split(choice.devices);
    const std::vector<std::string> numbers = split(choice.serial_numbers.value_or("VIRTUAL1|VIRTUAL2|VIRTUAL3"));
    std::string list = "Number of devices: " + std::to_string(descriptions.size()) + "\n";
    for (std::size_t index = 0; index < descriptions.size(); ++index) {
        std::string number = numbers.at(index);
        std::replace(number.begin(), number.end(), '\x1b', '?');
        list += "Device " + std::to_string(index) + ": " + descriptions[index] +
                (number.empty() ? ", no serial number" : ", serial number " + number) + "\n";
    }
    return list;
}

class ChosenDevice : public testing::TestWithParam<Choice> {};

// Every call on a handle after the open names the handle that the open gave: the frames went to
// the interface chosen.
TEST_P(ChosenDevice, IsTheOneOpenedAndSentTo) {
    const Choice &choice = GetParam();
    std::map<std::string, std::string> scenario = choice.scenario;
    scenario["DEVICES"] = choice.devices;
    if (choice.serial_numbers) scenario["SERIAL_NUMBERS"] = *choice.serial_numbers;
    const RunResult run = run_tool({.arguments = {"--frames", "1", "--device", choice.device}, .scenario = scenario});
    EXPECT_EQ(run.exit_status, choice.status);
    EXPECT_EQ(run.errors, "");
    const std::string progress_line = choice.status == 0 ? progress(0) : "";
    EXPECT_EQ(without_rates(run.output), text(list_of(choice) + choice.outcome) + progress_line);
    std::vector<std::string> opens;
    for (const std::string &call : run.calls)
        if (operation_of(call) == "FT_W32_CreateFile") opens.push_back(call);
    if (choice.opened.empty()) {
        EXPECT_EQ(opens, std::vector<std::string>{});
        return;
    }
    ASSERT_EQ(opens, std::vector<std::string>{"FT_W32_CreateFile " + choice.opened});
    const std::string handle = choice.opened.substr(choice.opened.rfind(' ') + 1);
    const auto open = std::find(run.calls.begin(), run.calls.end(), opens.front());
    for (auto call = open + 1; call != run.calls.end(); ++call)
        EXPECT_NE((*call + " ").find(" " + handle + " "), std::string::npos) << *call;
    if (choice.status == 0) {
        EXPECT_EQ(frames_in(run.calls), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, ChosenDevice, testing::ValuesIn(choices),
                         [](const testing::TestParamInfo<Choice> &info) { return info.param.name; });

// Each interface's description and serial number, in turn, then the open by the serial number:
// the plain run's queries and open, with the serial number's flags beside them.
TEST(ChosenDevice, IsListedAndOpenedWithTheLibrarysConstants) {
    const RunResult run = run_tool({.arguments = {"--device", "1", "--frames", "1"},
                                    .scenario = {{"DEVICES", "Same|Same"}, {"SERIAL_NUMBERS", "FT000001|FT000002"}}});
    ASSERT_GE(run.calls.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(run.calls.begin(), run.calls.begin() + 6),
              (std::vector<std::string>{
                  "FT_ListDevices arg1=count arg2=null flags=0x80000000 -> status=0 count=2",
                  "FT_ListDevices arg1=0 buffer=set flags=0x40000002 -> status=0 description=\"Same\"",
                  "FT_ListDevices arg1=0 buffer=set flags=0x40000001 -> status=0 serial=\"FT000001\"",
                  "FT_ListDevices arg1=1 buffer=set flags=0x40000002 -> status=0 description=\"Same\"",
                  "FT_ListDevices arg1=1 buffer=set flags=0x40000001 -> status=0 serial=\"FT000002\"",
                  "FT_W32_CreateFile name=\"FT000002\"" + by_serial_number + "handle=2",
              }));
    EXPECT_EQ(run.exit_status, 0);
}

TEST(ChosenDevice, NoneAttachedIsNoDevicesAsInAnyRun) {
    const RunResult run = run_tool({.arguments = {"--device", "A5XK3RJT"}, .scenario = {{"DEVICES", ""}}});
    EXPECT_EQ(run.output, text("Number of devices: 0\nNo devices!\n"));
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(operations_of(run.calls), std::vector<std::string>{"FT_ListDevices"});
}

TEST(ChosenDevice, ASerialNumberQueryThatFailsEndsTheListing) {
    const RunResult run =
        run_tool({.arguments = {"--device", "0"}, .scenario = {{"DEVICES", "A|B"}, {"FAIL", "serial:1@1"}}});
    EXPECT_EQ(run.output, text("Number of devices: 2\nDevice 0: A, serial number VIRTUAL1\n"
                               "Can't get device serial number!\n"));
    EXPECT_EQ(run.exit_status, failed);
    EXPECT_EQ(operations_of(run.calls), std::vector<std::string>(5, "FT_ListDevices"));
}

}  // namespace
}  // namespace tool_test
