/*
 * Searches the documents on a background thread while a dialog on the GUI thread shows the
 * progress. The worker fetches the ids, loads for each document the parts the matcher asked for,
 * and keeps the ids that pass. Its figures live in one record guarded by a mutex; posted events
 * just tell the dialog to come and read them. The dialog ends by itself when the worker is done,
 * or stops the worker and waits for it. The result list is read once the thread has ended.
 */
#include "app/documents/list/doc_search_worker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>

#include "app/core/engine_port.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "engine/base/fatal_error.h"
#include "engine/base/lower_case.h"
#include "engine/records/object_info.h"
#include "engine/records/object_version_info.h"
#include "engine/records/share_list.h"
#include "engine/streams/search_output_stream.h"
#include "gui_components/utilities/text_utilities.h"
#include "platform/message_target.h"

namespace vaulder_app {

namespace {

using Info = vaulder_object_info;

// UserTest compares these for equality, not as bit masks: a member with manager rights does not
// count as a reader or an author.
constexpr uint32_t kReaderRights = 1;
constexpr uint32_t kAuthorRights = 0x1F3;
constexpr uint32_t kManagerRights = 0xFFF;

// Gives the object as its concrete type. A null pointer and an object of another type both end in
// VAULDER_FATAL. The reference is valid as long as the owner keeps the object.
template <class T>
const T& Part(const std::unique_ptr<vaulder_serialized_object>& object, const char* function) {
  const auto* typed = dynamic_cast<const T*>(object.get());
  if (typed == nullptr) VAULDER_FATAL(function);
  return *typed;
}

// The local calendar day of `time`, at 00:00.
int64_t LocalDay(int64_t time) {
  const auto t = static_cast<std::time_t>(time);
  std::tm parts{};
  localtime_r(&t, &parts);
  parts.tm_hour = 0;
  parts.tm_min = 0;
  parts.tm_sec = 0;
  // Lets mktime work out daylight saving for midnight itself. In New York, noon of 2026-03-08 is
  // summer time but that day's midnight is not; keeping the flag of noon would land an hour off,
  // while -1 gives 1772946000.
  parts.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&parts));
}

// A progress callback of the engine's: thousandths to the caller's function.
struct ContentProgress final : platform::MessageTarget {
  // Borrowed from the caller of find_in_content and used just during the rebuild.
  const std::function<void(int32_t)>* progress = nullptr;
  bool Post(uint32_t, uintptr_t wparam, intptr_t lparam) override {
    // The parameter travels as an unsigned value, so it is cast back to compare with -1. Reports
    // with -1 are dropped, the others pass their thousandths on.
    if (static_cast<intptr_t>(wparam) != -1 && progress != nullptr && *progress) {
      (*progress)(static_cast<int32_t>(lparam));
    }
    return true;
  }
};

// The rebuild's progress event: its parameter, and the thousandths as its second value.
void ForwardProgress(int32_t code, platform::MessageTarget* context, int32_t parameter,
                     int32_t thousandths) {
  if (context == nullptr) return;
  static_cast<void>(context->Post(static_cast<uint32_t>(code),
                                  static_cast<uintptr_t>(static_cast<intptr_t>(parameter)),
                                  thousandths));
}

}  // namespace

// ---- Source over the engine port ------------------------------------------------------------

bool EnginePortDocSearchSource::fetch_document_ids(std::vector<uint64_t>& out) {
  return port_.fetch_object_ids(1, out);
}

bool EnginePortDocSearchSource::get_object_info(uint64_t object_id, uint32_t mask,
                                                vaulder_object_info& out) {
  return port_.get_object_info(object_id, mask, out);
}

bool EnginePortDocSearchSource::find_in_content(uint64_t object_id, uint32_t version_id,
                                                const std::vector<std::string>& terms,
                                                bool case_sensitive, const volatile uint8_t* cancel,
                                                const std::function<void(int32_t)>& progress,
                                                std::vector<bool>& found, bool& content_missing) {
  // The streams write their flags through references that outlive the rebuild.
  auto flags = std::make_unique<bool[]>(terms.size());
  // One stream per term, so a single rebuild of the version looks for all terms at once. The flags
  // are a plain array because a `std::vector<bool>` cannot give out a `bool&`.
  std::vector<std::unique_ptr<OutputStream>> sinks;
  for (size_t i = 0; i < terms.size(); ++i) {
    flags[i] = false;
    sinks.push_back(std::make_unique<SearchOutputStream>(
        reinterpret_cast<const uint8_t*>(terms[i].data()), static_cast<uint32_t>(terms[i].size()),
        case_sensitive, flags[i]));
  }
  ContentProgress target;
  target.progress = &progress;
  content_missing = false;
  const bool ok = port_.reconstruct_version(object_id, version_id, true, std::move(sinks),
                                            ForwardProgress, &target, cancel, content_missing);
  // Filled in the order of `terms`, also when the rebuild failed; the caller must look at the
  // return value first.
  found.assign(terms.size(), false);
  for (size_t i = 0; i < terms.size(); ++i) found[i] = flags[i];
  return ok;
}

