/*
 * Turns the text a run leaves into values that tests compare: a path gives lines, a line gives
 * fields, and a list of runs gives lit slots. The functions share no state. A missing file reads
 * as no lines at all, just as an empty one does.
 */
#include "tests/common/text_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace text_files {

std::optional<std::string> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> lines_in_file(const std::string &path) { return lines_of(read_file(path).value_or("")); }

Fields fields_of(const std::string &line) {
    Fields fields;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        // Split at the first "=", so a value may hold more of them; a repeated key keeps its last
        // value.
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

std::vector<Fields> lines_named(const std::vector<std::string> &lines, const std::string &name) {
    std::vector<Fields> found;
    for (const std::string &line : lines)
        if (line.rfind(name, 0) == 0 && line.size() > name.size() &&
            (line[name.size()] == ' ' || line[name.size()] == '='))
            found.push_back(fields_of(line));
    return found;
}

std::optional<std::map<unsigned, unsigned>> lit_slots(const std::string &runs) {
    std::map<unsigned, unsigned> lit;
    unsigned slot = 1;
    std::istringstream in(runs);
    for (std::string run; std::getline(in, run, ',');) {
        unsigned level = 0, count = 0;
        int used = 0;
        // %n is not counted in the result, so 2 means both numbers were read; the length check
        // then refuses trailing text, as in "80*1x".
        if (std::sscanf(run.c_str(), "%2x*%u%n", &level, &count, &used) != 2 ||
            static_cast<std::size_t>(used) != run.size())
            return std::nullopt;
        // Dark slots advance the number too: "00*2,80*1,00*509" gives only slot 3, at 0x80.
        for (unsigned i = 0; i < count; ++i, ++slot)
            if (level != 0) lit[slot] = level;
    }
    return lit;
}

}  // namespace text_files
