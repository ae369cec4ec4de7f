/*
 * Feeds settings text and invented environments to the Settings class and checks the values and
 * warnings that come out. Text goes straight to parse, or through a file in a temporary home that
 * load reads. Lookups then combine the environment, the file and the caller's default, in that
 * order. The environment is passed in as a function, so the results do not depend on the variables
 * of the machine running the tests.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include "tests/files/files_test_util.h"

namespace lume {
namespace {

TEST(FilesSettings, FileFormat) {
    Settings s = Settings::parse(
        "# comment\r\n; another\r\n[section]\r\n  LPT1 = lp -d office  \r\nsound=wav:/tmp/a.wav\n"
        "Drive_A=/media/a\rEMPTY=\r\nnot a setting\r\n=nokey\r\nX=a=b\r\n",
        "/home/lib", environmentFrom({}));
    EXPECT_EQ(s.get("LPT1"), "lp -d office");
    EXPECT_EQ(s.get("lpt1"), "lp -d office");
    EXPECT_EQ(s.sound(), "wav:/tmp/a.wav");
    EXPECT_EQ(s.get(setting::drive('a')), "/media/a");
    // The line is split at its first equals sign; later ones belong to the value.
    EXPECT_EQ(s.get("X"), "a=b");
    EXPECT_EQ(s.get("EMPTY"), std::nullopt);  // empty: the default applies
    EXPECT_EQ(s.get("EMPTY", "dflt"), "dflt");
    EXPECT_EQ(s.get("MISSING"), std::nullopt);
    ASSERT_EQ(s.warnings().size(), 2u);
    EXPECT_NE(s.warnings()[0].find("line 8"), std::string::npos);
    EXPECT_EQ(s.home(), "/home/lib");
}

TEST(FilesSettings, EnvironmentOverridesEveryKey) {
    Settings s = Settings::parse("LPT1=lp\nSOUND=null\nLPT2=file:x.txt\n", "/h",
                                 environmentFrom({{"LUMENBROOK_LPT1", "lpr -P big"},
                                                  {"LUMENBROOK_SOUND", "  "},
                                                  {"LUMENBROOK_ANYTHING", "v"}}));
    EXPECT_EQ(s.get("LPT1"), "lpr -P big");
    EXPECT_EQ(s.sound(), "null");  // a blank variable counts as unset
    EXPECT_EQ(s.get("LPT2"), "file:x.txt");
    // A variable is enough by itself: the file text has no such key.
    EXPECT_EQ(s.get("anything"), "v");
    EXPECT_EQ(Settings().sound(), "auto");
    EXPECT_EQ(environmentName("drive_b"), "LUMENBROOK_DRIVE_B");
    EXPECT_EQ(setting::drive('q'), "DRIVE_Q");
    EXPECT_EQ(setting::printer(3), "LPT3");
}

TEST(FilesSettings, LoadsFromTheHomeOrGoesWithout) {
    filetest::TempDir home;
    Settings none = Settings::load(home.path(), environmentFrom({}));
    // A missing file is normal and gives no warning.
    EXPECT_EQ(none.get("LPT1"), std::nullopt);
    EXPECT_TRUE(none.warnings().empty());
    filetest::writeFile(home / kSettingsFileName, "CURRENT_DRIVE=A\n");
    Settings s = Settings::load(home.path(), environmentFrom({}));
    EXPECT_EQ(s.get(setting::kCurrentDrive), "A");
    EXPECT_EQ(s.file(), home / kSettingsFileName);
}

// A settings file that is not a few lines of text is not read, and the user is told why.
TEST(FilesSettings, AHugeOrStrangeSettingsFileIsNotRead) {
    filetest::TempDir home;
    const auto file = home / kSettingsFileName;
    {
        filetest::writeFile(file, "CURRENT_DRIVE=A\n");
        // The size becomes 8 GiB while the valid first line stays in place, so the missing drive
        // below shows that not even the start of the file is used.
        std::filesystem::resize_file(file, 8ULL << 30);  // sparse: costs no disk
        Settings s = Settings::load(home.path(), environmentFrom({}));
        EXPECT_EQ(s.get(setting::kCurrentDrive), std::nullopt);
        ASSERT_FALSE(s.warnings().empty());
        EXPECT_NE(s.warnings()[0].find("larger than 1 MiB"), std::string::npos) << s.warnings()[0];
    }
    std::filesystem::remove(file);
    // A directory now has the settings file's name, so the path exists but cannot be read as text.
    std::filesystem::create_directory(file);
    Settings d = Settings::load(home.path(), environmentFrom({}));
    ASSERT_FALSE(d.warnings().empty());
    EXPECT_NE(d.warnings()[0].find("is not a file"), std::string::npos) << d.warnings()[0];
}

}  // namespace
}  // namespace lume
