// However a run ends -- a signal, a full disk, an output that is no file --
// every output is complete under its name, or not there, and the program
// says why in one line.

#include <dirent.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "pngread.h"
#include "test_folder.h"

// Runs the built program as a child process, ends it in many ways, and judges it from outside by
// its exit status, its standard error and the exact names left in its output folder. Most tests
// spawn it directly and reap it by pid; those that need limits, closed descriptors or redirections
// go through a shell. The child's standard error is the file err in that same folder, so err
// appears in every expected listing. Files are then opened with a real decoder, since a name alone
// does not show a complete file.
extern char **environ;

namespace {

// A folder of the test's own, empty.
std::string fresh_folder()
{
    std::string dir = test_folder() + "run/";
    EXPECT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    return dir;
}

// Hidden names are kept, because the program's temporary files begin with a dot. Sorting by byte
// puts them first, which is why tests look for them in element 0. A folder that cannot be opened
// gives an empty list.
std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A missing file reads as an empty string, so a comparison with "" does not prove the file exists;
// the listing from files_in does that.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `words[0]` started with `words` as its arguments, its standard input
// from /dev/null and its standard error into `err`, with `setting`
// (NAME=VALUE, or empty) added to the environment.
pid_t spawn(std::vector<std::string> words, const std::string &err, const std::string &setting = "")
{
    std::vector<char *> argv, env;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    for (char **e = environ; *e; e++)
        env.push_back(*e);
    std::string extra = setting;
    if (!extra.empty())
        env.push_back(extra.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The program started with `args`, its standard error into `err`.
pid_t start(const std::vector<std::string> &args, const std::string &err)
{
    std::vector<std::string> words{GLORIVANT_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    return spawn(words, err);
}

// `command` under bash, its standard error into `err`.
pid_t start_shell(const std::string &command, const std::string &err, const std::string &setting = "")
{
    return spawn({"/bin/bash", "-c", command}, err, setting);
}

// Waits for the end and reaps the child, so it works once per pid. A death by signal is given the
// shell's way: SIGKILL, 9, becomes 137. A program that itself exits with 137 looks the same.
int exit_status(pid_t pid)
{
    int raw = 0;
    waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// A GIF that giflib reads to its end, with `images` images at least.
::testing::AssertionResult complete_gif(const std::string &path, int images)
{
    int code = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr)
        return ::testing::AssertionFailure() << path << ": " << GifErrorString(code);
    // DGifSlurp fails on a file cut off before its trailer, which is what tells a finished
    // recording from a broken one.
    bool whole = DGifSlurp(gif) == GIF_OK;
    // Read before the close, which frees the structure.
    int count = gif->ImageCount;
    DGifCloseFile(gif, &code);
    if (!whole || count < images)
        return ::testing::AssertionFailure() << path << ": " << count << " images, whole " << whole;
    return ::testing::AssertionSuccess();
}

// Runs `command` under bash; its exit status.
int shell(const std::string &command)
{
    // The command is wrapped in single quotes for the outer shell, so it may contain double quotes
    // but no single ones.
    int raw = std::system(("bash -c '" + command + "'").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
}

// The lines of a file.
std::vector<std::string> lines_of(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

// Each signal that ends a run, and the status it gives.
struct SignalStatus {
    int signal, status;
};
const SignalStatus ENDING_SIGNALS[] = {
    {SIGINT, 0}, {SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGQUIT, 128 + SIGQUIT}, {SIGXFSZ, 128 + SIGXFSZ}};

TEST(Endings, EverySignalThatEndsARunFinishesItsOutputs)
{
    for (const SignalStatus &c : ENDING_SIGNALS) {
        std::string dir = fresh_folder();
        // A run of over a million frames, cut short while it records: the
        // temporary recording beside r.gif shows it has begun.
        pid_t pid =
            start({"--headless", "--frames", "100000000", "--record", dir + "r.gif", "--screenshot", dir + "s.png"},
                  dir + "err");
        for (int i = 0; i < 200 && files_in(dir).size() < 3; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, c.signal);
        EXPECT_EQ(exit_status(pid), c.status) << strsignal(c.signal);
        EXPECT_EQ(slurp(dir + "err"), "") << strsignal(c.signal);
        EXPECT_TRUE(complete_gif(dir + "r.gif", 2)) << strsignal(c.signal);
        IndexedImage image;
        EXPECT_TRUE(read_indexed_png(dir + "s.png", image)) << strsignal(c.signal);
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"err", "r.gif", "s.png"})) << strsignal(c.signal);
    }
}

TEST(Endings, BrokenPipeIsNoEndAndKillLeavesOnlyATemporaryFile)
{
    std::string dir = fresh_folder();
    // Not a GIF at all, so any write to this name before the recording is finished would show.
    std::ofstream(dir + "old.gif") << "old";
    pid_t pid = start({"--headless", "--frames", "100000000", "--record", dir + "old.gif"}, dir + "err");
    for (int i = 0; i < 200 && files_in(dir).size() < 3; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGPIPE);  // ignored: the run goes on
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // With WNOHANG, 0 means the child still runs. It is not reaped here, so exit_status can still
    // wait for it below.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
    // SIGKILL cannot be caught, so the program gets no chance to finish or tidy up.
    kill(pid, SIGKILL);
    EXPECT_EQ(exit_status(pid), 128 + SIGKILL);
    // The old file as it was; beside it at most the half-written temporary.
    EXPECT_EQ(slurp(dir + "old.gif"), "old");
    std::vector<std::string> left = files_in(dir);
    ASSERT_EQ(left.size(), 3u);
    // rfind with position 0 tests for a prefix: the temporary name is a dot, the target's name, a
    // dot and a suffix.
    EXPECT_EQ(left[0].rfind(".old.gif.", 0), 0u) << left[0];
}

TEST(Endings, AFullDiskIsSaidAndLeavesNoBrokenFile)
{
    // A file size limit of 200 KiB in the child: the recording outgrows it
    // (SIGXFSZ, then EFBIG), the small screenshot does not.
    std::string dir = fresh_folder();
    // bash counts ulimit -f in units of 1024 bytes. The exec puts the program in bash's place,
    // with the limit inherited.
    std::string command = "ulimit -f 200; exec " + std::string(GLORIVANT_BINARY) +
                          " --headless --frames 100000 --record " + dir + "big.gif --screenshot " + dir +
                          "small.png 2>" + dir + "err";
    EXPECT_EQ(shell(command), 2);
    EXPECT_EQ(slurp(dir + "err"), "glorivant: cannot write " + dir + "big.gif: File too large\n");
    IndexedImage image;
    EXPECT_TRUE(read_indexed_png(dir + "small.png", image));
    // Neither big.gif nor its temporary file may remain, while the other output of the same run is
    // kept.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"err", "small.png"}));

    // A device that is always full.
    pid_t pid = start({"--headless", "--frames", "3", "--screenshot", "/dev/full"}, dir + "err");
    EXPECT_EQ(exit_status(pid), 2);
    EXPECT_EQ(slurp(dir + "err"), "glorivant: cannot write /dev/full: No space left on device\n");
}

TEST(Endings, AFifoIsWrittenWhenSomeoneReadsItAndRefusedWhenNot)
{
    std::string dir = fresh_folder();
    std::string fifo = dir + "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = start({"--headless", "--frames", "3", "--screenshot", fifo}, dir + "err");
    EXPECT_EQ(exit_status(pid), 2);
    EXPECT_EQ(slurp(dir + "err"),
              "glorivant: cannot write " + fifo + ": nothing reads from this FIFO (start its reader first)\n");

    // The reader first (open without waiting for a writer), then the
    // program; the reader takes its time, so the program's writes must wait
    // for it (a full pipe) rather than fail.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    pid = start({"--headless", "--frames", "200", "--record", fifo}, dir + "err");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string got;
    for (;;) {
        // Linux reports no hang-up on a FIFO until a writer has come and
        // gone: the poll waits for the program's first bytes or its end.
        pollfd wait{reader, POLLIN, 0};
        ASSERT_EQ(poll(&wait, 1, 60000), 1) << "the program wrote nothing in 60 s";
        char chunk[65536];
        ssize_t n = read(reader, chunk, sizeof chunk);
        if (n == 0)
            break;
        if (n > 0)
            got.append(chunk, std::size_t(n));
    }
    close(reader);
    EXPECT_EQ(exit_status(pid), 0) << slurp(dir + "err");
    std::ofstream(dir + "copy.gif", std::ios::binary) << got;
    EXPECT_GT(got.size(), 65536u);  // more than a pipe holds
    EXPECT_TRUE(complete_gif(dir + "copy.gif", 200)) << got.size() << " bytes";
}

TEST(Endings, ARunThatNeverDrewLeavesFilesThereAsTheyWere)
{
    std::string dir = fresh_folder();
    std::ofstream(dir + "old.gif") << "old gif";
    std::ofstream(dir + "old.png") << "old png";
    // This run ends with status 1, unlike the 2 that a failed output gives in the other tests, and
    // neither target may be touched.
    pid_t pid = start({"--headless", "--frames", "3", "--memory", "299", "--record", dir + "old.gif", "--screenshot",
                       dir + "old.png"},
                      dir + "err");
    EXPECT_EQ(exit_status(pid), 1);
    EXPECT_EQ(slurp(dir + "old.gif"), "old gif");
    EXPECT_EQ(slurp(dir + "old.png"), "old png");
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"err", "old.gif", "old.png"}));