// ---- Matcher --------------------------------------------------------------------------------

DocSearchMatcher::DocSearchMatcher(const DocSearchCriteria& criteria, std::string current_user)
    : criteria_(criteria),
      user_(vaulder::lower_case(current_user)),
      pattern_(vaulder::lower_case(criteria.user)) {
  // The mask names the parts to load for each document. Its conditions mirror those in Test: a
  // test that reads a part not asked for here could end in the fatal error of Part. Names and the
  // user pattern are compared in lower case whatever the case setting says; the special patterns
  // have no letters, so they are unaffected.
  mask_ = Info::kCreation | Info::kModification | Info::kHeader | Info::kVersionSummary;
  if (criteria_.user_on && (criteria_.shared_with || criteria_.is_reader || criteria_.is_author ||
                            criteria_.is_manager)) {
    mask_ |= Info::kShareList;
  }
  if (criteria_.user_on && criteria_.locked_by) mask_ |= Info::kLock;
  if (criteria_.text_on && (criteria_.in_notes || criteria_.in_tasks)) mask_ |= Info::kMetadata;
  if (criteria_.size_on) mask_ |= Info::kMetadata;
  if (criteria_.text_on && criteria_.in_version_descriptions) {
    mask_ |= Info::kVersions | Info::kVersionMetadata;
  }
  // Needed for two separate reasons: the mark for deletion, and the flag note as a text field.
  if (!criteria_.include_deleted || (criteria_.text_on && criteria_.in_flags)) {
    mask_ |= Info::kPrivateData;
  }
  if (criteria_.text_on) {
    std::string text = criteria_.text;
    // The wildcards act as blanks and are not searched for literally: "budget*" is parsed as
    // "budget ".
    std::replace(text.begin(), text.end(), '*', ' ');
    std::replace(text.begin(), text.end(), '?', ' ');
    vaulder_gui::ParseSearchString(text, terms_);
  }
}

// A plain substring test. An empty needle is found in any text, even an empty one.
bool DocSearchMatcher::Contains(const std::string& haystack, const std::string& needle) const {
  if (criteria_.case_sensitive) return haystack.find(needle) != std::string::npos;
  return vaulder::lower_case(haystack).find(vaulder::lower_case(needle)) != std::string::npos;
}

