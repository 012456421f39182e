// A device plug-in loaded as a host loads it: by path with dlopen, its
// entry point `get_providers` by name, its provider by run-time type.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Provider.h"

namespace standin {

class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PluginLibrary {
public:
    // Throws PluginError naming the path and the step that failed.
    explicit PluginLibrary(const std::string& path);

    // The library stays loaded for the life of the process: devices' code
    // and the providers' destructors live in it, and a host never unloads
    // a plug-in while it runs.
    ~PluginLibrary() = default;

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // The plug-in's socket-device provider; it lives as long as this.
    ZevoSocketDeviceProvider& socketDeviceProvider() const { return *socketDeviceProvider_; }

    // The file the loader mapped: the path given, or where the loader's
    // search found a bare name.
    const std::string& loadedFile() const { return loadedFile_; }

private:
    std::string loadedFile_;
    std::vector<std::shared_ptr<Provider>> providers_;
    ZevoSocketDeviceProvider* socketDeviceProvider_ = nullptr;
};

// The default plug-in: vatu_korm1.so beside the runner, as a build tree
// lays it out, else in the plug-in directory of the prefix the runner is
// installed in, where the packages put it. With neither there, the
// installed path, so that the load error names where a package belongs.
std::string defaultPluginPath();
// The same for a runner in `runnerDirectory`.
std::string defaultPluginPath(const std::string& runnerDirectory);

// The plug-in directory of an installed runner's prefix, found from the
// runner's own directory, so that the prefix may move.
std::string installedPluginDirectory(const std::string& runnerDirectory);

}  // namespace standin