    // A run that draws replaces them whole, through a link too.
    ASSERT_EQ(symlink("old.png", (dir + "link.png").c_str()), 0);
    pid = start({"--headless", "--frames", "3", "--record", dir + "old.gif", "--screenshot", dir + "link.png"},
                dir + "err");
    EXPECT_EQ(exit_status(pid), 0);
    EXPECT_TRUE(complete_gif(dir + "old.gif", 3));
    IndexedImage image;
    EXPECT_TRUE(read_indexed_png(dir + "old.png", image));
    struct stat st;
    // lstat looks at the link itself, not its target: the link must survive, with the new picture
    // in old.png behind it.
    ASSERT_EQ(lstat((dir + "link.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(Endings, HelpToAStdoutThatCannotBeWritten)
{
    for (const char *option : {"--help", "--version"}) {
        std::string dir = fresh_folder();
        int raw = std::system((std::string(GLORIVANT_BINARY) + " " + option + " >/dev/full 2>" + dir + "err").c_str());
        EXPECT_EQ(WEXITSTATUS(raw), 2) << option;
        EXPECT_EQ(slurp(dir + "err"), "glorivant: write error: No space left on device\n") << option;
    }
}

// Too little memory or stack, in every format: a complete file, or status 2
// with one line and nothing left beside the target.
TEST(Endings, LimitsGiveACompleteFileOrOneLine)
{
    // Both limits are in KiB: a stack of 64 KiB here, an address space of about 195 or 293 MiB
    // below.
    std::vector<const char *> limits = {"ulimit -s 64"};
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer's shadow memory alone passes any such limit
    limits.insert(limits.end(), {"ulimit -v 200000", "ulimit -v 300000"});
#endif
    const char *outputs[] = {"--record out.gif", "--record out.mkv", "--record out.webm", "--record out.mp4",
                             "--screenshot out.png"};
    // Without ffprobe the videos are checked only by name and by the silence of the run.
    bool videos = std::system("command -v ffprobe >/dev/null") == 0;
    for (const char *limit : limits)
        for (const char *output : outputs) {
            std::string dir = fresh_folder();
            std::string what = std::string(limit) + ", " + output;
            int status = shell("cd " + dir + " && " + limit + " && exec " + GLORIVANT_BINARY +
                               " --headless --frames 30 " + output + " 2>err");
            // The part after the first space: "--record out.gif" gives "out.gif".
            std::string name = std::string(output).substr(std::string(output).find(' ') + 1);
            std::vector<std::string> said = lines_of(dir + "err");
            if (status == 0) {
                // The message is evaluated only when the check fails, and then said has a first
                // line to show.
                EXPECT_TRUE(said.empty()) << what << ": " << said[0];
                if (name == "out.gif") {
                    EXPECT_TRUE(complete_gif(dir + name, 30)) << what;
                } else if (name == "out.png") {
                    IndexedImage image;
                    EXPECT_TRUE(read_indexed_png(dir + name, image)) << what;
                } else if (videos) {
                    // ffprobe decodes the video and prints the bare count of frames. A run of 30
                    // frames must give 31, and grep -x accepts only the whole line, so 131 would
                    // not pass.
                    EXPECT_EQ(shell("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " +
                                    dir + name + " | grep -qx 31"),
                              0)
                        << what;
                }
                EXPECT_EQ(files_in(dir), (std::vector<std::string>{"err", name})) << what;
            } else {
                EXPECT_EQ(status, 2) << what;
                // Stops the test here if there is no line, since the checks below read said[0].
                ASSERT_EQ(said.size(), 1u) << what;
                EXPECT_EQ(said[0].rfind("glorivant: ", 0), 0u) << what << ": " << said[0];
                EXPECT_NE(said[0].find("out of memory"), std::string::npos) << what << ": " << said[0];
                EXPECT_EQ(files_in(dir), (std::vector<std::string>{"err"})) << what;
            }
        }
    // The stack is no reason to fail: every format is written under it.
    for (const char *output : outputs) {
        std::string dir = fresh_folder();
        EXPECT_EQ(shell("cd " + dir + " && ulimit -s 64 && exec " + GLORIVANT_BINARY + " --headless --frames 30 " +
                        output + " 2>err"),
                  0)
            << output << ": " << slurp(dir + "err");
    }
}

// Every legal name can be written, its temporary name cut to fit; the
// leftovers of a killed run to the same target go with the next run, a
// younger temporary file (a run still writing) stays.
TEST(Endings, LongNamesAndTheLeftoversOfKilledRuns)
{
    std::string dir = fresh_folder();
    for (std::size_t length : {247u, 248u, 255u}) {
        std::string name = std::string(length - 4, 'n') + ".png";
        pid_t pid = start({"--headless", "--frames", "3", "--screenshot", dir + name}, dir + "err");
        EXPECT_EQ(exit_status(pid), 0) << length << ": " << slurp(dir + "err");
        IndexedImage image;
        EXPECT_TRUE(read_indexed_png(dir + name, image)) << length;
        std::remove((dir + name).c_str());
    }
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"err"}));

    pid_t pid = start({"--headless", "--frames", "100000000", "--record", dir + "run.gif"}, dir + "err");
    auto made = [&dir] {  // the private folder and the file in it
        std::vector<std::string> names = files_in(dir);
        return names.size() >= 2 && std::filesystem::exists(dir + names[0] + "/run.gif");
    };
    for (int i = 0; i < 6000 && !made(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGKILL);
    exit_status(pid);
    std::vector<std::string> left = files_in(dir);
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(left[0].rfind(".run.gif.", 0), 0u) << left[0];
    // Three seconds old, as the next run would find it after a while.
    struct timeval old[2];
    gettimeofday(&old[0], nullptr);
    old[0].tv_sec -= 3;
    old[1] = old[0];
    ASSERT_EQ(utimes((dir + left[0] + "/run.gif").c_str(), old), 0);  // the file in its private folder
    ASSERT_EQ(utimes((dir + left[0]).c_str(), old), 0);
    std::ofstream(dir + ".run.gif.glorivant-Young1.tmp") << "a run still writing";
    pid = start({"--headless", "--frames", "3", "--record", dir + "run.gif"}, dir + "err");
    EXPECT_EQ(exit_status(pid), 0);
    EXPECT_TRUE(complete_gif(dir + "run.gif", 3));
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{".run.gif.glorivant-Young1.tmp", "err", "run.gif"}));
    std::remove((dir + ".run.gif.glorivant-Young1.tmp").c_str());

