// platform_win32.cpp -- platform.h on Windows: the performance counter and
// a high-resolution waitable timer, _aligned_malloc, the console's control
// handler, wide-character file calls in binary mode, a rename through the
// open handle (SetFileInformationByHandle), LoadLibraryEx from System32,
// Windows' own words for a file's errors. Names arrive and leave as UTF-8
// and are UTF-16 inside.

#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <sys/stat.h>
#include <windows.h>

#include <aclapi.h>
#include <bcrypt.h>
#include <delayimp.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform {

namespace {

// Windows' own DLLs from System32 alone, never from the program's folder
// (anyone may write there when it was unzipped) or the current one: for
// the delay-loaded ones (windows.cmake), loaded here by this hook, and for
// what loads one by name later (SDL's, say), by the process's default.
// The video DLL is loaded by its full path (load_module).
FARPROC WINAPI delay_load(unsigned notice, PDelayLoadInfo info)
{
    if (notice != dliNotePreLoadLibrary)
        return nullptr;
    return reinterpret_cast<FARPROC>(LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

}  // namespace

// The stack cookies' guard and their failure, here rather than libssp's:
// its guard comes from CryptGenRandom, whose provider brings in crypt32 and
// the window system at every start. Mixed as Windows' own C runtime mixes
// its cookie (the clocks, the process and thread, an ASLR address); a
// failed check ends the process at once as Windows' fail-fast does
// (STATUS_STACK_BUFFER_OVERRUN), without unwinding a broken stack.
namespace {

[[noreturn]] void fail_fast(unsigned code)
{
    asm volatile("int $0x29" : : "c"(code));  // __fastfail
    TerminateProcess(GetCurrentProcess(), 0xC0000409);
    for (;;) {
    }
}

}  // namespace

extern "C" {
uintptr_t __stack_chk_guard = 0x2b992ddfa232;

[[noreturn]] void __stack_chk_fail()
{
    fail_fast(2);  // FAST_FAIL_STACK_COOKIE_CHECK_FAILURE
}

// A checked copy (_FORTIFY_SOURCE) found its buffer too small.
[[noreturn]] void __chk_fail()
{
    fail_fast(8);  // FAST_FAIL_RANGE_CHECK_FAILURE
}
}

namespace {

// Before main and before any constructor of ours: the guard set (no function
// that could check it is on the stack yet), the DLL search hardened.
__attribute__((constructor(101), no_stack_protector)) void harden_start()
{
    FILETIME time;
    GetSystemTimeAsFileTime(&time);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    uintptr_t guard = (uintptr_t(time.dwHighDateTime) << 32 | time.dwLowDateTime) ^ uintptr_t(counter.QuadPart) ^
                      uintptr_t(GetCurrentProcessId()) << 24 ^ uintptr_t(GetCurrentThreadId()) << 40 ^
                      uintptr_t(GetTickCount64()) ^ reinterpret_cast<uintptr_t>(&guard);
    __stack_chk_guard = guard ? guard : 0x2b992ddfa232;
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    __pfnDliNotifyHook2 = delay_load;
}

// Whether `sid` is this process's user, or the owner it gives what it makes.
bool is_own(PSID sid)
{
    HANDLE token;
    if (sid == nullptr || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    bool own = false;
    for (TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        GetTokenInformation(token, which, nullptr, 0, &size);
        std::vector<unsigned char> info(size ? size : 1);
        if (!GetTokenInformation(token, which, info.data(), size, &size))
            continue;
        PSID mine = which == TokenUser ? reinterpret_cast<TOKEN_USER *>(info.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER *>(info.data())->Owner;
        own = own || EqualSid(sid, mine);
    }
    CloseHandle(token);
    return own;
}

std::wstring wide(const std::string &text)
{
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string utf8(const wchar_t *text, int length = -1)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    if (length < 0)
        out.pop_back();  // the terminating zero
    return out;
}

// errno for the last Windows error of a file call.
int errno_of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;  // open in another program
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_REM_NOT_LIST:
    case ERROR_BAD_DEV_TYPE:  // Wine's, for a server that does not answer
    case ERROR_NO_NET_OR_BAD_PATH:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
        return EHOSTUNREACH;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
        return EINVAL;
    default:
        return EIO;
    }
}

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// Whether `path` starts with a drive ("Y:").
bool has_drive(const std::string &path)
{
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// The length of a \\?\ or \\.\ that starts `path`: Windows' prefixes for a
// path taken as it stands, and for the device namespace.
std::size_t verbatim_prefix(const std::string &path)
{
    return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) && (path[2] == '?' || path[2] == '.') &&
                   is_separator(path[3])
               ? 4
               : 0;
}

// Names that are devices, not files: NUL, CON and the like, and \\.\ paths
// (named pipes among them) but those that name a file on a drive
// (\\.\C:\folder\a.png, as Windows takes it).
bool is_device(const std::string &path)
{
    if (verbatim_prefix(path) && path[2] == '.')
        return !(has_drive(path.substr(4)) && path.size() > 6 && is_separator(path[6]));
    std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string upper;
    for (char c : name.substr(0, name.find('.')))
        upper += char(std::toupper(static_cast<unsigned char>(c)));
    // Before any extension, and trailing spaces aside, as Windows reads
    // them ("COM1.gif" and "nul .png" are devices too).
    while (!upper.empty() && upper.back() == ' ')
        upper.pop_back();
    for (const char *device : {"NUL", "CON", "PRN", "AUX", "CONOUT$"})
        if (upper == device)
            return true;
    return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) && upper[3] >= '1' &&
           upper[3] <= '9';
}

}  // namespace

uint64_t monotonic_ns()
{
    static const uint64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return uint64_t(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t ticks = uint64_t(now.QuadPart);
    return ticks / frequency * 1000000000u + ticks % frequency * 1000000000u / frequency;
}

namespace {

// NtDelayExecution where Wine answers it: a non-alertable delay there is a
// select() in the process itself, to the microsecond, where a waitable
// timer costs two round trips to the wineserver a sleep (setting it, then
// waiting on it) and the server's own wake-up. Windows rounds the same
// call to its timer period, so there the timer stays. Null elsewhere.
using DelayExecution = LONG(NTAPI *)(BOOLEAN alertable, const LARGE_INTEGER *interval);
DelayExecution in_process_delay()
{
    static const DelayExecution delay = []() -> DelayExecution {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr)
            return nullptr;
        return reinterpret_cast<DelayExecution>(reinterpret_cast<void *>(GetProcAddress(ntdll, "NtDelayExecution")));
    }();
    return delay;
}

}  // namespace

// A waitable timer of the thread's own. The high-resolution kind (Windows
// 10 1803 and later) wakes within a few microseconds of its time; where it
// is missing, a plain one at the 1 ms period precise_wake_ups() asks for.
// Under Wine, in_process_delay.
void sleep_until_ns(uint64_t ns)
{
    uint64_t now = monotonic_ns();
    if (ns <= now)
        return;
    LARGE_INTEGER due;
    due.QuadPart = -LONGLONG((ns - now + 99) / 100);  // relative, in 100 ns
    if (DelayExecution delay = in_process_delay()) {
        delay(FALSE, &due);
        return;
    }
    thread_local HANDLE timer = [] {
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        return t != nullptr ? t : CreateWaitableTimerW(nullptr, TRUE, nullptr);
    }();
    if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer, INFINITE);
    else
        Sleep(DWORD((ns - now) / 1000000));
}

