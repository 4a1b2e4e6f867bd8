// The message search: every message the engine holds tested against the search form's
// criteria, newest first, on a worker thread while a progress dialog (shown only when the
// search lasts longer than a second) offers Stop. Everything is read from the local store;
// nothing is downloaded.
#ifndef APP_MESSAGES_MSG_SEARCH_H
#define APP_MESSAGES_MSG_SEARCH_H

#include <QBasicTimer>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class QEventLoop;
class QLabel;
class QProgressBar;
class vaulder_object_info;

namespace vaulder_app {

class ObjectsPort;

struct MsgSearchCriteria {
  bool sender_set = false;
  std::string sender;
  bool recipient_set = false;
  std::string recipient;
  bool date_set = false;
  bool from_set = false;
  int64_t from = 0;  // 00:00 local time of the first day
  bool to_set = false;
  int64_t to = 0;  // 00:00 local time of the last day
  bool text_set = false;
  bool search_subject = false;
  bool search_body = false;
  std::string text;
  std::string user;  // the user the search runs for
  bool include_sent = false;
  bool include_received = false;
  bool include_marked_for_delete = false;
  bool case_sensitive = false;
};

// The find text's terms: '*' and '?' count as blanks; words separated by blanks, commas and
// semicolons, a quoted stretch one term.
std::vector<std::string> MsgSearchTerms(const std::string& text);

// The parts of a message's information the criteria need.
uint32_t MsgSearchParts(const MsgSearchCriteria& criteria);

// Whether the message (its information read with MsgSearchParts) passes every test. Lower case
// is the clients' own table, never the locale's; `terms` are MsgSearchTerms of the text.
bool MatchesMsgSearch(const MsgSearchCriteria& criteria, const std::vector<std::string>& terms,
                      vaulder_object_info& info);

// The progress dialog and its worker. Progress reaches the dialog coalesced: at most one
// update waits in the GUI thread's queue, however fast the worker walks.
class CMsgSearchDialog final : public vaulder_gui::VaulderDialog,
                               public vaulder_gui::RegisteredDialog {
 public:
  // `objects` and `criteria` are not owned and outlive the dialog.
  CMsgSearchDialog(ObjectsPort& objects, const MsgSearchCriteria& criteria, QWidget* parent);
  ~CMsgSearchDialog() override;

  // Starts the worker and runs modally: Accepted when the search ran to its end, Rejected when
  // stopped (or killed by the registry, before or while it ran).
  int RunModal();
  // Stop, Escape and the registry's kill: the worker stops between two messages.
  void reject() override;
  void Kill() override;
  // The worker leaves its walk before the next message; the dialog then ends as stopped.
  void RequestStop() { stop_ = true; }
  void done(int result) override;

  // Read after RunModal.
  const std::vector<uint64_t>& Results() const { return results_; }
  uint64_t Skipped() const { return skipped_; }
  QLabel* ProgressText() const { return progress_text_; }
  QLabel* MatchText() const { return match_text_; }
  QProgressBar* Bar() const { return bar_; }
  bool Shown() const { return shown_; }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void Work();
  void PostProgress();
  void OnProgress();
  void OnEnd();
  void JoinWorker();

  ObjectsPort& objects_;
  const MsgSearchCriteria& criteria_;
  std::vector<uint64_t> results_;  // written by the worker only, read after it ended
  uint64_t skipped_ = 0;
  bool shown_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> progress_pending_{false};
  std::atomic<int64_t> walked_{0};
  std::atomic<int64_t> total_{0};
  std::atomic<int64_t> matches_{0};
  std::thread worker_;
  QBasicTimer show_timer_;
  QEventLoop* loop_ = nullptr;
  QLabel* progress_text_;
  QLabel* match_text_;
  QProgressBar* bar_;
};

// Runs the search dialog: the matching ids (also after a stop) into `ids`, the messages left
// unsearched into `skipped`; true when the search ran to its end.
bool RunMsgSearchDialog(const MsgSearchCriteria& criteria, ObjectsPort& objects, uint64_t& skipped,
                        QWidget* parent, std::vector<uint64_t>& ids);

// "%d match%s." with "es" unless one.
std::string MsgSearchMatchText(int64_t matches);

}  // namespace vaulder_app

#endif  // APP_MESSAGES_MSG_SEARCH_H