// Two kinds of relation: the first four look at the share list, the rest compare a single name.
// The form sets one relation at a time; with several set, the order of the checks here decides.
bool DocSearchMatcher::UserTest(vaulder_object_info& info) const {
  const std::string& p = pattern_;
  if (criteria_.shared_with || criteria_.is_reader || criteria_.is_author || criteria_.is_manager) {
    const vaulder_object_share_list& list = info.get_share_list();
    std::vector<std::pair<std::string, uint32_t>> members;
    // The call moves the position on to the next share; a negative position ends the list, and an
    // empty list is not entered.
    for (int32_t at = list.get_first_share_position(); at >= 0;) {
      std::string name;
      uint32_t permissions = 0;
      list.get_next_share(&at, &name, &permissions);
      members.emplace_back(vaulder::lower_case(name), permissions);
    }
    if (criteria_.shared_with) {
      // The special patterns go by the number of members without looking at names: with two
      // members "*" and "?" pass and "/" fails. A user name has to be among the members.
      if (p == kSearchAnyUser) return !members.empty();
      if (p == kSearchAnyOtherUser) return members.size() > 1;
      if (p == kSearchOnlyMe) return members.size() == 1;
      if (p == kSearchNoUser) return false;
      return std::any_of(members.begin(), members.end(),
                         [&p](const auto& member) { return member.first == p; });
    }
    const uint32_t rights = criteria_.is_reader   ? kReaderRights
                            : criteria_.is_author ? kAuthorRights
                                                  : kManagerRights;
    bool me = false;
    // Looks at members with exactly these rights. Say anna and bob are both authors and bob is
    // searching: "*" and "?" pass at anna, "/" and "|" fail at her, and "bob" passes at the second
    // member.
    for (const auto& [name, permissions] : members) {
      if (permissions != rights) continue;
      if (p == kSearchAnyUser) return true;
      if (p == kSearchAnyOtherUser && name != user_) return true;
      if (p == kSearchOnlyMe) {
        if (name != user_) return false;
        me = true;
      }
      if (p == kSearchNoUser) return false;
      if (p == name) return true;
    }
    // Reached when no member decided the matter. "/" needs the user to have been seen, so a
    // document without such members fails it, while "|" passes for just that reason.
    if (p == kSearchOnlyMe) return me;
    return p == kSearchNoUser;
  }
  std::string name;
  if (criteria_.creator) name = info.get_create_username();
  if (criteria_.last_modifier) name = info.get_modify_username();
  // A document that is not locked gets an empty name, which the patterns below read as nobody.
  if (criteria_.locked_by) name = info.get_is_locked() ? info.get_lock_username() : std::string();
  name = vaulder::lower_case(name);
  if (p == kSearchAnyUser) return !name.empty();
  // The empty name is excluded first, or an unlocked document would count as locked by someone
  // else.
  if (p == kSearchAnyOtherUser) return !name.empty() && name != user_;
  if (p == kSearchOnlyMe) return name == user_;
  // Having no user is possible for a lock alone; for the creator and the last modifier this
  // pattern matches nothing.
  if (p == kSearchNoUser) return criteria_.locked_by && name.empty();
  return name == p;
}