    // A run still writing holds a lock on its temporary file, however old it
    // looks (a screenshot's is written only at the end): another run to the
    // same name leaves it, and the first still finishes its file.
    pid_t first = start({"--headless", "--frames", "100000000", "--screenshot", dir + "s.png"}, dir + "err1");
    std::string temp;
    for (int i = 0; i < 6000 && temp.empty(); i++) {
        for (const std::string &name : files_in(dir))
            if (name.rfind(".s.png.glorivant-", 0) == 0 && std::filesystem::exists(dir + name + "/s.png"))
                temp = name;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(temp.empty());
    ASSERT_EQ(utimes((dir + temp + "/s.png").c_str(), old), 0);
    ASSERT_EQ(utimes((dir + temp).c_str(), old), 0);
    pid = start({"--headless", "--frames", "3", "--screenshot", dir + "s.png"}, dir + "err");
    EXPECT_EQ(exit_status(pid), 0) << slurp(dir + "err");
    EXPECT_TRUE(std::filesystem::exists(dir + temp)) << "a running writer's file was taken for a leftover";
    kill(first, SIGTERM);
    EXPECT_EQ(exit_status(first), 128 + SIGTERM) << slurp(dir + "err1");
    EXPECT_EQ(slurp(dir + "err1"), "");
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"err", "err1", "run.gif", "s.png"}));
}

