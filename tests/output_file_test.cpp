// The output files against what others can do in their folder: links,
// swaps, renames, leftovers, a final rename refused, a file system without
// links.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/output_file.h"
#include "output/png_image.h"
#include "test_folder.h"

using namespace host;

// A file system without links and without a rename that refuses a taken
// name (FAT on an older kernel, many network mounts), for as long as
// `no_links` is set: linkat() and renameat2() with a flag are refused as
// such a file system refuses them; everything else goes to the kernel.
namespace {
bool no_links = false;
}

extern "C" int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags) noexcept
{
    if (no_links) {
        errno = EPERM;
        return -1;
    }
    return int(syscall(SYS_linkat, from_dir, from, to_dir, to, flags));
}

extern "C" int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags) noexcept
{
    if (no_links && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return int(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

namespace {

std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// `path` last changed an hour ago.
void make_old(const std::string &path)
{
    struct timeval old[2];
    gettimeofday(&old[0], nullptr);
    old[0].tv_sec -= 3600;
    old[1] = old[0];
    ASSERT_EQ(utimes(path.c_str(), old), 0) << path;
}

// The one private folder an open OutputFile made for `target` in `dir`.
std::string temp_folder(const std::string &dir, const std::string &target)
{
    for (const std::string &name : files_in(dir))
        if (name.rfind("." + target + ".glorivant-", 0) == 0)
            return dir + name + "/";
    return "";
}

}  // namespace

// F12 never writes through a link: a dangling one and a live one are names
// taken, left as they were, and what they name is not made or changed.
TEST(OutputFile, NumberedNamesSkipLinksLiveAndDangling)
{
    std::string dir = test_folder(), error, name;
    std::filesystem::create_directory(dir + "elsewhere");
    std::ofstream(dir + "elsewhere/live.png") << "live";
    ASSERT_EQ(symlink((dir + "elsewhere/planted.png").c_str(), (dir + "glorivant-0001.png").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere/live.png", (dir + "glorivant-0002.png").c_str()), 0);
    std::vector<uint8_t> pixels(SCREEN_BYTES, 7);
    ASSERT_TRUE(save_numbered_png(dir.substr(0, dir.size() - 1), pixels.data(), Dac{}, name, error)) << error;
    EXPECT_EQ(name, dir + "glorivant-0003.png");
    EXPECT_FALSE(std::filesystem::exists(dir + "elsewhere/planted.png"));
    EXPECT_EQ(slurp(dir + "elsewhere/live.png"), "live");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "glorivant-0001.png"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "glorivant-0002.png"));
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"elsewhere", "glorivant-0001.png", "glorivant-0002.png",
                                                       "glorivant-0003.png"}));

    // A link made under the chosen name while the file is written: not
    // followed, not replaced.
    OutputFile file;
    ASSERT_TRUE(file.open_new(dir + "late.png", error)) << error;
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_EQ(symlink("elsewhere/late.png", (dir + "late.png").c_str()), 0);
    EXPECT_FALSE(file.commit(error, false));
    EXPECT_EQ(file.commit_errno(), EEXIST);
    EXPECT_FALSE(std::filesystem::exists(dir + "elsewhere/late.png"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "late.png"));
}

// The temporary file is in a private folder of its own; one swapped there
// for another file all the same (by this user, or root) is found at the
// end: nothing is put in place, and the other file is not touched.
TEST(OutputFile, ASwappedTemporaryFileIsNotPutInPlace)
{
    std::string dir = test_folder(), error;
    OutputFile file;
    ASSERT_TRUE(file.open(dir + "run.gif", error)) << error;
    std::string temp = temp_folder(dir, "run.gif");
    ASSERT_FALSE(temp.empty());
    struct stat st;
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(files_in(temp), (std::vector<std::string>{"run.gif"}));
    ASSERT_TRUE(file.write("ours", 4));
    ASSERT_EQ(std::rename((temp + "run.gif").c_str(), (dir + "moved").c_str()), 0);
    std::ofstream(temp + "run.gif") << "another";
    EXPECT_FALSE(file.commit(error));
    EXPECT_EQ(error, "cannot write " + dir + "run.gif: its temporary file was taken away while it was written");
    EXPECT_FALSE(std::filesystem::exists(dir + "run.gif"));
    EXPECT_EQ(slurp(temp + "run.gif"), "another");
}

// A name that the kernel's open and the folder's own listing do not agree
// on is refused, not written: /proc/self/fd/N of a removed file names
// "NAME (deleted)", which here is another file.
TEST(OutputFile, ANameThatIsNotTheFileOpenedIsRefused)
{
    std::string dir = test_folder(), error;
    std::ofstream(dir + "x.png") << "removed";
    int fd = ::open((dir + "x.png").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(unlink((dir + "x.png").c_str()), 0);
    std::ofstream(dir + "x.png (deleted)") << "another's";
    std::string magic = "/proc/self/fd/" + std::to_string(fd);
    OutputFile file;
    bool opened = file.open(magic, error);
    if (opened) {
        file.write("new", 3);
        file.commit(error);
    }
    ::close(fd);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, "cannot write " + magic + ": it was renamed or replaced while it was being opened (try again)");
    EXPECT_EQ(slurp(dir + "x.png (deleted)"), "another's");
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"x.png (deleted)"}));
}

