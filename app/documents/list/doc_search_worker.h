// The document search: `DocSearchMatcher` tests one document's summary against the criteria
// (no threads, no widgets); `DocSearchWorker` walks every stored document on its own thread,
// from the newest id to the oldest, and `CDocSearchDialog` shows its progress, hidden until a
// second has passed so that short searches show nothing. `RunDocSearchDialog` is the search
// command's entry point.
#ifndef APP_DOCUMENTS_LIST_DOC_SEARCH_WORKER_H
#define APP_DOCUMENTS_LIST_DOC_SEARCH_WORKER_H

#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/documents/list/doc_search_criteria.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class vaulder_object_info;

namespace vaulder_app {

class EnginePort;

// What the search reads from the engine client. Safe to call from the worker thread.
class DocSearchSource {
 public:
  virtual ~DocSearchSource() = default;
  [[nodiscard]] virtual bool fetch_document_ids(std::vector<uint64_t>& out) = 0;
  [[nodiscard]] virtual bool get_object_info(uint64_t object_id, uint32_t mask,
                                             vaulder_object_info& out) = 0;
  // Rebuilds the version's plain content and reports, per term, whether it occurs in it.
  // False when the rebuild failed; `content_missing` then tells whether the content is not
  // held locally. `progress` gets thousandths.
  [[nodiscard]] virtual bool find_in_content(uint64_t object_id, uint32_t version_id,
                                             const std::vector<std::string>& terms,
                                             bool case_sensitive, const volatile uint8_t* cancel,
                                             const std::function<void(int32_t)>& progress,
                                             std::vector<bool>& found, bool& content_missing) = 0;
};

// Over the engine port.
class EnginePortDocSearchSource final : public DocSearchSource {
 public:
  explicit EnginePortDocSearchSource(EnginePort& port) : port_(port) {}
  bool fetch_document_ids(std::vector<uint64_t>& out) override;
  bool get_object_info(uint64_t object_id, uint32_t mask, vaulder_object_info& out) override;
  bool find_in_content(uint64_t object_id, uint32_t version_id,
                       const std::vector<std::string>& terms, bool case_sensitive,
                       const volatile uint8_t* cancel, const std::function<void(int32_t)>& progress,
                       std::vector<bool>& found, bool& content_missing) override;

 private:
  EnginePort& port_;
};

class DocSearchMatcher {
 public:
  enum class Result { kMatch, kNoMatch, kContentMissing };

  DocSearchMatcher(const DocSearchCriteria& criteria, std::string current_user);
  // The summary parts the criteria need.
  uint32_t InfoMask() const { return mask_; }
  // The find text's terms ('*' and '?' taken as blanks).
  const std::vector<std::string>& Terms() const { return terms_; }
  // Tests one document whose summary holds InfoMask(); the content test reads `source`.
  Result Test(vaulder_object_info& info, DocSearchSource& source, const volatile uint8_t* cancel,
              const std::function<void(int32_t)>& progress) const;

 private:
  bool UserTest(vaulder_object_info& info) const;
  bool Contains(const std::string& haystack, const std::string& needle) const;

  DocSearchCriteria criteria_;
  std::string user_;     // the current user, lower case
  std::string pattern_;  // the criteria's user, lower case
  std::vector<std::string> terms_;
  uint32_t mask_ = 0;
};

// The walk on its own thread. Progress reaches `receiver` as at most one pending event of
// each kind: a newer figure replaces one the GUI thread has not handled yet.
class DocSearchWorker final : public QThread {
 public:
  static constexpr int kProgressEvent = 1025 + 1000;  // QEvent::User + 1025
  static constexpr int kMatchesEvent = 1026 + 1000;

  DocSearchWorker(DocSearchSource& source, const DocSearchCriteria& criteria,
                  std::string current_user, QObject* receiver);
  ~DocSearchWorker() override;

  void Stop();
  bool StopRequested() const { return stop_.load() != 0; }

