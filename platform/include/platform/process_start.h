// Starting a helper program (a URL handler, a sound player) detached from the caller.
#ifndef PLATFORM_PROCESS_START_H
#define PLATFORM_PROCESS_START_H

#include <string>
#include <vector>

namespace platform {

enum class ProgramLookup {
  kFound,
  kMissing,  // no such program
  kRefused,  // found, but this process may not run it
};

// The program as the shell would find it: a name with a slash as given, else the first
// runnable file of that name on PATH (a file there that may not be run is remembered as a
// refusal, as the shell reports it). `found` gets the path when there is one.
ProgramLookup FindProgram(const std::string& program, std::string* found = nullptr);

// Runs `program args...` detached: a short-lived shell starts it in the background and exits
// at once, so the program is re-parented to init and reaped there; only the shell is waited
// for. Each argument reaches the program as it is, never through a shell's parsing. Standard
// output and error go to /dev/null; standard input is `stdin_fd` when it is 0 or more (the
// caller keeps and closes its descriptor), else /dev/null. True when the shell started the
// program.
bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   int stdin_fd = -1);

}  // namespace platform

#endif  // PLATFORM_PROCESS_START_H