// A refusal is one line whatever the name holds, and names its reason.
TEST(Endings, RefusalsAreOneLineWithTheirReason)
{
    std::string dir = fresh_folder();
    ASSERT_EQ(symlink("loop2", (dir + "loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", (dir + "loop2").c_str()), 0);
    struct Case {
        std::string command, line;
    } cases[] = {
        {"--screenshot \"" + dir + "no/a\nb.png\"", "cannot write " + dir + "no/a\\nb.png: No such file or directory"},
        {"--screenshot " + dir + "loop1", "cannot write " + dir + "loop1: Too many levels of symbolic links"},
        {"--record /dev/stdout >&-", "cannot write /dev/stdout: standard output is closed"},
        {"--screenshot /dev/fd/1 >&-", "cannot write /dev/fd/1: standard output is closed"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(shell(std::string(GLORIVANT_BINARY) + " --headless --frames 3 " + c.command + " 2>" + dir + "err"), 2)
            << c.command;
        EXPECT_EQ(slurp(dir + "err"), "glorivant: " + c.line + "\n") << c.command;
    }
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"err", "loop1", "loop2"}));

    // A program without its video module: a video is refused, a GIF is not.
    std::string bin = test_folder() + "alone/";
    ASSERT_EQ(shell("mkdir -p " + bin + " && cp " + GLORIVANT_BINARY + " " + bin), 0);
    EXPECT_EQ(shell(bin + "glorivant --headless --frames 3 --record " + dir + "run.mp4 2>" + dir + "err"), 2);
    EXPECT_EQ(slurp(dir + "err"),
              "glorivant: cannot record " + dir +
                  "run.mp4: video recording is not available (glorivant-video.so is not installed)\n");
    EXPECT_EQ(shell(bin + "glorivant --headless --frames 3 --record " + dir + "run.gif 2>" + dir + "err"), 0);
    EXPECT_TRUE(complete_gif(dir + "run.gif", 3));
}

