// Windows entry: a GUI-subsystem program that never opens a window.
#include "Starter.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    try {
        return starter::run();
    } catch (...) {
        return 0;
    }
}
