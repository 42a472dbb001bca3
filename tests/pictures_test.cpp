// F12's Pictures folder on a POSIX desktop: the environment's
// XDG_PICTURES_DIR, else user-dirs.dirs, else ~/Pictures, made if missing;
// and whether there is a desktop to open the window on.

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

// X11 named alone insists on SDL's x11 driver; Wayland, alone or with X
// (XWayland), leaves SDL its own choice; neither is no desktop.
TEST(Desktop, MissingAndTheDriverFromTheEnvironment)
{
    struct Case {
        const char *display, *wayland, *driver;
        bool missing;
    } cases[] = {
        {":0", nullptr, "x11", false},
        {nullptr, "wayland-0", "", false},
        {":0", "wayland-0", "", false},
        {nullptr, nullptr, "", true},
    };
    std::string saved[2];
    const char *names[2] = {"DISPLAY", "WAYLAND_DISPLAY"};
    bool had[2];
    for (int i = 0; i < 2; i++)
        if ((had[i] = std::getenv(names[i]) != nullptr))
            saved[i] = std::getenv(names[i]);
    for (const Case &c : cases) {
        const char *values[2] = {c.display, c.wayland};
        for (int i = 0; i < 2; i++)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        std::string driver = "stale",
                    where = std::string(c.display ? c.display : "-") + " " + (c.wayland ? c.wayland : "-");
        std::string missing = platform::desktop_missing(driver);
        EXPECT_EQ(missing, c.missing ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : "") << where;
        EXPECT_EQ(driver, c.driver) << where;
    }
    for (int i = 0; i < 2; i++)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

// A GPU is worth probing where a DRM render node is, and only there.
TEST(Desktop, GpuWhereARenderNodeIs)
{
    bool node = false;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/dev/dri", error))
        node = node || entry.path().filename().string().rfind("renderD", 0) == 0;
    EXPECT_EQ(platform::may_have_gpu(), node);
}

#endif
