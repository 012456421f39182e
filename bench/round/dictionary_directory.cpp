/*
 * Creates the dictionary file on the first request and makes its temporary directory the process's
 * working directory, so relative paths used afterwards resolve there.
 */
#include "bench/round/dictionary_directory.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bench/round/bench_device.h"

namespace bench {

namespace {

class DictionaryDirectory {
public:
    DictionaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zevo-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable string.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a directory for the dictionary file");
        }
        root_ = pattern;
        std::filesystem::create_directory(root_ / "ini");
        // The temporary stream closes at the end of this statement, before a reader can open the
        // file.
        std::ofstream(root_ / file_) << dictionaryText(kDictionaryEntries);
        std::filesystem::current_path(root_);
    }

    ~DictionaryDirectory() {
        std::error_code ignored;
        // Leaves the directory before deleting it; error codes keep the destructor from throwing.
        std::filesystem::current_path(root_.parent_path(), ignored);
        std::filesystem::remove_all(root_, ignored);
    }

    const std::string& file() const { return file_; }

private:
    std::filesystem::path root_;
    std::string file_ = "./ini/0.ini";
};

}  // namespace

const std::string& dictionaryFile() {
    static const DictionaryDirectory directory;
    return directory.file();
}

}  // namespace bench
