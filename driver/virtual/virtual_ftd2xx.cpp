// The driver operations of a virtual DMX512 interface. It behaves as a real interface with its
// driver would, follows the scenario the environment describes and records what it is asked to do.
#include "driver/common/c_boundary.h"
#include "driver/common/handle_table.h"
#include "driver/common/operation_rules.h"
#include "driver/ftd2xx.h"
#include "driver/virtual/line.h"
#include "driver/virtual/line_watchers.h"
#include "driver/virtual/recorder.h"
#include "driver/virtual/scenario.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace virtual_interface {
namespace {

using ftd2xx_common::guarded;

// One virtual device. The library's list and the handle table refer to the same object, so a
// change made through a handle is what a later open or query sees.
struct Interface {
    unsigned number;  // from 1, as the record names it
    std::string description;
    std::string serial_number;  // empty for none
    // Set once from the scenario. Such an interface is still counted and answers the queries, but
    // its open is refused.
    bool held_elsewhere = false;
    // True from a successful open to a successful close; a second open is refused meanwhile.
    bool open = false;
    // The last record set_comm_state accepted since the open, or the scenario's reported one when
    // there was none.
    FTDCB settings{};
};

// What the operations share. Members are built in the order of their declaration, and the recorder
// and the line are built from the scenario, so the scenario must stay first. There is one line and
// one set of call counts for the whole library: writes to two different interfaces advance the
// same "write" count.
struct LibraryState {
    Scenario scenario = scenario_from_environment();
    Recorder recorder{scenario.record_path};
    Line line{scenario.reported_settings, scenario.paced, scenario.injected_line_faults,
              line_watchers(scenario.waveform_path, scenario.summary_path, scenario.line_frames)};
    std::vector<std::shared_ptr<Interface>> interfaces;
    ftd2xx_common::HandleTable<Interface> handles;
    CallCounts calls;

    // The third description has index 2, so it is "name:2" in the scenario, but number 3, so it is
    // handle=3 in the record. Indexing serial_numbers by i relies on parse_serial_numbers
    // returning one for each description.
    LibraryState() {
        for (std::size_t i = 0; i < scenario.descriptions.size(); ++i)
            interfaces.push_back(std::make_shared<Interface>(
                Interface{static_cast<unsigned>(i) + 1, scenario.descriptions[i], scenario.serial_numbers[i],
                          scenario.held_elsewhere.count(static_cast<unsigned>(i)) > 0, false,
                          scenario.reported_settings}));
    }

