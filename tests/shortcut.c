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

static int show(const wchar_t *lnk)
{
    IShellLinkW *link = NULL;
    IPersistFile *file = NULL;
    if (FAILED(CoCreateInstance(&CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void **)&link)) ||
        FAILED(IShellLinkW_QueryInterface(link, &IID_IPersistFile, (void **)&file)) ||
        FAILED(IPersistFile_Load(file, lnk, STGM_READ))) {
        fprintf(stderr, "shortcut: cannot read the shortcut\n");
        return 1;
    }
    wchar_t target[MAX_PATH], folder[MAX_PATH], expanded[MAX_PATH], icon[MAX_PATH];
    int index = 0;
    if (FAILED(IShellLinkW_GetPath(link, target, MAX_PATH, NULL, SLGP_RAWPATH)) ||
        FAILED(IShellLinkW_GetWorkingDirectory(link, folder, MAX_PATH)) ||
        FAILED(IShellLinkW_GetIconLocation(link, icon, MAX_PATH, &index)) ||
        !ExpandEnvironmentStringsW(folder, expanded, MAX_PATH)) {
        fprintf(stderr, "shortcut: the shortcut names nothing\n");
        return 1;
    }
    printf("%ls\n%ls\n%ls\n", target, expanded, icon);
    return 0;
}

static int start(const wchar_t *lnk)
{
    SHELLEXECUTEINFOW run = {sizeof run};
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    run.lpFile = lnk;
    run.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&run) || run.hProcess == NULL) {
        fprintf(stderr, "shortcut: the shell started nothing: error %lu\n", GetLastError());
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
