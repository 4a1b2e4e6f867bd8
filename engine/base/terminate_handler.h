// The process's terminate handler: an exception that nothing catches (or any other call of
// std::terminate) ends the process through the fatal stop instead of abort(), so the engine
// library is wiped (QN_Zeroize) and the user is told before the process goes, and no core
// dump of a process with keys in memory is asked for.
#ifndef ENGINE_BASE_TERMINATE_HANDLER_H
#define ENGINE_BASE_TERMINATE_HANDLER_H

#include <exception>
#include <string>

namespace vaulder {

// Installs the handler. The client calls it first thing at start-up, before any other thread
// exists; a test may install it too. Installing it again changes nothing.
void InstallTerminateHandler();

// The handler itself: the fatal stop with "TerminateHandler" as the function and a text that
// names the uncaught exception. Never returns.
[[noreturn]] void TerminateHandler();

// The text for `exception`: "uncaught exception: <what()>" for a std::exception,
// "uncaught exception" for anything else, "terminate called" when there is none.
std::string UncaughtExceptionText(const std::exception_ptr& exception);

}  // namespace vaulder

#endif  // ENGINE_BASE_TERMINATE_HANDLER_H
