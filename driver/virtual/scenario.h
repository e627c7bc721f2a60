// What the virtual interface is asked to be, read once from the environment.
#pragma once

#include "driver/ftd2xx.h"
#include "driver/virtual/line.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace virtual_interface {

// Calls of an operation are counted from 1 over the whole run, in 64 bits so that no count comes
// round again, however long the run.
using CallNumber = std::uint64_t;

struct Scenario {
    std::vector<std::string> descriptions;
    std::vector<std::string> serial_numbers;               // one for each description; empty for none
    std::set<unsigned> held_elsewhere;                     // indices of the interfaces another program holds
    std::map<std::string, std::set<CallNumber>> failures;  // operation -> the call numbers that fail
    std::map<CallNumber, DWORD> short_writes;              // write call number -> bytes it accepts
    FTDCB reported_settings;
    bool paced = true;
    std::string record_path;
    std::string waveform_path;
    std::string summary_path;
    unsigned line_frames = 100;  // how many frames the waveform and the summary's list cover
    InjectedLineFaults injected_line_faults;
};

// Ends the process with a message on standard error when an item cannot be understood.
Scenario scenario_from_environment();

FTDCB default_settings();

// The calls of each operation so far.
using CallCounts = std::map<std::string, CallNumber>;

// Counts a call of the operation and says whether the scenario makes this one fail.
bool count_call(CallCounts &calls, const Scenario &scenario, const std::string &operation);

}  // namespace virtual_interface
