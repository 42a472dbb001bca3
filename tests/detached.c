// detached.c -- detached.exe PROGRAM ARGS...: starts PROGRAM as the desktop
// starts a windowed program, with no console and no standard handles, and
// returns its exit status (125 when it cannot be started). Built for the
// Windows test by wine_run.sh.
#include <stdio.h>
#include <windows.h>

int wmain(void)
{
    // The command line after this program's own name, quoted or not.
    wchar_t *line = GetCommandLineW();
    if (*line == L'"') {
        for (line++; *line && *line != L'"'; line++) {
        }
        if (*line)
            line++;
    } else {
        while (*line && *line != L' ')
            line++;
    }
    while (*line == L' ')
        line++;
    STARTUPINFOW start = {sizeof start};
    PROCESS_INFORMATION process;
    if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, DETACHED_PROCESS, NULL, NULL, &start, &process)) {
        fprintf(stderr, "detached: cannot start it: error %lu\n", GetLastError());
        return 125;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    return (int)status;
}
