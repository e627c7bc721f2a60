// The break by escape function, SETBREAK and CLRBREAK, is the same break on the line as
// FT_W32_SetCommBreak's: in the record and in the receiver's summary. The library reads its
// scenario at the first call, so the calls are a child's, which calls nothing before them.
#include "driver/ftd2xx.h"
#include "tests/common/text_files.h"
#include "tests/driver/virtual/summary_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using text_files::lines_of;
using text_files::read_file;

// Two frames, each behind a break made by escape functions, at 250000 baud 8N2; true when every
// call succeeded.
bool send_two_frames_breaking_by_escape() {
    FT_HANDLE handle = FT_W32_CreateFile("Only", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_DESCRIPTION, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FTDCB settings{};
    bool done = FT_W32_GetCommState(handle, &settings);
    settings.BaudRate = dmx512::bit_rate;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = TWOSTOPBITS;
    done = done && FT_W32_SetCommState(handle, &settings);
    std::vector<unsigned char> frame(dmx512::largest_frame, 0xff);
    frame[0] = 0;
    for (int i = 0; i < 2; ++i) {
        DWORD written = 0;
        done = done && FT_W32_EscapeCommFunction(handle, SETBREAK) && FT_W32_EscapeCommFunction(handle, CLRBREAK) &&
               FT_W32_WriteFile(handle, frame.data(), dmx512::largest_frame, &written, nullptr) &&
               written == dmx512::largest_frame;
    }
    return FT_W32_CloseHandle(handle) && done;
}

TEST(BreakByEscape, IsABreakOnTheLineInTheRecordAndTheSummary) {
    const std::string record = LINE_TEST_OUTPUT_DIR "/BreakByEscape.record",
                      summary = LINE_TEST_OUTPUT_DIR "/BreakByEscape.txt";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("DMXTEST_VIRTUAL_DEVICES", "Only", 1);
        setenv("DMXTEST_VIRTUAL_PACING", "off", 1);
        setenv("DMXTEST_VIRTUAL_RECORD", record.c_str(), 1);
        setenv("DMXTEST_VIRTUAL_SUMMARY", summary.c_str(), 1);
        std::exit(send_two_frames_breaking_by_escape() ? 0 : 1);  // the summary is written at the exit
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a call failed";
    std::vector<std::string> line_events;
    for (const std::string &line : lines_of(read_file(record).value_or("")))
        if (line.rfind("line ", 0) == 0) line_events.push_back(line);
    const std::string data = "line data=00*1,ff*512";
    EXPECT_EQ(line_events, (std::vector<std::string>{"line break-on", "line break-off", data, "line break-on",
                                                     "line break-off", data}));
    const std::vector<std::string> listed = lines_of(read_file(summary).value_or(""));
    ASSERT_GE(listed.size(), 3u);
    EXPECT_EQ(listed[0], "frame 1 " + tool_test::plain_frame_listed() +
                             " break-to-break=" + tool_test::us(tool_test::plain_period));
    EXPECT_EQ(listed[1].rfind("frame 2 " + tool_test::plain_frame_listed() + " ", 0), 0u) << listed[1];
    EXPECT_EQ(listed[2], "total frames=2 rejected=0 short-break=0 short-mab=0 data-in-break=0 cut=0");
}

}  // namespace
