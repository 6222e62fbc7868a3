#pragma once

/** Writes text to the platform's debug output stream: OutputDebugStringA on Windows, standard
    error elsewhere. The text goes out in one call, so that lines written from different threads
    do not interleave.
*/
void writeDebugOutput (const char* text) noexcept;
