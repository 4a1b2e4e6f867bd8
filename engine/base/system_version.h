// Start-up checks of the running system, and the version texts that the problem report quotes.
#ifndef ENGINE_BASE_SYSTEM_VERSION_H
#define ENGINE_BASE_SYSTEM_VERSION_H

#include <string>

namespace vaulder {

// Whether the processor has the instruction set the engine's fast paths assume. On x86-64 the
// MMX/SSE2 baseline is architectural, so this is always true there (and on every other
// architecture, whose fast paths choose themselves at run time); a 32-bit x86 build asks CPUID.
bool IsMMXAvailable();

// "<kernel name> <release> (<version>) <machine>", e.g. "Linux 6.1.0-18-amd64 (#1 SMP ...)
// x86_64"; empty when the system will not say.
std::string GetSystemVersionText();

// "glibc version 2.36" and "libstdc++ version 12": the runtime libraries the client runs on;
// empty when unknown.
std::string GetCLibraryVersionText();
std::string GetCxxLibraryVersionText();

// True when the system offers what the client needs (the getrandom system call, Linux 3.17).
// Otherwise false with the text to show the user (caption "Vaulder Error") in *message; the
// caller then ends the process with -1.
bool CheckPlatformRequirements(std::string* message);

}  // namespace vaulder

#endif  // ENGINE_BASE_SYSTEM_VERSION_H
