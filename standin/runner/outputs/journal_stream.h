// The syslog priority of each line the runner writes on standard error,
// and whether standard error is the systemd journal, which reads a line's
// priority from a "<N>" in front of it. Under the journal (a service's
// standard error) each line carries its priority; anywhere else the lines
// are written as they are.
#pragma once

namespace standin {

// Syslog's numbers, which the journal reads.
enum class LinePriority {
    // What stops the runner or one of its devices.
    error = 3,
    // A device offline or failing, and whatever the user should look at.
    warning = 4,
    // A device online again, and everything else.
    info = 6,
};

// True when `journalStream` (JOURNAL_STREAM's value, "DEVICE:INODE", as
// systemd sets it for a service's output) names the file `fd` is open on:
// systemd documents comparing st_dev and st_ino, since the variable is
// inherited by processes whose standard error went elsewhere.
bool isJournalStream(const char* journalStream, int fd);

}  // namespace standin