// All filters must pass. Tests on the loaded record come first and the content comes last, since
// it needs a rebuild of the version through `source`; an early failure saves that work.
DocSearchMatcher::Result DocSearchMatcher::Test(
    vaulder_object_info& info, DocSearchSource& source, const volatile uint8_t* cancel,
    const std::function<void(int32_t)>& progress) const {
  static constexpr char kFunction[] = "DocSearchMatcher::Test";
  const VaulderDocumentPrivateData* private_data = nullptr;
  if ((mask_ & Info::kPrivateData) != 0) {
    private_data = &Part<VaulderDocumentPrivateData>(info.get_private_data_object(), kFunction);
  }
  // The pointer is set here, because the constructor asks for the private data whenever deleted
  // documents are left out.
  if (!criteria_.include_deleted && private_data->Hidden) return Result::kNoMatch;
  if (criteria_.date_on) {
    // Both bounds are day starts, so the time is cut to its day and both days are included: a
    // change on 2026-07-01 at 15:00 in New York becomes 1782878400, equal to a "to" of that day,
    // and passes.
    const int64_t day =
        LocalDay(criteria_.date_modified ? info.get_modify_time() : info.get_create_time());
    if (criteria_.from_given && day < criteria_.from) return Result::kNoMatch;
    if (criteria_.to_given && day > criteria_.to) return Result::kNoMatch;
  }
  const VaulderDocument& header = Part<VaulderDocument>(info.get_header_object(), kFunction);
  // A part of the status is enough: "Rev" finds "Review". The case setting applies here too.
  if (criteria_.status_on && !Contains(header.GetStatus(), criteria_.status))
    return Result::kNoMatch;
  if (criteria_.user_on && !UserTest(info)) return Result::kNoMatch;
  if (criteria_.size_on) {
    // Whole KB, rounded down before comparing: 512,999 bytes are 500 KB and pass "at most 500",
    // while 513,024 bytes are 501 and fail.
    const int64_t kb =
        static_cast<int64_t>((info.get_header_metadata_size() + info.get_versions_size()) / 1024);
    if (criteria_.minimum_given && kb < criteria_.minimum) return Result::kNoMatch;
    if (criteria_.maximum_given && kb > criteria_.maximum) return Result::kNoMatch;
  }
  if (!criteria_.text_on) return Result::kMatch;

  // Holds the terms not found yet. Every term must turn up somewhere, but they may be in different
  // fields: with "budget" and "draft", one can come from the name and the other from a folder.
  // Once the list is empty the remaining fields are skipped.
  std::vector<std::string> left = terms_;
  // Removes the terms that occur in at least one of the given texts; a term has to lie within a
  // single text.
  const auto strike = [this, &left](const std::vector<std::string>& texts) {
    left.erase(std::remove_if(left.begin(), left.end(),
                              [&](const std::string& term) {
                                return std::any_of(
                                    texts.begin(), texts.end(),
                                    [&](const std::string& text) { return Contains(text, term); });
                              }),
               left.end());
  };
  if (criteria_.in_name && !left.empty()) strike({header.GetLeadingString()});
  if (criteria_.in_folder && !left.empty()) strike(header.GetPathFolders());
  if (criteria_.in_description && !left.empty()) strike({header.GetDescription()});
  if (criteria_.in_flags && !left.empty()) strike({private_data->FlagNote});
  if ((criteria_.in_notes || criteria_.in_tasks) && !left.empty()) {
    const auto& metadata = Part<VaulderDocumentMetadata>(info.get_metadata_object(), kFunction);
    if (criteria_.in_notes) {
      std::vector<std::string> texts;
      for (const auto& note : metadata.GetNotes()) {
        texts.insert(texts.end(), {note->GetText(), note->GetSubject(), note->GetCreator()});
      }
      strike(texts);
    }
    // The notes may have struck the last term, so the list is checked again before the task texts
    // are gathered.
    if (criteria_.in_tasks && !left.empty()) {
      std::vector<std::string> texts;
      for (const auto& task : metadata.GetTasks()) {
        texts.insert(texts.end(), {task->GetDetails(), task->GetDescription(), task->GetCreator()});
        texts.insert(texts.end(), task->Recipients.begin(), task->Recipients.end());
      }
      strike(texts);
    }
  }
  if (criteria_.in_version_descriptions && !left.empty()) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < info.get_versions().GetSize(); ++i) {
      const auto& metadata =
          dynamic_cast<const VaulderDocumentVersionMetadata&>(info.get_version_metadata_object(i));
      texts.push_back(metadata.GetLeadingString());
    }
    strike(texts);
  }
  if (criteria_.in_content && !left.empty()) {
    // A transfer that starts after the summary was read makes the engine refuse the rebuild
    // below (false, content not missing): the same answer, not counted.
    if (info.get_is_uploading() || info.get_is_synchronizing()) return Result::kNoMatch;
    std::vector<bool> found;
    bool missing = false;
    // Just the terms still missing are looked for, and `found` has the same order as `left`. A
    // failure because of missing content is reported separately so the worker can count it; other
    // failures are a plain mismatch.
    if (!source.find_in_content(info.get_object_id(), info.get_last_complete_version_id(), left,
                                criteria_.case_sensitive, cancel, progress, found, missing)) {
      return missing ? Result::kContentMissing : Result::kNoMatch;
    }
    std::vector<std::string> still;
    for (size_t i = 0; i < left.size(); ++i) {
      if (!found[i]) still.push_back(left[i]);
    }
    left.swap(still);
  }
  return left.empty() ? Result::kMatch : Result::kNoMatch;
}

// ---- Worker ---------------------------------------------------------------------------------

DocSearchWorker::DocSearchWorker(DocSearchSource& source, const DocSearchCriteria& criteria,
                                 std::string current_user, QObject* receiver)
    : source_(source), matcher_(criteria, std::move(current_user)), receiver_(receiver) {}

// A QThread must not be destroyed while it runs, and the thread uses the members of this object
// until run() returns.
DocSearchWorker::~DocSearchWorker() {
  Stop();
  wait();
}

// Two flags for two places: `stop_` is read between documents, and `cancel_` is handed down to the
// content search so a long rebuild can be told to end. Does not wait for the thread; repeated
// calls change nothing.
void DocSearchWorker::Stop() {
  stop_.store(1);
  cancel_ = 1;
}

// Keeps at most one event of a kind under way. If the content reports 100, 200 and 300 before the
// dialog gets to read, one event is posted and the dialog sees 300. The event queue takes
// ownership of the event.
void DocSearchWorker::Post(std::atomic<bool>& pending, int type) {
  if (receiver_ == nullptr || pending.exchange(true)) return;
  QCoreApplication::postEvent(receiver_, new QEvent(static_cast<QEvent::Type>(type)));
}

// Clears the flag under the same lock as the read. A figure written before is part of the copy,
// and one written later finds the flag down and posts a new event, so no update is lost.
DocSearchWorker::Progress DocSearchWorker::TakeProgress() {
  std::lock_guard<std::mutex> guard(lock_);
  progress_pending_.store(false);
  return progress_;
}

