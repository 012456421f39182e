/*
 * Parses the two numbers of the variable's value and compares them with what fstat reports for the
 * descriptor.
 */
#include "standin/runner/outputs/journal_stream.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>

namespace standin {

bool isJournalStream(const char* journalStream, int fd) {
    if (journalStream == nullptr) {
        return false;
    }
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    int consumed = 0;
    // %n is not counted in the result, so 2 means both numbers were read; "8:12x" fails on the
    // leftover "x".
    if (std::sscanf(journalStream, "%" SCNuMAX ":%" SCNuMAX "%n", &device, &inode, &consumed) != 2 ||
        journalStream[consumed] != '\0') {
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    return static_cast<std::uintmax_t>(status.st_dev) == device &&
           static_cast<std::uintmax_t>(status.st_ino) == inode;
}

}  // namespace standin
