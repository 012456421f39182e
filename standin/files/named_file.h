// Files the programs open because a user named them. A name may stand for
// something that is no file: a FIFO blocks open() until the other end
// comes (for ever, if none does, and no stop signal reaches a thread
// inside open()), a device such as /dev/zero reads without end. So a file
// to read must be a regular file of a bounded size, and an output a
// regular file or a character device (/dev/null); each is opened without
// waiting, then checked.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace standin {

class NamedFileError : public std::runtime_error {
public:
    enum class Kind {
        // The system refused to open it; what() is its reason.
        cannotOpen,
        // It is there, but not a file of the kind asked for.
        notAFile,
        // A file to read larger than the bound, or a read that failed.
        cannotRead,
    };
    NamedFileError(Kind kind, const std::string& reason) : std::runtime_error(reason), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The whole text of the regular file at `path`, at most `maxBytes` long.
// Throws NamedFileError: the system's reason, "Is a directory", "not a
// regular file", "larger than N MiB".
std::string readRegularFile(const std::string& path, std::size_t maxBytes);

// A descriptor that appends to `path` (created with mode 0644 when it is
// missing), for lines written whole: a regular file, or a character device
// such as /dev/null. Anything else (a FIFO, a socket, a block device)
// throws NamedFileError "not a regular file (nor a device such as
// /dev/null)".
int openForAppending(const std::string& path);

// As openForAppending, but a regular file is emptied first: for a record
// of one run alone.
int openEmptiedForAppending(const std::string& path);

// For a file that another library opens by name (SQLite's database, the
// loader's plug-in): throws NamedFileError "not a regular file" when
// `path` names anything else. A path that names nothing passes: the
// library creates the file, or says why it cannot.
void requireRegularFileIfPresent(const std::string& path);

}  // namespace standin
