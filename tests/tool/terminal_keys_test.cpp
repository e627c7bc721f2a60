// A terminal's bytes as a live run's keys: each key of the map in the forms terminals send it,
// keys that mean nothing taken whole, and sequences whose rest comes in a later read.
#include "console/terminal_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Where the test's messages look for it, beside the type: in the global namespace.
static std::ostream &operator<<(std::ostream &out, LiveKey key) {
    const char *const names[] = {"none", "stop",   "next",     "previous", "hold", "up",
                                 "down", "up_ten", "down_ten", "zero",     "full"};
    return out << names[static_cast<int>(key)];
}

namespace {

struct Read {
    const char *name;
    std::string bytes;
    LiveKey first;
};

std::ostream &operator<<(std::ostream &out, const Read &read) { return out << read.name; }

std::string case_name(const testing::TestParamInfo<Read> &info) { return info.param.name; }

class LastRead : public testing::TestWithParam<Read> {};

// No more bytes follow: every byte is part of a whole key.
TEST_P(LastRead, IsWholeKeysTheFirstOfWhichAsks) {
    const TerminalKeys keys = terminal_keys(GetParam().bytes, false);
    EXPECT_EQ(keys.first, GetParam().first);
    EXPECT_EQ(keys.whole, GetParam().bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    KeyMap, LastRead,
    testing::Values(Read{"q", "q", LiveKey::stop}, Read{"ShiftQ", "Q", LiveKey::stop},
                    Read{"LoneEsc", "\x1b", LiveKey::stop}, Read{"Right", "\x1b[C", LiveKey::next},
                    Read{"Left", "\x1b[D", LiveKey::previous}, Read{"Up", "\x1b[A", LiveKey::up},
                    Read{"Down", "\x1b[B", LiveKey::down}, Read{"RightInCursorMode", "\x1bOC", LiveKey::next},
                    Read{"LeftInCursorMode", "\x1bOD", LiveKey::previous},
                    Read{"UpInCursorMode", "\x1bOA", LiveKey::up}, Read{"DownInCursorMode", "\x1bOB", LiveKey::down},
                    Read{"CtrlRight", "\x1b[1;5C", LiveKey::next}, Read{"ShiftUp", "\x1b[1;2A", LiveKey::up},
                    Read{"PageUp", "\x1b[5~", LiveKey::up_ten}, Read{"PageDown", "\x1b[6~", LiveKey::down_ten},
                    Read{"CtrlPageUp", "\x1b[5;5~", LiveKey::up_ten}, Read{"Space", " ", LiveKey::hold},
                    Read{"Zero", "0", LiveKey::zero}, Read{"f", "f", LiveKey::full},
                    Read{"ShiftF", "F", LiveKey::full}),
    case_name);

// Each of these is taken whole; a sequence read in part would leave its tail as keys (the 0 of
// F9's ESC [ 2 0 ~, the q of Alt+q).
INSTANTIATE_TEST_SUITE_P(
    MeaningNothing, LastRead,
    testing::Values(Read{"Letter", "k", LiveKey::none}, Read{"Enter", "\n", LiveKey::none},
                    Read{"Digit", "5", LiveKey::none}, Read{"Utf8Letter", "\xc3\xa9", LiveKey::none},
                    Read{"F9", "\x1b[20~", LiveKey::none}, Read{"F5", "\x1b[15~", LiveKey::none},
                    Read{"Home", "\x1b[H", LiveKey::none}, Read{"F1InCursorMode", "\x1bOP", LiveKey::none},
                    Read{"MouseReport", "\x1b[<0;10;5M", LiveKey::none},
                    Read{"WithIntermediateByte", "\x1b[1 C", LiveKey::none}, Read{"AltQ", "\x1bq", LiveKey::none},
                    Read{"AltF",
                         "\x1b"
                         "f",
                         LiveKey::none},
                    Read{"CutAfterItsStart", "\x1b[", LiveKey::none}, Read{"CutInCursorMode", "\x1bO", LiveKey::none},
                    Read{"CutInItsParameters", "\x1b[1;5", LiveKey::none}),
    case_name);

// Keys typed together: the first that means something is what they ask for.
INSTANTIATE_TEST_SUITE_P(
    Together, LastRead,
    testing::Values(
        Read{"LetterThenRight", "k\x1b[C", LiveKey::next}, Read{"LeftThenRight", "\x1b[D\x1b[C", LiveKey::previous},
        Read{"UnknownSequenceThenZero", "\x1b[20~0", LiveKey::zero}, Read{"AltQThenUp", "\x1bq\x1b[A", LiveKey::up},
        Read{"EscTwice", "\x1b\x1b", LiveKey::stop}, Read{"EscThenRight", "\x1b\x1b[C", LiveKey::stop},
        // A sequence cut short by a byte that none holds, an ESC or DEL, which is a key of its own.
        Read{"CutByTheNextSequence", "\x1b[1\x1b[B", LiveKey::down}, Read{"CutByDelete", "\x1b[5\x7fq", LiveKey::stop},
        Read{"MeaninglessThenSpace", "\xc3\xa9\n \x1b[C", LiveKey::hold}),
    case_name);

struct Unfinished {
    const char *name;
    std::string bytes;
    LiveKey first;
    std::size_t whole;  // the bytes before the sequence that more may end
};

std::ostream &operator<<(std::ostream &out, const Unfinished &read) { return out << read.name; }

class ReadWithMoreToCome : public testing::TestWithParam<Unfinished> {};

TEST_P(ReadWithMoreToCome, KeepsBackOnlyAnUnfinishedSequence) {
    const TerminalKeys keys = terminal_keys(GetParam().bytes, true);
    EXPECT_EQ(keys.first, GetParam().first);
    EXPECT_EQ(keys.whole, GetParam().whole);
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadWithMoreToCome,
                         testing::Values(Unfinished{"Esc", "\x1b", LiveKey::none, 0},
                                         Unfinished{"KeyThenEsc", "q\x1b", LiveKey::stop, 1},
                                         Unfinished{"SequenceStart", "\x1b[", LiveKey::none, 0},
                                         Unfinished{"CursorModeStart", "\x1bO", LiveKey::none, 0},
                                         Unfinished{"InItsParameters", "\x1b[1;5", LiveKey::none, 0},
                                         Unfinished{"LetterThenPageKeyStart", "k\x1b[5", LiveKey::none, 1},
                                         Unfinished{"WholeSequence", "\x1b[C", LiveKey::next, 3},
                                         Unfinished{"Letter", "f", LiveKey::full, 1},
                                         Unfinished{"Nothing", "", LiveKey::none, 0}),
                         [](const testing::TestParamInfo<Unfinished> &info) { return std::string(info.param.name); });

struct Split {
    const char *name;
    std::string first_read, second_read;
    LiveKey first;
};

std::ostream &operator<<(std::ostream &out, const Split &split) { return out << split.name; }

class SplitAcrossTwoReads : public testing::TestWithParam<Split> {};

// As the console reads: what the first read kept back goes before the second, the last.
TEST_P(SplitAcrossTwoReads, GivesTheKeysOfTheBytesInOneRead) {
    const Split &split = GetParam();
    const TerminalKeys first_read = terminal_keys(split.first_read, true);
    const std::string rest = split.first_read.substr(first_read.whole) + split.second_read;
    const TerminalKeys last_read = terminal_keys(rest, false);
    EXPECT_EQ(first_read.first != LiveKey::none ? first_read.first : last_read.first, split.first);
    EXPECT_EQ(last_read.whole, rest.size());
    EXPECT_EQ(terminal_keys(split.first_read + split.second_read, false).first, split.first);
}

INSTANTIATE_TEST_SUITE_P(Reads, SplitAcrossTwoReads,
                         testing::Values(Split{"AfterEsc", "\x1b", "[C", LiveKey::next},
                                         Split{"AfterTheIntroducer", "\x1b[", "D", LiveKey::previous},
                                         Split{"InCursorMode", "\x1bO", "A", LiveKey::up},
                                         Split{"InTheModifiers", "\x1b[1;5", "C", LiveKey::next},
                                         Split{"BeforeTheTilde", "\x1b[6", "~", LiveKey::down_ten},
                                         Split{"KeyThenSequenceStart", "f\x1b[", "5~", LiveKey::full},
                                         Split{"UnknownSequence", "\x1b[2", "0~", LiveKey::none}),
                         [](const testing::TestParamInfo<Split> &info) { return std::string(info.param.name); });

}  // namespace
