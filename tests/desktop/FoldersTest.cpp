// Where the desktop game finds its package and keeps its data.

#include "desktop/Folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class FoldersTest : public ::testing::Test {
  protected:
    // Has to stay above root_: members are initialized in the order of declaration, and root_ is
    // read from this one.
    testsupport::TempDir temp_{"hq-folders"};
    const fs::path root_ = temp_.path();
};

TEST_F(FoldersTest, AWriteProblemNamesWhyNothingCanBeSaved) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the checks begin.
    std::ofstream(root_ / "a-file") << "x";
    // Missing directories are made; a file in the way or a place nobody can write is named.
    EXPECT_EQ(desktop::writeProblem((root_ / "new" / "dir").string()), "");
    EXPECT_TRUE(fs::is_directory(root_ / "new" / "dir"));
    EXPECT_TRUE(fs::is_empty(root_ / "new" / "dir")) << "the test file is gone again";
    EXPECT_EQ(desktop::writeProblem((root_ / "a-file").string()), "not a directory");
    // Only some complaint is required here, not a certain wording, because the path fails at a
    // parent that is a file.
    EXPECT_NE(desktop::writeProblem((root_ / "a-file" / "below").string()), "");
    EXPECT_NE(desktop::writeProblem("/proc"), "") << "no file can be made there, even by root";
}

TEST_F(FoldersTest, AnInstalledGameFindsItsPackageBesideItsExecutable) {
    fs::create_directories(root_ / "bin");
    std::ofstream(root_ / "bin" / "harmonyquest") << "#!";
    // With the executable in bin, the package is looked for in share/harmonyquest/package next to
    // bin. An empty string means it is not there, as is the case until the directory is made
    // below.
    EXPECT_EQ(desktop::installedPackageDir((root_ / "bin" / "harmonyquest").string()), "");
    fs::create_directories(root_ / "share" / "harmonyquest" / "package");
    // The expected path is made canonical because the temporary directory may itself be reached
    // through a link, and the result comes back with links resolved.
    EXPECT_EQ(desktop::installedPackageDir((root_ / "bin" / "harmonyquest").string()),
              fs::canonical(root_ / "share" / "harmonyquest" / "package").string());
    // A link to the executable leads to the same package.
    fs::create_directories(root_ / "elsewhere");
    fs::create_symlink(root_ / "bin" / "harmonyquest", root_ / "elsewhere" / "hq");
    EXPECT_EQ(desktop::installedPackageDir((root_ / "elsewhere" / "hq").string()),
              fs::canonical(root_ / "share" / "harmonyquest" / "package").string());
}

TEST_F(FoldersTest, APackageIsADirectoryWithTheSongCatalogue) {
    std::string missing;
    EXPECT_FALSE(desktop::holdsPackage((root_ / "none").string(), missing));
    EXPECT_EQ(missing, "the directory itself");
    EXPECT_FALSE(desktop::holdsPackage(root_.string(), missing));
    // The second argument is filled with the first thing found lacking: the directory itself when
    // there is none, otherwise the catalogue's path inside it.
    EXPECT_EQ(missing, "data/song_list.json");
    EXPECT_TRUE(desktop::holdsPackage(HQ_PACKAGE_DIR, missing));
}

TEST_F(FoldersTest, AScratchDirectoryIsPrivateAndGoesAway) {
    const std::string dir = desktop::makeScratchDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::is_directory(dir));
    // Masks out everything but the rights of other users; with mode 0700, for example, nothing is
    // left. The rights of the group are not checked.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::others_all, fs::perms::none);
    // Puts a file inside, so that removal has to deal with a directory that is not empty.
    std::ofstream(fs::path(dir) / "settings.xml") << "x";
    desktop::removeScratchDirectory(dir);
    EXPECT_FALSE(fs::exists(dir));
}

}  // namespace