// A stream gets not one byte from a run that never showed a picture (no
// GIF trailer alone): a pipe and a FIFO.
TEST(Endings, AStreamGetsNothingWhenNoPictureWasShown)
{
    std::string dir = fresh_folder();
    EXPECT_EQ(shell(std::string(GLORIVANT_BINARY) + " --headless --frames 3 --memory 299 --record /dev/stdout 2>" +
                    dir + "err | wc -c >" + dir + "count; exit ${PIPESTATUS[0]}"),
              1);
    EXPECT_EQ(slurp(dir + "count"), "0\n");
    ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
    EXPECT_EQ(shell("cat " + dir + "fifo >" + dir + "got & " + GLORIVANT_BINARY +
                    " --headless --frames 3 --memory 299 --record " + dir + "fifo 2>" + dir +
                    "err; status=$?; wait; exit $status"),
              1);
    EXPECT_EQ(slurp(dir + "got"), "");
    EXPECT_EQ(slurp(dir + "err"), "");
}

// A file is replaced in a folder whose path is longer than PATH_MAX, by
// its name and through a link: each folder is reached from the one before.
TEST(Endings, ReplacingWorksAtAnyDepth)
{
    std::string dir = fresh_folder();
    std::string deep = "cd " + dir + " && for i in $(seq 24); do mkdir -p " + std::string(200, 'd') + " && cd " +
                       std::string(200, 'd') + " || exit 9; done";
    std::string run = std::string(GLORIVANT_BINARY) + " --headless --frames 3";
    EXPECT_EQ(shell(deep + " && [ $(pwd | wc -c) -gt 4200 ] && " + run + " --screenshot x.png 2>>" + dir +
                    "err && ln -s x.png link.png && " + run + " --screenshot x.png 2>>" + dir + "err && " + run +
                    " --screenshot link.png --record y.gif 2>>" + dir +
                    "err && [ -L link.png ] && [ -s x.png ] && [ -s y.gif ] && [ $(ls -A | wc -l) = 3 ]" +
                    // a link 257 bytes long, one more than a first read takes
                    " && ln -s $(printf \"./%.0s\" $(seq 125))//x.png long.png && " + run +
                    " --screenshot long.png 2>>" + dir + "err && [ -L long.png ] && [ $(ls -A | wc -l) = 4 ]"),
              0)
        << slurp(dir + "err");
    EXPECT_EQ(slurp(dir + "err"), "");
    EXPECT_EQ(std::system(("rm -rf " + dir + std::string(200, 'd')).c_str()), 0);
}

