#include "standin/runner/outputs/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <tuple>

#include "standin/runner/config/config_error.h"

namespace standin {
namespace {

// What a path stands for: an existing file by its device and inode, a
// file still to be created by its directory's and its own name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string nameInDirectory;
    // A device, a pipe: writing to it destroys nothing, so sharing it is
    // no fault.
    bool shareable = false;

    bool operator==(const FileIdentity& other) const {
        return std::tie(device, inode, nameInDirectory) ==
               std::tie(other.device, other.inode, other.nameInDirectory);
    }
};

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// A symbolic link to a file still to be created is that file: opening the
// link creates it. As many hops as the kernel follows.
std::string pathToCreate(std::string path) {
    constexpr int kMaxLinks = 40;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
            return path;
        }
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : directoryOf(path) + target;
    }
    return path;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        return FileIdentity{status.st_dev, status.st_ino, "",
                            !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)};
    }
    const std::string created = pathToCreate(path);
    const std::size_t slash = created.find_last_of('/');
    const std::string name = slash == std::string::npos ? created : created.substr(slash + 1);
    if (name.empty() || ::stat(directoryOf(created).c_str(), &status) != 0) {
        // Opening it will fail and say why.
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino, name, false};
}

// The directory the file at `path` is, or would be made, in, with every
// link and ".." resolved; none when that directory is not there.
std::optional<std::filesystem::path> resolvedDirectoryOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    if (!error) {
        return file.parent_path();
    }
    const std::filesystem::path directory =
        std::filesystem::canonical(directoryOf(pathToCreate(path)), error);
    if (error) {
        return std::nullopt;
    }
    return directory;
}

// Compared by whole names: ini.old/ is not under ini/.
bool isAtOrUnder(const std::filesystem::path& directory, const std::filesystem::path& top) {
    return std::mismatch(top.begin(), top.end(), directory.begin(), directory.end()).first == top.end();
}

void refuseOutputUnder(const RunFile& output, const std::vector<RunFile>& inputDirectories) {
    const std::optional<std::filesystem::path> directory = resolvedDirectoryOf(output.path);
    if (!directory) {
        // Opening it will fail and say why.
        return;
    }
    for (const RunFile& input : inputDirectories) {
        std::error_code error;
        const std::filesystem::path top = std::filesystem::canonical(input.path, error);
        if (!error && isAtOrUnder(*directory, top)) {
            throw ConfigError(output.path, TextPosition{},
                              output.option + " names a file under " + input.option + " (" + input.path +
                                  "); each output needs a file of its own");
        }
    }
}

}  // namespace

std::vector<RunFile> filesUnder(const std::string& directory, const std::string& option) {
    std::vector<RunFile> files;
    std::error_code error;
    // An entry that cannot be read is left out: what cannot be read cannot
    // be destroyed by this run either.
    for (std::filesystem::recursive_directory_iterator
             entry(directory, std::filesystem::directory_options::skip_permission_denied, error),
         end;
         !error && entry != end; entry.increment(error)) {
        if (!entry->is_directory(error)) {
            files.push_back({option, entry->path().string()});
        }
    }
    return files;
}

void refuseSharedFiles(const std::vector<RunFile>& inputs, const std::vector<RunFile>& inputDirectories,
                       const std::vector<RunFile>& outputs) {
    std::vector<std::pair<const RunFile*, FileIdentity>> seen;
    for (const RunFile& input : inputs) {
        if (const auto identity = identityOf(input.path)) {
            seen.emplace_back(&input, *identity);
        }
    }
    for (const RunFile& output : outputs) {
        const std::optional<FileIdentity> identity = identityOf(output.path);
        if (!identity) {
            continue;
        }
        for (const auto& [other, otherIdentity] : seen) {
            if (!identity->shareable && *identity == otherIdentity) {
                throw ConfigError(output.path, TextPosition{},
                                  output.option + " names the same file as " + other->option + " (" +
                                      other->path + "); each output needs a file of its own");
            }
        }
        seen.emplace_back(&output, *identity);
    }
    for (const RunFile& output : outputs) {
        refuseOutputUnder(output, inputDirectories);
    }
}

}  // namespace standin
