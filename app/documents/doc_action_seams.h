// The central interface's action queue, the frame's busy state and the session's file access
// as the documents area's operations (downloads, read marks, flags, receipts, responses) reach
// them. The shell implements them over its central interface; tests stand in recording
// doubles. GUI thread.
#ifndef APP_DOCUMENTS_DOC_ACTION_SEAMS_H
#define APP_DOCUMENTS_DOC_ACTION_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vaulder_app {

struct Action;

class DocumentActions {
 public:
  virtual ~DocumentActions() = default;
  virtual int32_t NewActionGroupId() = 0;
  // Queues at the tail or the head; false when the queue refused it (a duplicate).
  virtual bool EnqueueAction(std::unique_ptr<Action> action, bool at_tail) = 0;
  // Drops the queued actions of a group.
  virtual void RemoveGroup(int32_t group_id) = 0;
  virtual void PostPumpActions() = 0;
  // The main frame runs a command (its busy flag).
  virtual bool IsFrameBusy() = 0;
};

// The session folders' file tests and the secure-delete manager, as the document responses
// reach them.
class DocumentFileAccess {
 public:
  enum Mode : int32_t { kRead = 1, kWrite = 2, kExclusive = 3 };
  virtual ~DocumentFileAccess() = default;
  // One try: the file is not held by another program in a way that mode conflicts with.
  virtual bool CanOpenFile(Mode mode, const std::string& path) = 0;
  // Secure deletion, with the confirmation list when `ask`.
  virtual void SecureDeleteFiles(const std::vector<std::string>& files, bool ask) = 0;
};

// The message area's receipt sender and what the receipts are checked against.
class DocumentReceipts {
 public:
  virtual ~DocumentReceipts() = default;
  // Sends one receipt per recipient (subjects and bodies in step) in `group_id`; false when
  // nothing was sent (the message area has told the user why).
  virtual bool SendReceipt(const std::vector<std::string>& recipients,
                           const std::vector<std::string>& subjects,
                           const std::vector<std::string>& bodies, int32_t key_signing,
                           int32_t group_id) = 0;
  // The office's key-expiry limit in months (-1: none).
  virtual int32_t GetKeyExpiryMonths() = 0;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_ACTION_SEAMS_H
