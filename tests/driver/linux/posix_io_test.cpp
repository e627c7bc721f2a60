// The driver's way of calling the system: numbers read from text anyone wrote, descriptors closed
// once by their owner, and files read without waiting, each failure with its own errno.
#include "driver/linux/posix_io.h"
#include "driver/common/whole_number.h"
#include "driver/linux/kernel_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ftd2xx_linux::Descriptor;

TEST(WholeNumber, IsTheWholeTextInItsBaseAndFitsTheType) {
    struct Case {
        const char *text;
        int base;
        std::optional<std::uint32_t> expected;
    };
    for (const Case &c : {Case{"0", 10, 0u}, Case{"007", 10, 7u}, Case{"4294967295", 10, 4294967295u},
                          Case{"4294967296", 10, std::nullopt}, Case{"99999999999999999999999", 10, std::nullopt},
                          Case{"", 10, std::nullopt}, Case{"+1", 10, std::nullopt}, Case{"-1", 10, std::nullopt},
                          Case{" 1", 10, std::nullopt}, Case{"1 ", 10, std::nullopt}, Case{"1a", 10, std::nullopt},
                          Case{"ff", 16, 255u}, Case{"0A", 16, 10u}, Case{"0x1", 16, std::nullopt}})
        EXPECT_EQ(whole_number<std::uint32_t>(c.text, c.base), c.expected) << '"' << c.text << "\" base " << c.base;
}

// sysfs pads some numbers with blanks in front ("%2u"), never behind.
TEST(WholeNumber, OfAnAttributeAfterItsBlanks) {
    using ftd2xx_linux::kernel_files::parse_number;
    EXPECT_EQ(parse_number(std::string(" 2"), 10), 2u);
    EXPECT_EQ(parse_number(std::string("\t 01"), 16), 1u);
    EXPECT_EQ(parse_number(std::string("  "), 10), std::nullopt);
    EXPECT_EQ(parse_number(std::string("2 "), 10), std::nullopt);
    EXPECT_EQ(parse_number(std::nullopt, 10), std::nullopt);
}

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(Descriptor, IsClosedOnceByItsLastOwner) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int read_end = ends[0], write_end = ends[1];
    {
        Descriptor first(read_end);
        Descriptor second(write_end);
        {
            Descriptor moved(std::move(first));
            EXPECT_EQ(first.get(), -1);
            EXPECT_EQ(moved.get(), read_end);
            second = std::move(moved);  // the write end is closed; the read end changes owner
            EXPECT_FALSE(is_open(write_end));
        }
        EXPECT_TRUE(is_open(read_end));
        EXPECT_EQ(second.get(), read_end);
    }
    EXPECT_FALSE(is_open(read_end));
}

class RegularFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(mkdtemp(folder.data()), nullptr); }
    void TearDown() override {
        unlink((folder + "/file").c_str());
        unlink((folder + "/fifo").c_str());
        rmdir(folder.c_str());
    }
    std::string folder = testing::TempDir() + "posix-io-XXXXXX";
};

TEST_F(RegularFile, IsReadToItsEndOrTheLimit) {
    std::ofstream(folder + "/file") << "0123456789";
    auto whole = ftd2xx_linux::read_regular_file(folder + "/file", 64, 0);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bytes, "0123456789");
    auto cut = ftd2xx_linux::read_regular_file(folder + "/file", 4, 0);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->bytes, "0123");
}

// The reason is the words of the failure's own errno, and a refusal has none.
TEST_F(RegularFile, FailsWithTheErrnoItsReasonSays) {
    auto missing = ftd2xx_linux::read_regular_file(folder + "/file", 64, 0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.failure().error, ENOENT);
    EXPECT_EQ(missing.failure().reason, std::strerror(ENOENT));
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    auto fifo = ftd2xx_linux::read_regular_file(folder + "/fifo", 64, 0);  // without waiting for a writer
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.failure().error, 0);
    EXPECT_EQ(fifo.failure().reason, "not a regular file");
}

}  // namespace
