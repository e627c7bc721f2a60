#include "dmx/transmit.h"

#include "console/console.h"
#include "dmx/frame.h"

namespace {

// Break, mark after break and the frame: nothing waits here, the driver and the line set the pace.
bool send_frame(FT_HANDLE handle, std::uint8_t (&frame)[dmx_frame_size]) {
    if (!FT_W32_SetCommBreak(handle)) return report_failure("SetCommBreak failed!\n");
    if (!FT_W32_ClearCommBreak(handle)) return report_failure("ClearCommBreak failed!\n");
    DWORD accepted = 0;
    if (!FT_W32_WriteFile(handle, frame, dmx_frame_size, &accepted, nullptr))
        return report_failure("WriteFile failed!\n");
    if (accepted != dmx_frame_size) console_print("Only %u bytes written!\n", static_cast<unsigned>(accepted));
    return true;
}

}  // namespace

bool transmit_until_key(FT_HANDLE handle, std::uint8_t channel_value) {
    std::uint8_t frame[dmx_frame_size];
    console_print("Set DMX channel values to: %u\n", static_cast<unsigned>(channel_value));
    build_frame(frame, channel_value);
    for (std::uint32_t frames_sent = 0; !console_key_waiting(); ++frames_sent) {
        console_print("\rSending DMX frame #%u ", static_cast<unsigned>(frames_sent));
        if (!send_frame(handle, frame)) return false;
    }
    // The key press stays unread: it is still waiting at the console after the tool has ended.
    if (!FT_W32_EscapeCommFunction(handle, SETRTS)) return report_failure("EscapeCommFunction failed!\n");
    FT_W32_CloseHandle(handle);
    return true;
}
