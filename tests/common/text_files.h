// The text files a run leaves, as the tests read them: the virtual interface's record and the
// receiver's summary, the chip model's report, the driver's trace. Their lines are facts of the
// form "name key=value key=value", and a summary writes a frame's slots as runs of one level,
// "00*2,80*1,00*509".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace text_files {

// The file's bytes; none when it cannot be opened.
std::optional<std::string> read_file(const std::string &path);

// The text's lines, without their line ends.
std::vector<std::string> lines_of(const std::string &text);
// The lines of the file at `path`; none when it cannot be opened.
std::vector<std::string> lines_in_file(const std::string &path);

// A line's values by key; words without "=" are left out.
using Fields = std::map<std::string, std::string>;
Fields fields_of(const std::string &line);

// The fields of each line that is named so: the name, then a blank or "=".
std::vector<Fields> lines_named(const std::vector<std::string> &lines, const std::string &name);

// The slots, numbered from 1, that runs of levels light, with their levels; none when the text
// is not such runs.
std::optional<std::map<unsigned, unsigned>> lit_slots(const std::string &runs);

}  // namespace text_files