  // Read after the thread has ended.
  const std::vector<uint64_t>& Results() const { return results_; }
  int64_t SkippedByStop() const { return skipped_by_stop_; }
  int64_t SkippedForContent() const { return skipped_for_content_; }
  bool Finished() const { return finished_.load(); }

  // The latest figures (any thread); taking one lets the next post go out.
  struct Progress {
    int64_t index = 0;
    int64_t total = 0;
    int64_t matches = 0;
    int32_t content = 0;  // thousandths of the current content rebuild
    bool done = false;
  };
  Progress TakeProgress();
  Progress TakeMatches();

  // Test hook: runs before each document, on the worker thread, with its position.
  std::function<void(int64_t index)> before_document;

 protected:
  void run() override;

 private:
  void Post(std::atomic<bool>& pending, int type);

  DocSearchSource& source_;
  DocSearchMatcher matcher_;
  QObject* receiver_;
  std::atomic<uint8_t> stop_{0};
  volatile uint8_t cancel_ = 0;  // the engine's view of the stop flag
  std::vector<uint64_t> results_;
  int64_t skipped_by_stop_ = 0;
  int64_t skipped_for_content_ = 0;
  std::atomic<bool> finished_{false};
  std::mutex lock_;
  Progress progress_;
  std::atomic<bool> progress_pending_{false};
  std::atomic<bool> matches_pending_{false};
};

// "Vaulder - Searching Documents": hidden until `timer` (1000 ms unless a test gives its own)
// fires; Stop, Escape or closing waits for the worker and ends with Cancel. A popup of the
// registry while it exists: the end of the session (a disconnect, a lost connection) closes it
// as Stop does, and while it is open the lockout check and other copies' hand-overs wait.
class CDocSearchDialog final : public vaulder_gui::VaulderDialog,
                               public vaulder_gui::RegisteredDialog {
 public:
  static constexpr int kShowDelayMs = 1000;

  CDocSearchDialog(DocSearchSource& source, const DocSearchCriteria& criteria,
                   std::string current_user, QWidget* parent = nullptr, QTimer* timer = nullptr);
  ~CDocSearchDialog() override;

  // The modal run (QDialog::exec does not end for a dialog that was never shown): Accepted
  // when the search ran to its end, Rejected when stopped or closed by the registry. The worker
  // and the timer start once the run's loop turns, so a test may reach the worker first.
  int Run();
  DocSearchWorker& Worker() { return *worker_; }
  bool WasShown() const { return shown_; }
  QLabel* DocumentText() const { return document_text_; }
  QLabel* MatchText() const { return match_text_; }
  QProgressBar* DocumentBar() const { return document_bar_; }
  QProgressBar* ContentBar() const { return content_bar_; }
  QPushButton* StopButton() const { return stop_button_; }

  void setVisible(bool visible) override;
  void reject() override;
  void done(int result) override;
  // The registry's close: Stop, with the killed mark set.
  void Kill() override;

 protected:
  bool event(QEvent* event) override;

 private:
  void OnTimer();

  std::unique_ptr<DocSearchWorker> worker_;
  QTimer* timer_;
  bool may_show_ = false;
  bool shown_ = false;
  bool ended_ = false;
  QLabel* document_text_;
  QLabel* match_text_;
  QProgressBar* document_bar_;
  QProgressBar* content_bar_;
  QPushButton* stop_button_;
};

struct DocSearchOutcome {
  std::vector<uint64_t> ids;
  int64_t skipped_for_content = 0;
  int64_t skipped_by_stop = 0;
  bool completed = false;  // false when stopped
};

// Runs the dialog modally and returns what the search found (also after a stop).
DocSearchOutcome RunDocSearchDialog(const DocSearchCriteria& criteria,
                                    const std::string& current_user, QWidget* parent,
                                    DocSearchSource& source);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_LIST_DOC_SEARCH_WORKER_H
