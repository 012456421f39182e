// Where the runner takes the plug-in from when not told: beside itself in a
// build tree, from its prefix's plug-in directory once installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "standin/runner/plugin_library.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// A prefix laid out as the packages install it, the runner in its bin/.
class DefaultPluginPathTest : public ::testing::Test {
protected:
    DefaultPluginPathTest() { fs::create_directories(bin_); }

    // A file named as the plug-in in `directory`; its path.
    static std::string placePlugin(const fs::path& directory) {
        fs::create_directories(directory);
        const fs::path path = directory / "vatu_korm1.so";
        std::ofstream(path) << "plug-in";
        return path.string();
    }

    testing_support::ScratchDirectory prefix_;
    const fs::path bin_ = prefix_.file("bin");
    const std::string installedDirectory_ = standin::installedPluginDirectory(bin_.string());
};

TEST_F(DefaultPluginPathTest, InstalledDirectoryIsTheLibraryDirectoryOfTheRunnersPrefix) {
    const std::string libraries = prefix_.file("lib") + "/";
    EXPECT_EQ(installedDirectory_.rfind(libraries, 0), 0u) << installedDirectory_;
    EXPECT_EQ(fs::path(installedDirectory_).filename(), "plugins");
    EXPECT_EQ(fs::path(installedDirectory_).parent_path().filename(), "zevo");
}

TEST_F(DefaultPluginPathTest, APlugInBesideTheRunnerComesFirst) {
    const std::string beside = placePlugin(bin_);
    placePlugin(installedDirectory_);
    EXPECT_EQ(standin::defaultPluginPath(bin_.string()), beside);
}

TEST_F(DefaultPluginPathTest, WithNoneBesideTheInstalledPlugInIsTaken) {
    const std::string installed = placePlugin(installedDirectory_);
    EXPECT_EQ(standin::defaultPluginPath(bin_.string()), installed);
}

TEST_F(DefaultPluginPathTest, WithNoPlugInTheInstalledPathIsNamed) {
    EXPECT_EQ(standin::defaultPluginPath(bin_.string()),
              (fs::path(installedDirectory_) / "vatu_korm1.so").string());
}

}  // namespace
