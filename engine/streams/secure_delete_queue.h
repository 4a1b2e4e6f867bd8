// Where the file sinks send a file they replace or abandon.
//
// The shell's secure-delete manager implements it: it moves the file to its name with ".wipe"
// appended and overwrites and deletes it on its own worker thread. Sinks call it from the
// thread that drives their chain.
#ifndef ENGINE_STREAMS_SECURE_DELETE_QUEUE_H
#define ENGINE_STREAMS_SECURE_DELETE_QUEUE_H

#include <string>

namespace vaulder {

class SecureDeleteQueue {
 public:
  virtual void EnqueueFile(const std::string& path) = 0;

 protected:
  ~SecureDeleteQueue() = default;
};

}  // namespace vaulder

#endif  // ENGINE_STREAMS_SECURE_DELETE_QUEUE_H
