// F12's Pictures folder on a POSIX desktop: the environment's
// XDG_PICTURES_DIR, else user-dirs.dirs, else ~/Pictures, made if missing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

#ifndef _WIN32

TEST(Pictures, UserDirsFile)
{
    struct Case {
        const char *text, *folder;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\n  XDG_PICTURES_DIR=\"/srv/pics\"", "/srv/pics"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "/home/u/My \"Pics\""},
        {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/u/b"},  // the last counts
        {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
        {"XDG_PICTURES_DIR=\"relative\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOMEX/a\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME/unclosed\n", ""},
        {"#XDG_PICTURES_DIR=\"/commented\"\n", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::user_dirs_pictures(c.text, "/home/u"), c.folder) << c.text;
}

// Each source in its turn, in a scratch home; the folder is made.
TEST(Pictures, FolderByTheRulesAndMade)
{
    namespace fs = std::filesystem;
    fs::path home = fs::temp_directory_path() / ("glorivant-pictures-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "config");
    std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

    EXPECT_EQ(platform::pictures_folder(), (home / "Pictures").string());
    EXPECT_TRUE(fs::is_directory(home / "Pictures"));

    std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/deep/Bilder\"\n";
    EXPECT_EQ(platform::pictures_folder(), (home / "deep" / "Bilder").string());
    EXPECT_TRUE(fs::is_directory(home / "deep" / "Bilder"));

    setenv("XDG_PICTURES_DIR", (home / "env" / "shots").c_str(), 1);
    EXPECT_EQ(platform::pictures_folder(), (home / "env" / "shots").string());
    EXPECT_TRUE(fs::is_directory(home / "env" / "shots"));

    unsetenv("XDG_PICTURES_DIR");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", saved_home.c_str(), 1);
    fs::remove_all(home);
}

#endif