    // Counts a call of the operation and says whether the scenario makes this one fail.
    bool fails_now(const std::string &operation) { return count_call(calls, scenario, operation); }
};

// Built at the first call, which is when the environment is read; later changes to it have no
// effect. Concurrent first calls wait for a single construction, and if that throws, the next call
// tries again.
LibraryState &state() {
    static LibraryState instance;
    return instance;
}

// Keeps addresses, which can differ from run to run, out of the record.
const char *pointer_form(const void *pointer) { return pointer ? "set" : "null"; }

// For the record; the default lets a refused code be printed as well.
const char *escape_name(DWORD function) {
    switch (function) {
    case SETRTS: return "SETRTS";
    case CLRRTS: return "CLRRTS";
    case SETDTR: return "SETDTR";
    case CLRDTR: return "CLRDTR";
    case SETBREAK: return "SETBREAK";
    case CLRBREAK: return "CLRBREAK";
    default: return "unknown";
    }
}

// The scenario's name of the call: the break escapes are the break operations by another name.
std::string escape_operation(DWORD function) {
    // These names, and so their counts, are shared with FT_W32_SetCommBreak and
    // FT_W32_ClearCommBreak: "setbreak@2" fails the second call that starts a break, by whichever
    // route. Lower-casing CLRBREAK would give "clrbreak", which the scenario does not know.
    if (function == SETBREAK) return "setbreak";
    if (function == CLRBREAK) return "clearbreak";
    std::string name = escape_name(function);
    // Right for capital letters alone: 'S' becomes 's', but the lower-case "unknown" would be
    // garbled. escape_comm_function therefore checks the code before it asks for a name.
    for (char &c : name) c = static_cast<char>(c - 'A' + 'a');
    return name;
}

FT_STATUS count_interfaces(DWORD *count, const void *second) {
    LibraryState &vi = state();
    // Refused before the count, so a call without a place for the answer uses up no number of
    // "count".
    if (!count) {
        vi.recorder.event("FT_ListDevices arg1=null arg2=%s flags=0x%08x -> status=%u", pointer_form(second),
                          FT_LIST_NUMBER_ONLY, static_cast<unsigned>(FT_INVALID_PARAMETER));
        return FT_INVALID_PARAMETER;
    }
    if (vi.fails_now("count")) {
        vi.recorder.event("FT_ListDevices arg1=count arg2=%s flags=0x%08x -> status=%u injected", pointer_form(second),
                          FT_LIST_NUMBER_ONLY, static_cast<unsigned>(FT_IO_ERROR));
        return FT_IO_ERROR;
    }
    *count = static_cast<DWORD>(vi.interfaces.size());
    vi.recorder.event("FT_ListDevices arg1=count arg2=%s flags=0x%08x -> status=0 count=%u", pointer_form(second),
                      FT_LIST_NUMBER_ONLY, static_cast<unsigned>(*count));
    return FT_OK;
}

// A query of an interface by its index: for its description or its serial number.
struct IndexQuery {
    // With the index appended this is a key such as "serial:1", so the prefixes must be spelled as
    // in parse_operation.
    const char *operation;  // as the scenario counts its calls, before the index: "name:", "serial:"
    DWORD open_flag;        // beside FT_LIST_BY_INDEX
    const char *field;      // what the record calls the answer
    // A pointer to the member that holds the answer, which lets answer_by_index serve both queries
    // with the same steps.
    std::string Interface::*text;
    // The query brings no buffer size, so this is the bound given to copy_cut, and the caller must
    // provide that much room.
    std::size_t buffer_size;
};

const IndexQuery description_query{"name:", FT_OPEN_BY_DESCRIPTION, "description", &Interface::description,
                                   FT_DESCRIPTION_SIZE};
const IndexQuery serial_number_query{"serial:", FT_OPEN_BY_SERIAL_NUMBER, "serial", &Interface::serial_number,
                                     FT_SERIAL_NUMBER_SIZE};

FT_STATUS answer_by_index(const IndexQuery &query, std::uintptr_t index, char *buffer) {
    LibraryState &vi = state();
    const unsigned flags = FT_LIST_BY_INDEX | query.open_flag;
    // The index is compared at its full width, before the casts for the record could shorten it. A
    // null buffer gets the same status as an index out of range, and neither is counted.
    if (index >= vi.interfaces.size() || !buffer) {
        vi.recorder.event("FT_ListDevices arg1=%lu buffer=%s flags=0x%08x -> status=%u",
                          static_cast<unsigned long>(index), pointer_form(buffer), flags,
                          static_cast<unsigned>(FT_DEVICE_NOT_FOUND));
        return FT_DEVICE_NOT_FOUND;
    }
    // Each index has a count of its own: "name:0@2" fails the second description query of
    // interface 0, however often interface 1 was asked.
    if (vi.fails_now(query.operation + std::to_string(index))) {
        vi.recorder.event("FT_ListDevices arg1=%lu buffer=set flags=0x%08x -> status=%u injected",
                          static_cast<unsigned long>(index), flags, static_cast<unsigned>(FT_IO_ERROR));
        return FT_IO_ERROR;
    }
    ftd2xx_common::copy_cut((*vi.interfaces[index]).*query.text, buffer, query.buffer_size);
    // Prints from the buffer, not from the interface, so the record shows the text as the caller
    // received it.
    vi.recorder.event("FT_ListDevices arg1=%lu buffer=set flags=0x%08x -> status=0 %s=\"%s\"",
                      static_cast<unsigned long>(index), flags, query.field, buffer);
    return FT_OK;
}

FT_STATUS describe_interface(std::uintptr_t index, char *buffer) {
    return answer_by_index(description_query, index, buffer);
}

FT_STATUS number_interface(std::uintptr_t index, char *buffer) {
    return answer_by_index(serial_number_query, index, buffer);
}

// Whether the open's name is this interface's: its description, or its serial number when it has
// one, as the open asks.
bool named_by(const Interface &interface, const std::string &name, ftd2xx_common::OpenBy by) {
    if (by == ftd2xx_common::OpenBy::description) return interface.description == name;
    // Without the first test an empty name would match an interface that has no serial number.
    return !interface.serial_number.empty() && interface.serial_number == name;
}

// A settings record this interface can put on its line.
bool line_can_take(const FTDCB &settings) {
    // Both ends are included: 183 is accepted and 182 refused.
    constexpr DWORD slowest = 183, fastest = 3'000'000;
    // The parity test relies on the codes running up from NOPARITY to SPACEPARITY. One and a half
    // stop bits are refused, and the flow control fields are not looked at.
    return settings.BaudRate >= slowest && settings.BaudRate <= fastest &&
           (settings.ByteSize == 7 || settings.ByteSize == 8) && settings.Parity <= SPACEPARITY &&
           (settings.StopBits == ONESTOPBIT || settings.StopBits == TWOSTOPBITS);
}

// The open interface behind the handle, or none.
std::shared_ptr<Interface> open_interface(FT_HANDLE handle) { return state().handles.find(handle); }

// Reached from FT_W32_SetCommBreak and from the SETBREAK escape, so both leave the same line
// event, written before the line itself changes.
void begin_break() {
    state().recorder.event("line break-on");
    state().line.begin_break();
}

// The counterpart for both ways of ending a break. It does not check that one is on.
void end_break() {
    state().recorder.event("line break-off");
    state().line.end_break();
}

// The common shape of the operations that take only a handle.
template <typename Action>
BOOL on_open_interface(const char *name, FT_HANDLE handle, const std::string &operation, Action action) {
    // An unopened handle is refused uncounted; after that the call is counted, and the action runs
    // if the scenario lets it pass. An injected failure of "close" thus leaves the interface open
    // and its handle usable.
    LibraryState &vi = state();
    std::shared_ptr<Interface> interface = open_interface(handle);
    if (!interface) {
        vi.recorder.event("%s handle=%s -> 0 not-open", name, pointer_form(handle));
        return 0;
    }
    if (vi.fails_now(operation)) {
        vi.recorder.event("%s handle=%u -> 0 injected", name, interface->number);
        return 0;
    }
    // Recorded before the action, so that an event the action adds, such as "line break-on",
    // follows the call that caused it.
    vi.recorder.event("%s handle=%u -> 1", name, interface->number);
    action(*interface);
    return 1;
}

FT_HANDLE create_file(LPCSTR lpszName, DWORD dwAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                      DWORD dwCreate, DWORD dwAttrsAndFlags, HANDLE hTemplate) {
    LibraryState &vi = state();
    // A std::string cannot be made from null, so a null name is recorded as empty; supported_open
    // still gets the pointer itself.
    const std::string name = lpszName ? lpszName : "";
    auto record = [&](const std::string &outcome) {
        vi.recorder.event(
            "FT_W32_CreateFile name=\"%s\" access=0x%08x share=%u security=%s create=%u flags=0x%x template=%s -> %s",
            name.c_str(), static_cast<unsigned>(dwAccess), static_cast<unsigned>(dwShareMode),
            pointer_form(lpSecurityAttributes), static_cast<unsigned>(dwCreate), static_cast<unsigned>(dwAttrsAndFlags),
            pointer_form(hTemplate), outcome.c_str());
    };
    // A refused open gives INVALID_HANDLE_VALUE, not null, and that is what a caller must compare
    // with.
    auto refuse = [&](const char *why) {
        record(std::string("invalid ") + why);
        return static_cast<FT_HANDLE>(INVALID_HANDLE_VALUE);
    };
    // Counted before the arguments are looked at, so an unsupported open uses up a number too, and
    // with "open@1" it is recorded as injected.
    if (vi.fails_now("open")) return refuse("injected");
    const std::optional<ftd2xx_common::OpenBy> by =
        ftd2xx_common::supported_open(lpszName, dwAccess, dwShareMode, lpSecurityAttributes, dwCreate, dwAttrsAndFlags,
                                      hTemplate);
    if (!by) return refuse("unsupported");
    // The first interface with the name decides. If it is in use the open fails there, even when a
    // later one has the same description.
    for (const std::shared_ptr<Interface> &interface : vi.interfaces) {
        if (!named_by(*interface, name, *by)) continue;
        if (interface->held_elsewhere || interface->open) return refuse("in-use");
        FT_HANDLE handle = vi.handles.add(interface);
        // The open flag is set after this test, so an interface that got no handle stays free for
        // the next open.
        if (handle == INVALID_HANDLE_VALUE) return refuse("no-handle");
        interface->open = true;
        // Drops what an earlier holder had set: after each open the scenario's record is reported
        // again.
        interface->settings = vi.scenario.reported_settings;
        record("handle=" + std::to_string(interface->number));
        return handle;
    }
    return refuse("not-found");
}

// The open interface behind the handle when a settings record is given too; else none, recorded.
std::shared_ptr<Interface> interface_given_settings(const char *name, FT_HANDLE handle, const FTDCB *settings) {
    std::shared_ptr<Interface> interface = open_interface(handle);
    if (interface && settings) return interface;
    // The interface is set here when just the record was missing, which gives "no-record"; with
    // both missing it is "not-open". Nothing is counted, as the callers ask fails_now afterwards.
    state().recorder.event("%s handle=%s record=%s -> 0 %s", name, pointer_form(handle), pointer_form(settings),
                           interface ? "no-record" : "not-open");
    return nullptr;
}

BOOL get_comm_state(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
    LibraryState &vi = state();
    std::shared_ptr<Interface> interface = interface_given_settings("FT_W32_GetCommState", ftHandle, lpftDcb);
    if (!interface) return 0;
    // The caller's record is written after this test, so a failed call leaves it as it was.
    if (vi.fails_now("getstate")) {
        vi.recorder.event("FT_W32_GetCommState handle=%u -> 0 injected", interface->number);
        return 0;
    }
    *lpftDcb = interface->settings;
    vi.recorder.event("FT_W32_GetCommState handle=%u -> 1 record=%s", interface->number,
                      settings_hex(*lpftDcb).c_str());
    return 1;
}

BOOL set_comm_state(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
    LibraryState &vi = state();
    std::shared_ptr<Interface> interface = interface_given_settings("FT_W32_SetCommState", ftHandle, lpftDcb);
    if (!interface) return 0;
    const std::string written = settings_hex(*lpftDcb);
    // fails_now stands first so that a record the line cannot take is counted as well: with
    // "setstate@2", an unsupported first call still makes the next one fail. When both reasons
    // hold, "injected" is recorded.
    const char *refusal = vi.fails_now("setstate") ? "injected" : !line_can_take(*lpftDcb) ? "unsupported" : nullptr;
    if (refusal) {
        vi.recorder.event("FT_W32_SetCommState handle=%u record=%s -> 0 %s", interface->number, written.c_str(),
                          refusal);
        return 0;
    }
    // The stored record and the line's format change together and after the refusals, so a refused
    // record alters neither.
    interface->settings = *lpftDcb;
    vi.line.set_format(*lpftDcb);
    vi.recorder.event("FT_W32_SetCommState handle=%u record=%s -> 1 baud=%u bits=%u parity=%u stop=%u",
                      interface->number, written.c_str(), static_cast<unsigned>(lpftDcb->BaudRate), lpftDcb->ByteSize,
                      lpftDcb->Parity, lpftDcb->StopBits);
    return 1;
}

// Checks, counts and records; neither the line nor the interface changes.
BOOL purge_comm(FT_HANDLE ftHandle, DWORD dwMask) {
    LibraryState &vi = state();
    std::shared_ptr<Interface> interface = open_interface(ftHandle);
    // The order decides what is counted: an unopened handle uses up no number of "purge", but an
    // unsupported mask does.
    const char *refusal = !interface                              ? "not-open"
                          : vi.fails_now("purge")                 ? "injected"
                          : !ftd2xx_common::is_purge_mask(dwMask) ? "unsupported"
                                                                  : nullptr;
    // Interface numbers start at 1, so 0 stands for none. The last two texts are empty on success,
    // so an entry ends in "-> 1" or in, say, "-> 0 injected".
    vi.recorder.event("FT_W32_PurgeComm handle=%u mask=0x%x -> %d%s%s", interface ? interface->number : 0,
                      static_cast<unsigned>(dwMask), refusal ? 0 : 1, refusal ? " " : "", refusal ? refusal : "");
    return refusal ? 0 : 1;
}

BOOL escape_comm_function(FT_HANDLE ftHandle, DWORD dwFunc) {
    LibraryState &vi = state();
    std::shared_ptr<Interface> interface = open_interface(ftHandle);
    // Unlike in purge_comm, an unsupported code is refused before the count, because
    // escape_operation has no name to count it under.
    const char *refusal = !interface                                   ? "not-open"
                          : !ftd2xx_common::is_escape_function(dwFunc) ? "unsupported"
                          : vi.fails_now(escape_operation(dwFunc))     ? "injected"
                                                                       : nullptr;
    vi.recorder.event("FT_W32_EscapeCommFunction handle=%u function=%u %s -> %d%s%s", interface ? interface->number : 0,
                      static_cast<unsigned>(dwFunc), escape_name(dwFunc), refusal ? 0 : 1, refusal ? " " : "",
                      refusal ? refusal : "");
    if (refusal) return 0;
    // RTS is recorded as 1 or 0 but not passed to the line; a DTR change leaves no event beyond
    // the call's own.
    if (dwFunc == SETRTS || dwFunc == CLRRTS) vi.recorder.event("line rts=%d", dwFunc == SETRTS);
    if (dwFunc == SETBREAK) begin_break();
    if (dwFunc == CLRBREAK) end_break();
    return 1;
}

BOOL write_file(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize, LPDWORD lpBytesWritten,
                LPOVERLAPPED lpOverlapped) {
    LibraryState &vi = state();
    std::shared_ptr<Interface> interface = open_interface(ftHandle);
    const unsigned number = interface ? interface->number : 0;
    // Read before the count is overwritten, so the record shows what the caller had in it on
    // entry. A null pointer is shown as 0.
    const unsigned before = lpBytesWritten ? static_cast<unsigned>(*lpBytesWritten) : 0;
    // A null buffer is accepted when the length is 0. The argument tests come before fails_now, so
    // a malformed write uses up no number of "write".
    const char *refusal = !interface                                          ? "not-open"
                          : (!lpBuffer && nBufferSize > 0) || !lpBytesWritten ? "no-buffer"
                          : lpOverlapped                                      ? "unsupported"
                          : vi.fails_now("write")                             ? "injected"
                                                                              : nullptr;
    // A refused write leaves the caller's count untouched.
    if (refusal) {
        vi.recorder.event("FT_W32_WriteFile handle=%u length=%u written=%u overlapped=%s -> 0 %s", number,
                          static_cast<unsigned>(nBufferSize), before, pointer_form(lpOverlapped), refusal);
        return 0;
    }
    const auto *bytes = static_cast<const unsigned char *>(lpBuffer);
    // fails_now has just advanced this count, so it is the number of this very write and must be
    // read after that call. With "2:100" a second write of 200 bytes has 100 accepted, while one
    // of 50 is accepted whole, as 100 is not less than 50.
    auto short_write = vi.scenario.short_writes.find(vi.calls["write"]);
    DWORD accepted = short_write != vi.scenario.short_writes.end() && short_write->second < nBufferSize
                         ? short_write->second
                         : nBufferSize;
    // Spelling out the bytes costs more than all the rest of a write: only for a record.
    if (vi.recorder.recording()) {
        const std::string given = byte_runs(bytes, nBufferSize);
        vi.recorder.event("FT_W32_WriteFile handle=%u length=%u written=%u overlapped=null data=%s -> 1 written=%u",
                          number, static_cast<unsigned>(nBufferSize), before, given.c_str(),
                          static_cast<unsigned>(accepted));
        // The entry above shows what was given, this one what goes out on the line; they differ in
        // a short write. The temporary string lives until event returns, so its pointer stays
        // valid for the call.
        vi.recorder.event("line data=%s", accepted == nBufferSize ? given.c_str() : byte_runs(bytes, accepted).c_str());
    }
    // A short write still returns 1, so the caller must compare the reported count with the length
    // it asked for.
    vi.line.send(bytes, accepted);
    *lpBytesWritten = accepted;
    return 1;
}

}  // namespace
}  // namespace virtual_interface