void precise_wake_ups()
{
    timeBeginPeriod(1);
}

void *alloc_aligned(std::size_t alignment, std::size_t size)
{
    return _aligned_malloc(size, alignment);
}

void free_aligned(void *block)
{
    _aligned_free(block);
}

namespace {

// The console's own output code page while ours is UTF-8
// (open_standard_streams), given back at exit and when the console is
// closed.
UINT console_code_page = 0;

void restore_console()
{
    if (console_code_page != 0)
        SetConsoleOutputCP(console_code_page);
    console_code_page = 0;
}

void (*quit_handler)(int) = nullptr;
HANDLE run_finished = nullptr;
void (*inherited_term)(int) = SIG_DFL;  // SIGTERM's handling before the run: given back

// Called on a thread of its own. Ctrl-C and Ctrl-Break are answered at
// once; closing the console, logging off or shutting down ends the process
// when this returns, so it waits (up to the 5 s Windows allows) until the
// outputs are finished and restore_signals() says so.
BOOL WINAPI on_console_event(DWORD event)
{
    void (*handler)(int) = quit_handler;
    if (handler == nullptr)
        return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
        handler(SIGINT);
        return TRUE;
    case CTRL_BREAK_EVENT:
        handler(SIGBREAK);
        return TRUE;
    default:
        handler(SIGTERM);
        WaitForSingleObject(run_finished, 4500);
        restore_console();  // Windows ends the process when this returns
        return TRUE;
    }
}

}  // namespace

