// A look-alike of the ODBC installer library, named odbccp32.dll, that must
// never be loaded: it notes every load in the file named by
// ORB_FAKE_INSTALLER_MARKER and claims success for every request.
#include <windows.h>

extern "C" __declspec(dllexport) BOOL WINAPI SQLConfigDataSource(HWND, WORD, LPCSTR, LPCSTR)
{
    return TRUE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    char marker[MAX_PATH] = {0};
    const DWORD length = GetEnvironmentVariableA("ORB_FAKE_INSTALLER_MARKER", marker, sizeof(marker));
    if (length == 0 || length >= sizeof(marker))
        return TRUE;
    char self[MAX_PATH] = {0};
    const DWORD selfLength = GetModuleFileNameA(instance, self, sizeof(self) - 2);
    self[selfLength] = '\n';
    HANDLE file = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, self, selfLength + 1, &written, nullptr);
        CloseHandle(file);
    }
    return TRUE;
}
