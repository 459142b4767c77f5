// Tells every top-level window that the system's devices changed, as Windows
// does when a USB serial adapter is plugged in (WM_DEVICECHANGE with
// DBT_DEVNODES_CHANGED). Wine sends no such message for a port that is mapped
// to a path when something appears there; the tests send it instead. Prints
// how many windows took it. Never shipped.
// windows.h first: dbt.h uses what it defines.
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on
#include <cstdio>

namespace {

BOOL CALLBACK tell(HWND window, LPARAM told)
{
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, SMTO_ABORTIFHUNG,
                            2000, &result) != 0)
        ++*reinterpret_cast<int *>(told);
    return TRUE;
}

} // namespace

int main()
{
    int told = 0;
    EnumWindows(tell, reinterpret_cast<LPARAM>(&told));
    std::printf("WM_DEVICECHANGE taken by %d windows\n", told);
    return told > 0 ? 0 : 1;
}