void catch_quit_signals(void (*handler)(int))
{
    if (run_finished == nullptr)
        run_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(run_finished);
    quit_handler = handler;
    void (*before)(int) = std::signal(SIGTERM, handler);
    inherited_term = before == SIG_ERR ? SIG_DFL : before;
    if (inherited_term == SIG_IGN)
        std::signal(SIGTERM, SIG_IGN);  // ignored by the caller: it stays so
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void restore_signals()
{
    SetConsoleCtrlHandler(on_console_event, FALSE);
    std::signal(SIGTERM, inherited_term);
    quit_handler = nullptr;
    if (run_finished != nullptr)
        SetEvent(run_finished);
}

int interrupt_signal()
{
    return SIGINT;
}

// The command line split as the C library splits it for main(), but in
// UTF-16 (argv has the console's code page): the program's name up to a
// space outside quotes, taken as it stands; then words between spaces
// and tabs outside quotes, where 2n backslashes before a quote are n and
// the quote opens or closes, 2n + 1 are n and a quote, other backslashes
// are themselves, and "" inside quotes is a quote. Done here rather than
// by CommandLineToArgvW, whose shell32 would bring the window system's
// libraries in before the program needs any.
std::vector<std::string> arguments(int argc, char **argv)
{
    const wchar_t *p = GetCommandLineW();
    std::vector<std::wstring> words(1);
    for (bool quoted = false; *p && (quoted || (*p != L' ' && *p != L'\t')); p++) {
        if (*p == L'"')
            quoted = !quoted;
        else
            words[0] += *p;
    }
    for (;;) {
        while (*p == L' ' || *p == L'\t')
            p++;
        if (!*p)
            break;
        std::wstring word;
        for (bool quoted = false; *p && (quoted || (*p != L' ' && *p != L'\t'));) {
            std::size_t backslashes = 0;
            while (*p == L'\\') {
                backslashes++;
                p++;
            }
            if (*p == L'"') {
                word.append(backslashes / 2, L'\\');
                if (backslashes % 2) {
                    word += L'"';
                } else if (quoted && p[1] == L'"') {
                    word += L'"';
                    p++;
                } else {
                    quoted = !quoted;
                }
                p++;
            } else {
                word.append(backslashes, L'\\');
                if (*p && (quoted || (*p != L' ' && *p != L'\t')))
                    word += *p++;
            }
        }
        words.push_back(word);
    }
    if (words.size() != std::size_t(argc))
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (const std::wstring &word : words)
        out.push_back(utf8(word.c_str(), int(word.size())));
    return out;
}

const char *const SEPARATORS = "/\\";
const char PATH_SEPARATOR = '\\';

// Windows' own words for the errors errno_of gives, as its messages say
// them (lower case, no full stop); the C library's for the rest.
std::string error_words(int code)
{
    switch (code) {
    case ENOSPC:
        return "there is not enough space on the disk";
    case EBUSY:
        return "the file is open in another program";
    case EHOSTUNREACH:
        return "the network path was not found";
    case ENAMETOOLONG:
        return "the file name is too long";
    case ENOENT:
        return "the system cannot find the path specified";
    case EACCES:
        return "access is denied";
    case EEXIST:
        return "the file exists";
    default:
        return std::strerror(code);
    }
}

FileKind file_kind(const std::string &path)
{
    if (is_device(path))
        return FileKind::stream;
    DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::missing;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::folder : FileKind::regular;
}

namespace {

// The final path of an existing file or folder, in lower case (names that
// differ in case only are one file here); empty when it is not there.
std::string final_path(const std::string &path)
{
    HANDLE file = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    std::vector<wchar_t> name(32768);
    DWORD n = GetFinalPathNameByHandleW(file, name.data(), DWORD(name.size()), FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (n == 0 || n >= name.size())
        return "";
    for (DWORD i = 0; i < n; i++)
        name[i] = wchar_t(std::towlower(wint_t(name[i])));
    return utf8(name.data(), int(n));
}

std::string lower(const std::string &name)
{
    std::wstring wide_name = wide(name);
    for (wchar_t &c : wide_name)
        c = wchar_t(std::towlower(wint_t(c)));
    return utf8(wide_name.c_str(), int(wide_name.size()));
}

// Letters and digits from the system's random source, each as likely as
// the next (bytes past the last whole 62 are drawn again); false with errno
// when the source fails.
bool random_letters(char *at, std::size_t count)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned ROOM = 256 / (sizeof letters - 1) * (sizeof letters - 1);
    for (std::size_t i = 0; i < count;) {
        unsigned char bytes[16];
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            errno = EIO;
            return false;
        }
        for (unsigned char byte : bytes)
            if (byte < ROOM && i < count)
                at[i++] = letters[byte % (sizeof letters - 1)];
    }
    return true;
}

}  // namespace

