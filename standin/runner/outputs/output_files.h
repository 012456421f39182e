// The files a run writes must be files of their own: records or events
// written into a file the host reads destroy it: the history's database
// (every save after that fails), the configuration, a dictionary of
// ini/, or the loaded plug-in itself (its mapped pages vanish under the
// running process). Nor may an output be made in a directory the host
// reads every file of: ini/ would then hold it as one of its files.
// Checked before anything is opened for writing.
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
// Throws it too when an output, existing or not, lies in one of
// `inputDirectories` or below, once links and ".." are resolved.
void refuseSharedFiles(const std::vector<RunFile>& inputs, const std::vector<RunFile>& inputDirectories,
                       const std::vector<RunFile>& outputs);

// Every file under `directory` and its subdirectories (not following links
// to directories), each as an input of `option`; none when there is no
// such directory.
std::vector<RunFile> filesUnder(const std::string& directory, const std::string& option);

}  // namespace standin
