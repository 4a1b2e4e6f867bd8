// The stand-in of an area whose own issue has not landed: it starts, enables no command,
// counts nothing, stores nothing and runs no job.
#ifndef APP_SHELL_CENTRAL_EMPTY_AREAS_H
#define APP_SHELL_CENTRAL_EMPTY_AREAS_H

#include "app/shell/central/central_seams.h"

namespace vaulder_app {

// Serves where an area needs nothing beyond the common CentralArea calls. It holds no state, so
// its calls may come in any order.
class EmptyArea final : public CentralArea {
 public:
  // True reports a successful start; the session record is not read.
  bool Start(SessionInfo&) override { return true; }
  void Stop() override {}
  void SetFilter(uint32_t, bool) override {}
  void UpdateStatusText() override {}
  bool IsCommandEnabled(int32_t) override { return false; }
};

class EmptyDocumentArea final : public DocumentArea {
 public:
  bool Start(SessionInfo&) override { return true; }
  void Stop() override {}
  void SetFilter(uint32_t, bool) override {}
  void UpdateStatusText() override {}
  bool IsCommandEnabled(int32_t) override { return false; }
  // False with the action untouched: no change was merged.
  bool ApplyPrivateDataChanges(Action&) override { return false; }
  void RemoveInUseTempFiles(std::vector<std::string>&) override {}
  // False means the file was not closed, so the caller is not told to try it again.
  bool CanOpenFile(const std::string&, bool, const std::string&) override { return false; }
  void MoveFolderToFolder(const std::vector<std::string>&,
                          const std::vector<std::string>&) override {}
  void RunJob(int32_t, Action&) override {}
};

class EmptyMessageArea final : public MessageArea {
 public:
  bool Start(SessionInfo&) override { return true; }
  void Stop() override {}
  void SetFilter(uint32_t, bool) override {}
  void UpdateStatusText() override {}
  bool IsCommandEnabled(int32_t) override { return false; }
  bool ApplyPrivateDataChanges(Action&) override { return false; }
  // The job ends here: the action is neither read nor changed.
  void RunJob(int32_t, Action&) override {}
};

// Five empty areas.
CentralAreas MakeEmptyAreas();

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_EMPTY_AREAS_H