// Returns the same record but clears its own flag, so the two kinds of event do not hold each
// other back.
DocSearchWorker::Progress DocSearchWorker::TakeMatches() {
  std::lock_guard<std::mutex> guard(lock_);
  matches_pending_.store(false);
  return progress_;
}

void DocSearchWorker::run() {
  results_.clear();
  std::vector<uint64_t> ids;
  // A failed fetch drops whatever was read; the run then ends normally with no documents.
  if (!source_.fetch_document_ids(ids)) ids.clear();
  std::sort(ids.begin(), ids.end());
  const auto total = static_cast<int64_t>(ids.size());
  const std::function<void(int32_t)> content = [this](int32_t thousandths) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      progress_.content = thousandths;
    }
    Post(progress_pending_, kProgressEvent);
  };
  for (int64_t walked = 0; walked < total; ++walked) {
    // Called before the stop check, so a stop made inside it takes effect before this document.
    if (before_document) before_document(walked);
    if (stop_.load() != 0) {
      // Includes the current document, which has not been tested: stopping at index 4 of 10 leaves
      // 6.
      skipped_by_stop_ = total - walked;
      break;
    }
    {
      // The match count covers the documents before this one, and the content figure restarts at 0
      // for the new document.
      std::lock_guard<std::mutex> guard(lock_);
      progress_.index = walked;
      progress_.total = total;
      progress_.matches = static_cast<int64_t>(results_.size());
      progress_.content = 0;
    }
    Post(progress_pending_, kProgressEvent);
    Post(matches_pending_, kMatchesEvent);
    // Walks the sorted ids from the end: with 4, 7 and 9 the first one tested is 9. The results
    // therefore come out in descending order.
    const uint64_t id = ids[static_cast<size_t>(total - 1 - walked)];
    vaulder_object_info info;
    // A document whose information cannot be read is passed over without being counted.
    if (!source_.get_object_info(id, matcher_.InfoMask(), info)) continue;
    switch (matcher_.Test(info, source_, &cancel_, content)) {
      case DocSearchMatcher::Result::kMatch:
        results_.push_back(id);
        break;
      case DocSearchMatcher::Result::kContentMissing:
        ++skipped_for_content_;
        break;
      case DocSearchMatcher::Result::kNoMatch:
        break;
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The last document may have matched after the figure was written in the loop, so it is set
    // once more. `done` is also set after a stop.
    progress_.matches = static_cast<int64_t>(results_.size());
    progress_.done = true;
  }
  // Lets OnTimer see the end before the dialog has handled the final event.
  finished_.store(true);
  // The end always gets through, even behind a pending figure.
  if (receiver_ != nullptr) {
    QCoreApplication::postEvent(receiver_, new QEvent(static_cast<QEvent::Type>(kProgressEvent)));
  }
}

// ---- Dialog ---------------------------------------------------------------------------------

CDocSearchDialog::CDocSearchDialog(DocSearchSource& source, const DocSearchCriteria& criteria,
                                   std::string current_user, QWidget* parent, QTimer* timer)
    : vaulder_gui::VaulderDialog(parent),
      RegisteredDialog(this, true),
      timer_(timer != nullptr ? timer : new QTimer(this)) {
  setWindowTitle("Vaulder - Searching Documents");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  document_text_ = new QLabel(this);
  document_bar_ = new QProgressBar(this);
  document_bar_->setTextVisible(false);
  content_bar_ = new QProgressBar(this);
  content_bar_->setTextVisible(false);
  // The content figures arrive in thousandths, so they can be set on the bar directly.
  content_bar_->setRange(0, 1000);
  match_text_ = new QLabel(this);
  stop_button_ = new QPushButton("Stop", this);
  layout->addWidget(document_text_);
  layout->addWidget(document_bar_);
  layout->addWidget(content_bar_);
  layout->addWidget(match_text_);
  layout->addWidget(stop_button_, 0, Qt::AlignHCenter);
  content_bar_->setVisible(criteria.text_on && criteria.in_content);
  resize(360, sizeHint().height());
  QObject::connect(stop_button_, &QPushButton::clicked, this, [this] { reject(); });
  // The dialog is the receiver of the worker's events, so it has to outlive the thread.
  worker_ = std::make_unique<DocSearchWorker>(source, criteria, std::move(current_user), this);
  timer_->setSingleShot(true);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  // The worker and the timer start with the dialog's modal loop; a test's own timer is the
  // test's to fire. A dialog that ended first (closed by the registry) starts neither.
  QMetaObject::invokeMethod(
      this,
      [this, own_timer = timer == nullptr] {
        if (ended_) return;
        if (own_timer) timer_->start(kShowDelayMs);
        worker_->start();
      },
      Qt::QueuedConnection);
}