using namespace virtual_interface;

// Nothing may cross into a C caller: an operation that throws (only allocation can) fails.
extern "C" {

// answer_list_devices picks among the callbacks by the flags; the last one just records an
// unsupported request. As in the other entry points, state() is reached inside guarded, so an
// allocation failure while the library state is first built also becomes a failed call.
FT_API FT_STATUS FT_CALL FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD Flags) {
    return guarded<FT_STATUS>(FT_IO_ERROR, [&] {
        return ftd2xx_common::answer_list_devices(pArg1, pArg2, Flags, count_interfaces, describe_interface,
                                                  number_interface, [&] {
                                                      state()
                                                          .recorder
                                                          .event("FT_ListDevices flags=0x%08x -> status=%u unsupported",
                                                                 static_cast<unsigned>(Flags),
                                                                 static_cast<unsigned>(FT_INVALID_PARAMETER));
                                                  });
    });
}

FT_API FT_HANDLE FT_CALL FT_W32_CreateFile(LPCSTR lpszName, DWORD dwAccess, DWORD dwShareMode,
                                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreate,
                                           DWORD dwAttrsAndFlags, HANDLE hTemplate) {
    // The fallback is the value create_file refuses with, so a caller needs one test for both; 0
    // would not be recognised as a failure by that test.
    return guarded<FT_HANDLE>(INVALID_HANDLE_VALUE, [&] {
        return create_file(lpszName, dwAccess, dwShareMode, lpSecurityAttributes, dwCreate, dwAttrsAndFlags, hTemplate);
    });
}

