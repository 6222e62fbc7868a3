/*
 * Passes a null-terminated string on as it is, adding no newline, through a call chosen at compile
 * time.
 */
#include "DebugOutput.h"

#if defined(_WIN32)
#include <windows.h>

void writeDebugOutput (const char* text) noexcept
{
    OutputDebugStringA (text);
}
#else
#include <cstdio>

void writeDebugOutput (const char* text) noexcept
{
    std::fputs (text, stderr);
}
#endif
