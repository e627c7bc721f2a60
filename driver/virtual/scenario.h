// What the virtual interface is asked to be, read once from the environment.
#pragma once

#include "driver/ftd2xx.h"
#include "driver/virtual/line.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace virtual_interface {

struct Scenario {
    std::vector<std::string> descriptions;
    std::set<unsigned> held_elsewhere;                     // device indices another program holds open
    std::map<std::string, std::set<unsigned>> failures;    // operation -> the call numbers that fail
    std::map<unsigned, DWORD> short_writes;                // write call number -> bytes it accepts
    FTDCB reported_settings;
    bool paced = true;
    std::string record_path;
    std::string waveform_path;
    std::string summary_path;
    unsigned line_frames = 100;  // how many frames the waveform and the summary's list cover
    LineFaults line_faults;
};

// Ends the process with a message on standard error when an item cannot be understood.
Scenario scenario_from_environment();

FTDCB default_settings();

}  // namespace virtual_interface