FT_API BOOL FT_CALL FT_W32_CloseHandle(FT_HANDLE ftHandle) {
    return guarded<BOOL>(0, [&] {
        // The two steps belong together: removing the handle stops it from being found again, and
        // clearing the flag lets create_file give the interface out anew. An injected failure
        // skips both.
        return on_open_interface("FT_W32_CloseHandle", ftHandle, "close", [&](Interface &interface) {
            state().handles.remove(ftHandle);
            interface.open = false;
        });
    });
}

FT_API BOOL FT_CALL FT_W32_GetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
    return guarded<BOOL>(0, [&] { return get_comm_state(ftHandle, lpftDcb); });
}

FT_API BOOL FT_CALL FT_W32_SetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb) {
    return guarded<BOOL>(0, [&] { return set_comm_state(ftHandle, lpftDcb); });
}

FT_API BOOL FT_CALL FT_W32_PurgeComm(FT_HANDLE ftHandle, DWORD dwMask) {
    return guarded<BOOL>(0, [&] { return purge_comm(ftHandle, dwMask); });
}

FT_API BOOL FT_CALL FT_W32_EscapeCommFunction(FT_HANDLE ftHandle, DWORD dwFunc) {
    return guarded<BOOL>(0, [&] { return escape_comm_function(ftHandle, dwFunc); });
}

FT_API BOOL FT_CALL FT_W32_SetCommBreak(FT_HANDLE ftHandle) {
    return guarded<BOOL>(0, [&] {
        // The operation's name must stay the one escape_operation returns for SETBREAK, or the two
        // ways to start a break would be counted apart.
        return on_open_interface("FT_W32_SetCommBreak", ftHandle, "setbreak", [](Interface &) { begin_break(); });
    });
}

FT_API BOOL FT_CALL FT_W32_ClearCommBreak(FT_HANDLE ftHandle) {
    return guarded<BOOL>(0, [&] {
        return on_open_interface("FT_W32_ClearCommBreak", ftHandle, "clearbreak", [](Interface &) { end_break(); });
    });
}

FT_API BOOL FT_CALL FT_W32_WriteFile(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize, LPDWORD lpBytesWritten,
                                     LPOVERLAPPED lpOverlapped) {
    // write_file sets the caller's count as its last step, so when an exception ends it early the
    // count is as it was.
    return guarded<BOOL>(0, [&] { return write_file(ftHandle, lpBuffer, nBufferSize, lpBytesWritten, lpOverlapped); });
}

}  // extern "C"