// What stops a run names its real cause: an address space too small to
// load the video module, descriptors run out before the display's own,
// a socket given as a file.
TEST(Endings, MessagesNameTheRealCause)
{
    std::string dir = fresh_folder();
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::string sock_path = dir + "sock";
    ASSERT_LT(sock_path.size(), sizeof where.sun_path);
    std::strcpy(where.sun_path, sock_path.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&where), sizeof where), 0);
    std::string bin = GLORIVANT_BINARY;
    struct Case {
        std::string command, said;
    } cases[] = {
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer's shadow memory alone passes any such limit
        {"ulimit -v 65536; " + bin + " --headless --frames 3 --record " + dir + "a.mp4",
         "cannot record " + dir +
             "a.mp4: video recording is not available (out of memory: the address space is "
             "limited to 64 MiB (ulimit -v); "},
        // (and their runtime reads its own files, which six descriptors
        // do not leave room for)
        {"ulimit -n 6; unset WAYLAND_DISPLAY; DISPLAY=:9999 " + bin + " --frames 3",
         "; too many files open for this process: ulimit -n 6)"},
#endif
        {bin + " --headless --frames 3 --record " + sock_path,
         "cannot write " + sock_path + ": a socket, which is not written as a file"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(shell("export LSAN_OPTIONS=print_suppressions=0; " + c.command + " 2>" + dir + "err"), 2)
            << c.command;
        std::string said = slurp(dir + "err");
        EXPECT_NE(said.find(c.said), std::string::npos) << c.command << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    ::close(sock);
    // Descriptors to spare: no word of them.
    EXPECT_EQ(shell("unset WAYLAND_DISPLAY; export LSAN_OPTIONS=print_suppressions=0; DISPLAY=:9999 " + bin +
                    " --frames 3 2>" + dir + "err"),
              2);
    EXPECT_EQ(slurp(dir + "err").find("too many files"), std::string::npos) << slurp(dir + "err");
}

// The window's settings from the environment, on an Xvfb of the test's
// own: a renderer SDL does not have is said and not used;
// GLORIVANT_DEBUG_WINDOW=0 is off.
TEST(Endings, WindowSettingsThatDoNotApplyAreSaid)
{
    if (shell("command -v Xvfb >/dev/null") != 0)
        GTEST_SKIP() << "no Xvfb";
    std::string dir = fresh_folder(), bin = GLORIVANT_BINARY;
    ASSERT_EQ(shell("Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>" + dir + "display 2>" + dir +
                    "xvfb & echo $! >" + dir + "xvfb.pid; for i in $(seq 600); do [ -s " + dir +
                    "display ] && exit 0; sleep 0.1; done; exit 1"),
              0)
        << slurp(dir + "xvfb");
    pid_t xvfb = pid_t(std::stol(slurp(dir + "xvfb.pid")));
    std::string display = ":" + lines_of(dir + "display").at(0);
    struct Case {
        std::string environment;
        std::vector<std::string> said;  // the lines' starts
    } cases[] = {
        {"SDL_RENDER_DRIVER=nonsense GLORIVANT_DEBUG_WINDOW=1",
         {"glorivant: SDL_RENDER_DRIVER=nonsense names no renderer here (SDL has ",
          "glorivant: window drawn through the surface"}},  // the usual way: no GPU under Xvfb
        {"GLORIVANT_DEBUG_WINDOW=0", {}},
        {"GLORIVANT_DEBUG_WINDOW=", {}},
        {"GLORIVANT_DEBUG_WINDOW=1", {"glorivant: window drawn through the "}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(shell("unset WAYLAND_DISPLAY SDL_VIDEODRIVER SDL_RENDER_DRIVER; DISPLAY=" + display +
                        " LSAN_OPTIONS=print_suppressions=0 " + c.environment + " " + bin + " --frames 3 2>" + dir +
                        "err"),
                  0)
            << c.environment << ": " << slurp(dir + "err");
        std::vector<std::string> lines = lines_of(dir + "err");
        EXPECT_EQ(lines.size(), c.said.size()) << c.environment << ": " << slurp(dir + "err");
        for (std::size_t i = 0; i < lines.size() && i < c.said.size(); i++)
            EXPECT_EQ(lines[i].rfind(c.said[i], 0), 0u) << c.environment << ": " << lines[i];
    }
    kill(xvfb, SIGTERM);  // the shell's child, ended by its PID
}

// What the caller left ignored stays ignored (nohup, a shell's trap), and
// the rest is caught; restore_signals() gives back whatever was there
// before, a handler of the caller's own included.
TEST(Endings, InheritedSignalHandlingIsKeptAndGivenBack)
{
    auto now = [](int number) {
        struct sigaction action;
        sigaction(number, nullptr, &action);
        return action.sa_handler;
    };
    auto set = [](int number, void (*handler)(int)) {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    };
    struct Case {
        int signal;
        void (*before)(int);
    } cases[] = {{SIGHUP, SIG_IGN},  {SIGINT, SIG_IGN},  {SIGTERM, SIG_DFL},   {SIGQUIT, SIG_DFL},
                 {SIGXFSZ, SIG_IGN}, {SIGPIPE, SIG_DFL}, {SIGTERM, [](int) {}}};
    auto ours = [](int) {};
    for (const Case &c : cases) {
        struct sigaction saved;
        sigaction(c.signal, nullptr, &saved);
        set(c.signal, c.before);
        platform::catch_quit_signals(ours);
        if (c.signal == SIGPIPE)
            EXPECT_EQ(now(c.signal), SIG_IGN) << strsignal(c.signal);  // ignored for the run
        else
            EXPECT_EQ(now(c.signal), c.before == SIG_IGN ? SIG_IGN : ours) << strsignal(c.signal);
        platform::restore_signals();
        EXPECT_EQ(now(c.signal), c.before) << strsignal(c.signal);
        sigaction(c.signal, &saved, nullptr);
    }
}

// Run as the caller starts it: a signal it ignores does not end the run
// (which SIGTERM then does); one it left alone does.
TEST(Endings, ASignalTheCallerIgnoresDoesNotEndTheRun)
{
    struct Case {
        const char *prefix;
        int signal;
        bool ends;
    } cases[] = {
        {"exec nohup ", SIGHUP, false},
        {"trap '' INT; exec ", SIGINT, false},
        {"trap '' TERM; exec ", SIGTERM, false},
        {"exec ", SIGHUP, true},
    };
    for (const Case &c : cases) {
        std::string dir = fresh_folder();
        pid_t pid = start_shell(std::string(c.prefix) + GLORIVANT_BINARY + " --headless --frames 100000000 --record " +
                                    dir + "r.gif",
                                dir + "err");
        for (int i = 0; i < 500 && files_in(dir).size() < 2; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, c.signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (c.ends) {
            EXPECT_EQ(exit_status(pid), 128 + c.signal) << c.prefix;
        } else {
            EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << c.prefix << ": ended by an ignored signal";
            kill(pid, c.signal == SIGTERM ? SIGQUIT : SIGTERM);
            EXPECT_EQ(exit_status(pid), 128 + (c.signal == SIGTERM ? SIGQUIT : SIGTERM)) << c.prefix;
        }
        EXPECT_TRUE(complete_gif(dir + "r.gif", 2)) << c.prefix;
    }
}

// A signal that comes after the demo has ended, while the outputs are
// being finished (slowed here to a second a picture), is not lost: the
// outputs are finished, then the status says the signal.
TEST(Endings, ASignalWhileTheOutputsAreFinishedGivesItsStatus)
{
    std::vector<SignalStatus> cases(std::begin(ENDING_SIGNALS), std::end(ENDING_SIGNALS));
    cases.push_back({0, 0});  // none: the run ends by itself
    std::vector<pid_t> pids;
    std::vector<std::string> dirs;
    for (const SignalStatus &c : cases) {
        std::string dir = test_folder() + "finishing" + std::to_string(c.signal) + "/";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0) << dir;
        dirs.push_back(dir);
        // Two pictures: the demo ends at once, their writing takes 2 s.
        pids.push_back(start_shell(std::string("exec ") + GLORIVANT_BINARY + " --headless --frames 1 --record " + dir +
                                       "r.gif --screenshot " + dir + "s.png",
                                   dir + "err", "GLORIVANT_TEST_PICTURE_MS=1000"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (std::size_t i = 0; i < pids.size(); i++)
        if (cases[i].signal)
            kill(pids[i], cases[i].signal);
    for (std::size_t i = 0; i < pids.size(); i++) {
        const char *name = cases[i].signal ? strsignal(cases[i].signal) : "no signal";
        EXPECT_EQ(exit_status(pids[i]), cases[i].status) << name;
        EXPECT_EQ(slurp(dirs[i] + "err"), "") << name;
        EXPECT_TRUE(complete_gif(dirs[i] + "r.gif", 2)) << name;
        IndexedImage image;
        EXPECT_TRUE(read_indexed_png(dirs[i] + "s.png", image)) << name;
        EXPECT_EQ(files_in(dirs[i]), (std::vector<std::string>{"err", "r.gif", "s.png"})) << name;
    }
}
