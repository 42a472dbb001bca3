// shortcut.c -- what a Start-menu entry (.lnk) opens, asked of the shell as
// Explorer asks it. Built for the Windows tests by wine_installer.sh.
//   shortcut.exe show LNK    prints the program it starts, its working
//                            folder (environment strings expanded) and its
//                            icon's file, one a line
//   shortcut.exe start LNK   starts it through the shell (ShellExecuteEx)
//                            and returns the program's exit status (125
//                            when it cannot be started)
#define COBJMACROS
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <tlhelp32.h>

static wchar_t target[MAX_PATH], folder[MAX_PATH], expanded[MAX_PATH], icon[MAX_PATH];

static int read_link(const wchar_t *lnk)
{
    IShellLinkW *link = NULL;
    IPersistFile *file = NULL;
    if (FAILED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void **)&link)) ||
        FAILED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void **)&file)) ||
        FAILED(IPersistFile_Load(file, lnk, STGM_READ))) {
        fprintf(stderr, "shortcut: cannot read the shortcut\n");
        return 1;
    }
    int index = 0;
    if (FAILED(IShellLinkW_GetPath(link, target, MAX_PATH, NULL, SLGP_RAWPATH)) ||
        FAILED(IShellLinkW_GetWorkingDirectory(link, folder, MAX_PATH)) ||
        FAILED(IShellLinkW_GetIconLocation(link, icon, MAX_PATH, &index)) ||
        !ExpandEnvironmentStringsW(folder, expanded, MAX_PATH)) {
        fprintf(stderr, "shortcut: the shortcut names nothing\n");
        return 1;
    }
    return 0;
}

static int show(const wchar_t *lnk)
{
    if (read_link(lnk))
        return 1;
    printf("%ls\n%ls\n%ls\n", target, expanded, icon);
    return 0;
}

// The running process whose program is `path`, not one of `before`; null
// when there is none.
static HANDLE find_process(const wchar_t *path, DWORD *before, int count)
{
    HANDLE found = NULL;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {sizeof entry};
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        int old = 0;
        for (int i = 0; i < count; i++)
            old = old || before[i] == entry.th32ProcessID;
        HANDLE process = old ? NULL
                             : OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        wchar_t image[MAX_PATH];
        DWORD size = MAX_PATH;
        if (process && QueryFullProcessImageNameW(process, 0, image, &size) && _wcsicmp(image, path) == 0)
            found = process;
        else if (process)
            CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

static int list_processes(DWORD *ids, int room)
{
    int count = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {sizeof entry};
    for (BOOL more = Process32FirstW(snapshot, &entry); more && count < room; more = Process32NextW(snapshot, &entry))
        ids[count++] = entry.th32ProcessID;
    CloseHandle(snapshot);
    return count;
}

static int start(const wchar_t *lnk)
{
    if (read_link(lnk))
        return 125;
    static DWORD before[4096];
    int count = list_processes(before, 4096);
    SHELLEXECUTEINFOW run = {sizeof run};
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    run.lpFile = lnk;
    run.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&run)) {
        fprintf(stderr, "shortcut: the shell started nothing: error %lu\n", GetLastError());
        return 125;
    }
    // The shell need not hand back the process of a shortcut's program
    // (Wine's does not): then it is found by its program's name.
    for (int tries = 0; run.hProcess == NULL && tries < 600; tries++) {
        run.hProcess = find_process(target, before, count);
        if (run.hProcess == NULL)
            Sleep(100);
    }
    if (run.hProcess == NULL) {
        fprintf(stderr, "shortcut: %ls did not start\n", target);
        return 125;
    }
    WaitForSingleObject(run.hProcess, INFINITE);
    DWORD status = 125;
    GetExitCodeProcess(run.hProcess, &status);
    return (int)status;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: shortcut.exe show|start LNK\n");
        return 2;
    }
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    int status = wcscmp(argv[1], L"show") == 0 ? show(argv[2]) : start(argv[2]);
    CoUninitialize();
    return status;
}