int open_stream(const std::string &path)
{
    return _wopen(wide(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

bool same_file(int fd, int other)
{
    BY_HANDLE_FILE_INFORMATION a, b;
    auto handle = [](int f) { return reinterpret_cast<HANDLE>(_get_osfhandle(f)); };
    return GetFileInformationByHandle(handle(fd), &a) && GetFileInformationByHandle(handle(other), &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Through the handle, so that a full disk is ERROR_DISK_FULL (the C
// library's _write leaves EINVAL for it).
long write_some(int fd, const void *data, std::size_t size)
{
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD done = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !WriteFile(file, data, DWORD(size < (1u << 30) ? size : 1u << 30), &done, nullptr)) {
        errno = file == INVALID_HANDLE_VALUE ? EBADF : errno_of(GetLastError());
        return -1;
    }
    return long(done);
}

bool close_file(int fd)
{
    return _close(fd) == 0;
}

bool sync_file(int fd)
{
    return _commit(fd) == 0;
}

// Through the handle, at an offset of the call's own (OVERLAPPED), so the
// descriptor's position stays where it was.
long write_at(int fd, const void *data, std::size_t size, int64_t at)
{
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED where{};
    where.Offset = DWORD(uint64_t(at));
    where.OffsetHigh = DWORD(uint64_t(at) >> 32);
    DWORD done = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !WriteFile(file, data, DWORD(size < (1u << 30) ? size : 1u << 30), &done, &where)) {
        errno = errno_of(GetLastError());
        return -1;
    }
    return long(done);
}

long read_at(int fd, void *data, std::size_t size, int64_t at)
{
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED where{};
    where.Offset = DWORD(uint64_t(at));
    where.OffsetHigh = DWORD(uint64_t(at) >> 32);
    DWORD done = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !ReadFile(file, data, DWORD(size < (1u << 30) ? size : 1u << 30), &done, &where)) {
        DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF)
            return 0;
        errno = errno_of(error);
        return -1;
    }
    return long(done);
}

int64_t file_size(int fd)
{
    return _filelengthi64(fd);
}

double cpu_share()
{
    DWORD_PTR process = 0, system = 0;
    int cores = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        for (; process; process &= process - 1)
            cores++;
    return cores > 0 ? cores : 1;
}

bool address_space_short(std::size_t bytes)
{
    void *room = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (room == nullptr)
        return true;
    VirtualFree(room, 0, MEM_RELEASE);
    return false;
}

// The C library's descriptors are not what a Windows library runs short of.
std::string descriptors_short(int)
{
    return "";
}

// No library here writes to standard error without a hook: nothing is
// caught, and standard error never moves.
std::FILE *message_stream()
{
    return stderr;
}

CaughtStderr::CaughtStderr() {}
CaughtStderr::~CaughtStderr() {}
void CaughtStderr::give_back() {}
std::string CaughtStderr::said()
{
    return "";
}

// ---- output places -------------------------------------------------------------

// The program follows no links here: the rename through the handle
// (SetFileInformationByHandle, FileRenameInfo) replaces a symbolic link at
// the target's name itself, not the file it names. The folder is named as
// given (a handle on it would not stop a rename of it anyway).
OutputPlace::~OutputPlace() = default;

// `name` in the folder: "Y:" (a drive's current folder) and "Y:\" take it
// as they are, any other folder after a backslash.
std::string OutputPlace::in_folder(const std::string &name) const
{
    char last = folder_path_.empty() ? '\\' : folder_path_.back();
    return folder_path_ + (last == ':' || last == '\\' || last == '/' ? "" : "\\") + name;
}

bool OutputPlace::find(const std::string &path)
{
    // A ':' past the drive names a stream of a file ("a.png:b"), which
    // Explorer does not show; \\?\ and \\.\ before a drive are Windows' own.
    if (!is_device(path)) {
        std::size_t start = verbatim_prefix(path);
        start += has_drive(path.substr(start)) ? 2 : 0;
        if (path.find(':', start) != std::string::npos) {
            errno = EINVAL;
            return false;
        }
    }
    std::size_t slash = path.find_last_of("/\\");
    folder_path_ = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    if (slash == 2 && path[1] == ':')
        folder_path_ = path.substr(0, 3);  // Y:\a.gif is in Y:\, not in drive Y's current folder
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos && path.size() > 2 && path[1] == ':') {
        folder_path_ = path.substr(0, 2);  // Y:a.gif is in drive Y's current folder
        name_ = path.substr(2);
    }
    // Longer than a folder takes (255 UTF-16 units): refused now, not after
    // the run.
    if (kind_ = file_kind(path); kind_ != FileKind::stream && wide(name_).size() > longest_name()) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (kind_ == FileKind::stream) {
        folder_path_.clear();
        name_ = path;
        return true;
    }
    if (kind_ == FileKind::missing) {
        DWORD attributes = GetFileAttributesW(wide(folder_path_).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = attributes == INVALID_FILE_ATTRIBUTES ? errno_of(GetLastError()) : ENOTDIR;
            return false;
        }
    }
    return true;
}

// F12's names: taken by anything there, a link (whose own attributes
// GetFileAttributesW gives) included.
bool OutputPlace::find_new(const std::string &path)
{
    if (!find(path))
        return false;
    if (kind_ != FileKind::missing || GetFileAttributesW(wide(in_folder(name_)).c_str()) != INVALID_FILE_ATTRIBUTES) {
        errno = EEXIST;
        return false;
    }
    return true;
}

std::string OutputPlace::path() const
{
    if (folder_path_.empty())
        return name_;
    std::string real = final_path(in_folder(name_));
    if (!real.empty())
        return real;
    std::string folder = final_path(folder_path_);
    return (folder.empty() ? lower(folder_path_) : folder) + "\\" + lower(name_);
}

std::size_t OutputPlace::longest_name() const
{
    return 255;
}

// Read-only, or open in another program without the delete sharing a
// replace needs (the rename at the end would fail): found before the run
// by opening it as the replace does.
bool OutputPlace::replaceable() const
{
    std::wstring target = wide(in_folder(name_));
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && attributes & FILE_ATTRIBUTE_READONLY) {
        errno = EACCES;
        return false;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    HANDLE file = CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return false;
    }
    CloseHandle(file);
    return true;
}

