// A working directory of its own holding a mode-1 dictionary file where a
// device with data id 0 finds it ("./ini/0.ini"), for as long as the
// benchmark program runs.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

constexpr std::size_t kDictionaryEntries = 10000;

// Made and entered on first use, removed when the program ends. Returns the
// file's path relative to the new working directory.
const std::string& dictionaryFile();

}  // namespace bench
