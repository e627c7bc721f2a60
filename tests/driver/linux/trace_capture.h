// The library's trace as a test sees it: while a TraceCapture lives, DMXTEST_LINUX_TRACE is set as
// asked and standard error goes to a file of its own, which lines() reads back.
#pragma once

#include <string>
#include <vector>

class TraceCapture {
public:
    explicit TraceCapture(bool trace_on = true);
    ~TraceCapture();
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    // Everything written to standard error so far, line by line, without the line ends.
    std::vector<std::string> lines() const;
    // The last of them; empty when there is none.
    std::string last_line() const;

private:
    std::string path_;
    int saved_ = -1;
};

// The lines that contain every one of the parts.
std::vector<std::string> lines_with(const std::vector<std::string> &lines, const std::vector<std::string> &parts);