// What a killed run leaves goes with the next run to the same target: an
// old temporary file of ours (straight in the folder, as older runs made
// them, or in its private folder). Not: a name that only looks like one, a
// young one, a private folder holding a young file or anything else.
TEST(OutputFile, OnlyTheLeftoversOfKilledRunsGo)
{
    std::string dir = test_folder(), error;
    struct Left {
        std::string name, inside;  // inside: a file in a private folder ("/": none, the folder empty)
        bool old, goes;
    } cases[] = {
        {".t.gif.glorivant-Abc123.tmp", "", true, true},
        {".t.gif.glorivant-Def456.tmp", "t.gif", true, true},
        {".t.gif.glorivant-Ghi789.bak", "", true, false},
        {".t.gif.glorivant-Jkl012.tm", "", true, false},
        {".t.gif.glorivant-Mn-345.tmp", "", true, false},
        {".t.gif.glorivant-Opq678.tmp", "", false, false},
        {".t.gif.glorivant-Rst901.tmp", "t.gif", false, false},
        {".u.gif.glorivant-Uvw234.tmp", "", true, false},
        {".t.gif.glorivant-Emp001.tmp", "/", true, true},
        {".t.gif.glorivant-Emp002.tmp", "/", false, false},  // a run about to make its file
    };
    for (const Left &c : cases) {
        std::string file = dir + c.name;
        if (!c.inside.empty()) {
            ASSERT_TRUE(std::filesystem::create_directory(file));
            file += "/" + c.inside;
        }
        if (c.inside != "/")
            std::ofstream(file) << "left";
        if (c.old) {
            if (c.inside != "/")
                make_old(file);
            if (!c.inside.empty())
                make_old(dir + c.name);
        }
    }
    // An old private folder with an old file, and a young one beside it.
    std::filesystem::create_directory(dir + ".t.gif.glorivant-Xyz567.tmp");
    std::ofstream(dir + ".t.gif.glorivant-Xyz567.tmp/t.gif") << "old";
    std::ofstream(dir + ".t.gif.glorivant-Xyz567.tmp/another") << "young";
    make_old(dir + ".t.gif.glorivant-Xyz567.tmp/t.gif");
    make_old(dir + ".t.gif.glorivant-Xyz567.tmp");

    OutputFile file;
    ASSERT_TRUE(file.open(dir + "t.gif", error)) << error;
    file.discard();
    for (const Left &c : cases)
        EXPECT_EQ(std::filesystem::exists(dir + c.name), !c.goes) << c.name;
    EXPECT_TRUE(std::filesystem::exists(dir + ".t.gif.glorivant-Xyz567.tmp/another"));
    EXPECT_FALSE(std::filesystem::exists(dir + "t.gif"));
}

// The final rename refused for another reason than a name taken (a folder
// made under the target's name meanwhile): the finished file is kept under
// a name of its own, which the error says, and its private folder goes.
TEST(OutputFile, AFinishedFileThatCannotBePutInPlaceIsKept)
{
    for (bool links : {true, false}) {
        std::string dir = test_folder() + (links ? "links/" : "none/"), error;
        std::filesystem::create_directories(dir);
        OutputFile file;
        ASSERT_TRUE(file.open(dir + "out.png", error)) << error;
        ASSERT_TRUE(file.write("whole", 5));
        std::filesystem::create_directories(dir + "out.png/inside");
        no_links = !links;
        EXPECT_FALSE(file.commit(error));
        no_links = false;
        std::vector<std::string> names = files_in(dir);
        ASSERT_EQ(names.size(), 2u) << links;
        EXPECT_EQ(names[1].rfind("out.png.unsaved-", 0), 0u) << names[1];
        EXPECT_EQ(slurp(dir + names[1]), "whole");
        EXPECT_NE(error.find(" (the finished file is kept as " + dir + names[1] + ")"), std::string::npos) << error;
        EXPECT_EQ(error.rfind("cannot write " + dir + "out.png: ", 0), 0u) << error;
    }
}

// Without links, and without a rename that refuses a taken name, a file
// is still put in place only while its name is free, and nothing is left
// beside it either way.
TEST(OutputFile, WithoutLinksANameTakenIsStillNotReplaced)
{
    std::string dir = test_folder(), error, name;
    std::ofstream(dir + "glorivant-0001.png") << "taken";
    std::vector<uint8_t> pixels(SCREEN_BYTES, 7);
    no_links = true;
    bool saved = save_numbered_png(dir.substr(0, dir.size() - 1), pixels.data(), Dac{}, name, error);
    OutputFile file;
    bool opened = file.open(dir + "late.png", error);
    bool written = opened && file.write("new", 3);
    std::ofstream(dir + "late.png") << "made meanwhile";
    bool committed = written && file.commit(error, false);
    no_links = false;
    EXPECT_TRUE(saved) << error;
    EXPECT_EQ(name, dir + "glorivant-0002.png");
    EXPECT_EQ(slurp(dir + "glorivant-0001.png"), "taken");
    EXPECT_TRUE(opened);
    EXPECT_FALSE(committed);
    EXPECT_EQ(file.commit_errno(), EEXIST);
    EXPECT_EQ(slurp(dir + "late.png"), "made meanwhile");
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"glorivant-0001.png", "glorivant-0002.png", "late.png"}));
}