// The temporary file is opened without FILE_SHARE_DELETE: for as long as
// it is open no one can remove it, which is the lock remove_abandoned()
// respects.
int OutputPlace::create_temp(std::string &temp) const
{
    std::size_t at = temp.find("XXXXXX");
    if (at == std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!random_letters(&temp[at], 6))
            return -1;
        std::string name = in_folder(temp);
        // Read too: an MP4's index is moved to its front at the end, by
        // reading back what was written.
        HANDLE file = CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            errno = errno_of(error);
            return -1;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(file);
            DeleteFileW(wide(name).c_str());
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// A new file takes the folder's permissions: nothing to copy.
void OutputPlace::copy_attributes(int) const {}

// Open without FILE_SHARE_DELETE, the file cannot be renamed or removed.
bool OutputPlace::holds(const std::string &, int) const
{
    return true;
}

// Renamed through the handle that holds it: a name open without delete
// sharing cannot be moved by name, not even by its own writer.
bool OutputPlace::place(const std::string &, int fd, bool replace) const
{
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    std::wstring target = wide(in_folder(name_));
    std::vector<unsigned char> info(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(info.data());
    rename->ReplaceIfExists = replace;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    if (file != INVALID_HANDLE_VALUE && SetFileInformationByHandle(file, FileRenameInfo, rename, DWORD(info.size()))) {
        FlushFileBuffers(file);  // the new name on the disk too
        return true;
    }
    DWORD error = GetLastError();
    // A replace onto a file that another program holds open is refused as
    // "access denied": said as what it is when the file is there to open.
    if (error == ERROR_ACCESS_DENIED && replace && !replaceable())
        return false;
    errno = errno_of(error);
    return false;
}

// Named so that it still opens on a double-click: "locked (unsaved
// 5cINes).png", its extension last.
bool OutputPlace::keep(const std::string &temp, std::string &kept) const
{
    std::size_t dot = name_.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name_ : name_.substr(0, dot);
    std::string extension = stem.size() == name_.size() ? "" : name_.substr(stem.size());
    for (int attempt = 0; attempt < 100; attempt++) {
        kept = stem + " (unsaved XXXXXX)";
        if (!random_letters(&kept[kept.size() - 7], 6))
            break;
        kept += extension;
        if (MoveFileExW(wide(in_folder(temp)).c_str(), wide(in_folder(kept)).c_str(), MOVEFILE_WRITE_THROUGH)) {
            kept = in_folder(kept);
            return true;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    kept = in_folder(temp);
    return false;
}

void OutputPlace::remove(const std::string &temp) const
{
    _wunlink(wide(in_folder(temp)).c_str());
}

std::vector<std::string> OutputPlace::names_starting(const std::string &start) const
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide(in_folder(start) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = utf8(found.cFileName);
        if (name.compare(0, start.size(), start) == 0)  // the search also matches short 8.3 names
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Through a handle opened for deletion, which a writer's open (no delete
// sharing) refuses; the owner must be this user, or the default owner of
// what this user makes (the Administrators group, elevated).
bool OutputPlace::remove_abandoned(const std::string &name, int64_t age_ns) const
{
    HANDLE file = CreateFileW(wide(in_folder(name)).c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    FILETIME now_ft;
    GetSystemTimeAsFileTime(&now_ft);
    auto ticks = [](const FILETIME &t) { return int64_t((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime); };
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;
    bool removed = false;
    if (GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
        (ticks(now_ft) - ticks(info.ftLastWriteTime)) * 100 >= age_ns &&
        GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &security) == ERROR_SUCCESS &&
        is_own(owner)) {
        FILE_DISPOSITION_INFO remove{TRUE};
        removed = SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
    }
    if (security)
        LocalFree(security);
    CloseHandle(file);
    return removed;
}

bool open_standard_streams(bool closed[3])
{
    FILE *streams[3] = {stdin, stdout, stderr};
    for (int fd = 0; fd < 3; fd++) {
        closed[fd] = _get_osfhandle(fd) < 0;
        // Without a descriptor at all (-2: no console, no handles) the C
        // library reopens nothing; the stream stays closed.
        if (closed[fd] && _fileno(streams[fd]) >= 0 && std::freopen("NUL", fd == 0 ? "r" : "w", streams[fd]) == nullptr)
            return false;
    }
    // File names in messages are UTF-8; the console gets its own code page
    // back at the end (cmd keeps it for the programs after this one).
    UINT code_page = GetConsoleOutputCP();
    if (code_page != 0 && code_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        console_code_page = code_page;
        std::atexit(restore_console);
    }
    return true;
}

const char *module_suffix()
{
    return ".dll";
}

const char *help_ending()
{
    return ".\n"
           "Ctrl-Break and closing the console end a run as Ctrl-C does, every output\n"
           "finished.\n"
           "\n"
           "See README.txt beside the program for more.\n";
}

bool show_message(const std::string &text)
{
    MessageBoxW(nullptr, wide(text).c_str(), L"glorivant", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return true;
}

std::string pictures_folder()
{
    wchar_t *path = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &path) == S_OK)
        folder = utf8(path, -1);
    CoTaskMemFree(path);
    return folder;
}

// Windows has one desktop of its own, but a session may have nothing to
// show it on (Wine without an X server). There the first window is refused,
// mostly without an error code of its own, and SDL's report of the refusal
// carries whatever GetLastError last held: a hidden window, made and
// destroyed at once, finds it first and says it in plain words.
std::string desktop_missing(std::string &driver)
{
    driver.clear();
    SetLastError(ERROR_SUCCESS);
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe != nullptr) {
        DestroyWindow(probe);
        return "";
    }
    DWORD code = GetLastError();
    std::string why = "Windows opens no window in this session";
    wchar_t *text = nullptr;
    if (code != ERROR_SUCCESS &&
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr) != 0) {
        std::string words = utf8(text);
        while (!words.empty() && std::strchr("\r\n. ", words.back()))
            words.pop_back();
        if (!words.empty())
            why += ": " + words;
    }
    LocalFree(text);
    return why;
}

// The window's surface: see platform.h.
bool may_have_gpu()
{
    return false;
}

std::string program_folder()
{
    wchar_t path[32768];
    DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    if (n == 0 || n >= std::size(path))
        return "";
    std::string self = utf8(path, int(n));
    std::size_t slash = self.find_last_of("/\\");
    return slash == std::string::npos ? "" : self.substr(0, slash);
}

// The module comes from the program's own folder, as a Windows program's
// DLLs do; that folder's ACL (Program Files, or the user's own) is what
// keeps others from putting one there.
std::string trusted_file(const std::string &path, std::string &)
{
    return path;
}

// The DLLs the module needs in turn are Windows' own: taken from System32
// only, never from the module's folder or the working one.
void *load_module(const std::string &path, std::string &error)
{
    HMODULE module = LoadLibraryExW(wide(path).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr)
        error = path + " cannot be loaded (Windows error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void *>(module);
}

void *module_symbol(void *module, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
}

// The executable is linked with a stack that big (CMakeLists.txt); the
// threads libraries start have their own.
int run_with_stack(std::size_t, int (*body)(void *), void *argument)
{
    return body(argument);
}

}  // namespace platform