// Ends the thread before the members and the event receiver go away. If the thread was not
// started, the wait returns at once.
CDocSearchDialog::~CDocSearchDialog() {
  worker_->Stop();
  worker_->wait();
}

int CDocSearchDialog::Run() {
  // Closed by the registry before it ran: no worker, nothing to wait for.
  if (RegisteredPopup::GetKilled() || ended_) return QDialog::Rejected;
  setResult(QDialog::Rejected);
  setWindowModality(Qt::ApplicationModal);
  // Runs its own loop until the dialog reports its end, because a short search ends without the
  // dialog having been visible. This loop also delivers the queued call that starts the worker.
  QEventLoop loop;
  QObject::connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::DialogExec);
  return result();
}

void CDocSearchDialog::setVisible(bool visible) {
  // Until the timer fires the dialog stays hidden: a short search shows nothing.
  if (visible && !may_show_) return;
  if (visible) shown_ = true;
  QDialog::setVisible(visible);
}

void CDocSearchDialog::OnTimer() {
  may_show_ = true;
  // The worker may be finished with its last event still waiting in the queue; showing the dialog
  // then would just make it flash.
  if (!ended_ && !worker_->Finished()) show();
}

// The path for Stop, for closing and for Kill. It blocks the GUI thread until the worker has left
// run(); this cannot lock up, as the worker posts its events and does not wait for an answer. The
// override cursor is a stack, so it must be restored once for the one set.
void CDocSearchDialog::reject() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  worker_->Stop();
  worker_->wait();
  QApplication::restoreOverrideCursor();
  vaulder_gui::VaulderDialog::reject();
}

void CDocSearchDialog::done(int result) {
  // However it ends, the dialog ends once: a late end of the worker changes nothing.
  if (ended_) return;
  ended_ = true;
  timer_->stop();
  vaulder_gui::VaulderDialog::done(result);
}

void CDocSearchDialog::Kill() {
  // Marked first, so a Run that starts later returns at once.
  SetKilled();
  reject();
}

// Handles the worker's events on the GUI thread and leaves the rest to the base class.
bool CDocSearchDialog::event(QEvent* event) {
  if (event->type() == static_cast<QEvent::Type>(DocSearchWorker::kProgressEvent)) {
    const DocSearchWorker::Progress p = worker_->TakeProgress();
    if (p.done) {
      // The final event is posted from inside run(), so the thread may still be on its way out;
      // waiting here makes the results complete before Run returns.
      worker_->wait();
      done(QDialog::Accepted);
      return true;
    }
    // The text counts from 1 and the bar shows the documents already finished: at index 2 of 10 it
    // reads "3 of 10" with the bar at 2.
    document_text_->setText(QString("Searching document %1 of %2:").arg(p.index + 1).arg(p.total));
    document_bar_->setRange(0, static_cast<int>(p.total));
    document_bar_->setValue(static_cast<int>(p.index));
    content_bar_->setValue(p.content);
    return true;
  }
  if (event->type() == static_cast<QEvent::Type>(DocSearchWorker::kMatchesEvent)) {
    const DocSearchWorker::Progress p = worker_->TakeMatches();
    match_text_->setText(QString("%1 match%2.").arg(p.matches).arg(p.matches == 1 ? "" : "es"));
    return true;
  }
  return vaulder_gui::VaulderDialog::event(event);
}

// Reads the results after Run, when the thread has ended or was not started. After a stop the
// matches found so far are still returned, with `completed` false. The values are copied out
// because the dialog owns the worker and both go away on return.
DocSearchOutcome RunDocSearchDialog(const DocSearchCriteria& criteria,
                                    const std::string& current_user, QWidget* parent,
                                    DocSearchSource& source) {
  CDocSearchDialog dialog(source, criteria, current_user, parent);
  const int answer = dialog.Run();
  DocSearchOutcome outcome;
  outcome.ids = dialog.Worker().Results();
  outcome.skipped_for_content = dialog.Worker().SkippedForContent();
  outcome.skipped_by_stop = dialog.Worker().SkippedByStop();
  outcome.completed = answer == QDialog::Accepted;
  return outcome;
}

}  // namespace vaulder_app
