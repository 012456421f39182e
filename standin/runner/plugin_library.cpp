#include "standin/runner/plugin_library.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>

#include "standin/files/named_file.h"
#include "standin/os/runner_directory.h"

namespace standin {
namespace {

using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();

std::string lastDlError() {
    const char* error = dlerror();
    return error != nullptr ? error : "unknown error";
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) {
    // The loader would wait for ever in open() on a FIFO. A bare name is
    // the loader's to search for, not a file here.
    if (path.find('/') != std::string::npos) {
        try {
            requireRegularFileIfPresent(path);
        } catch (const NamedFileError& error) {
            throw PluginError(path + ": cannot load the plug-in: " + error.what());
        }
    }
    // RTLD_NOW: a host symbol the plug-in needs and this process lacks
    // fails here, with its name, not later inside a device's thread.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw PluginError(path + ": cannot load the plug-in: " + lastDlError());
    }
    const link_map* map = nullptr;
    loadedFile_ = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name[0] != '\0'
                      ? map->l_name
                      : path;
    dlerror();
    const auto getProviders = reinterpret_cast<GetProviders>(dlsym(handle, "get_providers"));
    if (getProviders == nullptr) {
        throw PluginError(path + ": not a device plug-in: " + lastDlError());
    }
    providers_ = getProviders();
    for (const std::shared_ptr<Provider>& provider : providers_) {
        socketDeviceProvider_ = dynamic_cast<ZevoSocketDeviceProvider*>(provider.get());
        if (socketDeviceProvider_ != nullptr) {
            return;
        }
    }
    throw PluginError(path + ": the plug-in offers no ZevoSocketDeviceProvider among its " +
                      std::to_string(providers_.size()) + " providers");
}

std::string defaultPluginPath() {
    return defaultPluginPath(runnerDirectory());
}

std::string defaultPluginPath(const std::string& runnerDirectory) {
    const std::filesystem::path fileName = "vatu_korm1.so";
    const std::filesystem::path beside = std::filesystem::path(runnerDirectory) / fileName;
    std::error_code error;
    if (std::filesystem::exists(beside, error)) {
        return beside.string();
    }
    return (std::filesystem::path(installedPluginDirectory(runnerDirectory)) / fileName).string();
}

std::string installedPluginDirectory(const std::string& runnerDirectory) {
    // The build gives the plug-in directory relative to the runner's bin
    // directory (standin/runner/CMakeLists.txt).
    return (std::filesystem::path(runnerDirectory) / ZEVO_PLUGIN_DIRECTORY_FROM_RUNNER)
        .lexically_normal()
        .string();
}

}  // namespace standin
