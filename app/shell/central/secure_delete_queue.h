// What the session's folders need of the secure-delete manager: taking a file out of its place
// at once, to be wiped later.
#ifndef APP_SHELL_CENTRAL_SECURE_DELETE_QUEUE_H
#define APP_SHELL_CENTRAL_SECURE_DELETE_QUEUE_H

#include <string>

namespace vaulder_app {

class SecureDeleteQueue {
 public:
  virtual ~SecureDeleteQueue() = default;
  // Moves the file into the wipe folder under a random name and queues it. False (errno set,
  // logged) when the file could not be moved; it then stays where it is.
  [[nodiscard]] virtual bool EnqueueFile(const std::string& path) = 0;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_SECURE_DELETE_QUEUE_H
