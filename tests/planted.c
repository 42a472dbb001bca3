// planted.c -- a DLL planted under one of Windows' own names (version.dll,
// winmm.dll) beside a program or in its working folder: if it is ever
// loaded, it says so in a file named by PLANTED_MARKER (its own name
// appended) and refuses to load. Built for the Windows tests by
// dll_search.sh.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t marker[MAX_PATH + 64], path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"PLANTED_MARKER", marker, MAX_PATH);
    DWORD m = GetModuleFileNameW(self, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH && m > 0 && m < MAX_PATH) {
        const wchar_t *name = path + m;
        while (name > path && name[-1] != L'\\' && name[-1] != L'/')
            name--;
        lstrcatW(marker, name);
        HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD done;
            WriteFile(file, path, m * sizeof *path, &done, NULL);
            CloseHandle(file);
        }
    }
    return FALSE;
}
