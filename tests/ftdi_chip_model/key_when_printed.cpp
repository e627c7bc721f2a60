// Types a key at a terminal once a file holds a text: in the guest, once dmxtest has printed a
// message, so that the key comes after it whatever the line does.
//   key_when_printed FILE TEXT TTY
// Gives up, with status 1, when the text has not come within 60 s.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

bool holds(const std::string &path, const std::string &text) {
    std::ifstream in(path, std::ios::binary);
    const std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return contents.find(text) != std::string::npos;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: key_when_printed FILE TEXT TTY\n");
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!holds(argv[1], argv[2])) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "key_when_printed: no \"%s\" in %s after 60 s\n", argv[2], argv[1]);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int terminal = open(argv[3], O_RDWR | O_NOCTTY | O_CLOEXEC);
    char key = 'q';
    if (terminal < 0 || ioctl(terminal, TIOCSTI, &key) != 0) {
        std::fprintf(stderr, "key_when_printed: cannot type at %s\n", argv[3]);
        return 1;
    }
    close(terminal);
    return 0;
}
