// The one failure of every read of the serialization format.
#ifndef ENGINE_SERIALIZATION_SERIALIZATION_EXCEPTION_H
#define ENGINE_SERIALIZATION_SERIALIZATION_EXCEPTION_H

#include <exception>

// Carries no text: the reason has been written to the log before the throw. Thrown by value,
// caught by reference at the boundary that started the read.
class vaulder_serialization_exception : public std::exception {
 public:
  const char* what() const noexcept override { return "vaulder_serialization_exception"; }
};

// Writes `text` as one log line, then throws vaulder_serialization_exception.
namespace vaulder {
[[noreturn]] void throw_serialization_failure(const char* text);
}  // namespace vaulder

#endif  // ENGINE_SERIALIZATION_SERIALIZATION_EXCEPTION_H
