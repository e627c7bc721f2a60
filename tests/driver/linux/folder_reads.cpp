/*
 * Tallies opendir calls by path in a mutex-guarded map that callers clear and then query.
 */
#include "tests/driver/linux/folder_reads.h"

#include <dirent.h>
#include <map>
#include <mutex>

namespace {

std::mutex reads_lock;
std::map<std::string, unsigned> reads;

}  // namespace

extern "C" DIR *__real_opendir(const char *name);

extern "C" DIR *__wrap_opendir(const char *name) {
    {
        std::lock_guard<std::mutex> held(reads_lock);
        // Counted before the real open, so failed opens count too; "/a" and "/a/" are separate
        // keys.
        ++reads[name];
    }
    return __real_opendir(name);
}

void forget_folder_reads() {
    std::lock_guard<std::mutex> held(reads_lock);
    reads.clear();
}

unsigned folder_reads(const std::string &folder) {
    std::lock_guard<std::mutex> held(reads_lock);
    // Looked up with find, since indexing would add an entry for a folder never opened.
    auto found = reads.find(folder);
    return found == reads.end() ? 0 : found->second;
}
