// The files a run writes must be files of their own: records or events
// written into the history's database (or into the configuration) destroy
// it, and every save after that fails. Checked before anything is opened.
#pragma once

#include <string>
#include <vector>

namespace standin {

struct RunFile {
    // How the user named it: "--history", "--records".
    std::string option;
    std::string path;
};

// Throws ConfigError naming the two options when an output is the same
// file as another output or as an input, however it is spelt (another
// relative path, a symbolic or hard link). Files that do not exist yet are
// compared by their directory and name. Devices (/dev/null) may be shared.
void refuseSharedFiles(const std::vector<RunFile>& inputs, const std::vector<RunFile>& outputs);

}  // namespace standin
