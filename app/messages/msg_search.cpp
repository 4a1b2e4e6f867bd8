/*
 * Walks the stored messages on a worker thread and gathers the ids of those that pass the
 * criteria, while the GUI thread sits in a nested event loop. MsgSearchParts decides what is read
 * per message, and MatchesMsgSearch relies on having received exactly those parts. The worker
 * reports through atomic counters and queued calls, so the widgets are touched on the GUI thread
 * alone. The id list itself has no lock: reject() and OnEnd() join the worker before they end the
 * loop, and the caller reads the list after that.
 */
#include "app/messages/msg_search.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <limits>

#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/messages/msg_seams.h"
#include "app/records/message.h"
#include "engine/base/fatal_error.h"
#include "engine/base/lower_case.h"
#include "engine/base/string_printf.h"
#include "engine/records/object_info.h"
#include "gui_components/utilities/text_utilities.h"

namespace vaulder_app {

namespace {

using Info = vaulder_object_info;

// The start of the local calendar day of `time`.
int64_t LocalDayStart(int64_t time) {
  const time_t seconds = static_cast<time_t>(time);
  struct tm local {};
  // A time that cannot be converted is returned unchanged and then compared as it stands.
  if (localtime_r(&seconds, &local) == nullptr) return time;
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // With -1, mktime works out daylight time for midnight itself. On a day when the clocks change,
  // midnight can have another offset than `time`, and keeping the old flag would miss 00:00 by an
  // hour.
  local.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&local));
}

// Only `text` is lowered here. For a search that ignores case the caller must pass `term` already
// in lower case, or a capital in it would never match.
bool Contains(const std::string& text, const std::string& term, bool case_sensitive) {
  if (case_sensitive) return text.find(term) != std::string::npos;
  return vaulder::lower_case(text).find(term) != std::string::npos;
}

// Being noreturn, it lets the callers use the cast pointer right after their null check. It is
// reached when the parts requested and the parts tested no longer agree.
[[noreturn]] void PartMissing() {
  VAULDER_FATAL_TEXT("msg_search_thread", "a requested part is missing");
}

}  // namespace

std::vector<std::string> MsgSearchTerms(const std::string& text) {
  std::string blanked = text;
  // Blanking comes before the parsing, so "plan*budget" turns into "plan budget" and gives two
  // terms. Text made only of wildcards and separators gives none.
  std::replace_if(
      blanked.begin(), blanked.end(), [](char c) { return c == '*' || c == '?'; }, ' ');
  std::vector<std::string> terms;
  vaulder_gui::ParseSearchString(blanked, terms);
  return terms;
}

// Keep this in step with MatchesMsgSearch, which ends in a fatal error when a part it needs is
// absent. The body sits in the metadata and the Hidden flag in the private data; sender,
// recipients and subject come with the header.
uint32_t MsgSearchParts(const MsgSearchCriteria& criteria) {
  uint32_t parts = Info::kCreation | Info::kModification | Info::kHeader;
  if (criteria.text_set && criteria.search_body) parts |= Info::kMetadata;
  if (!criteria.include_marked_for_delete) parts |= Info::kPrivateData;
  return parts;
}

bool MatchesMsgSearch(const MsgSearchCriteria& c, const std::vector<std::string>& terms,
                      Info& info) {
  const auto* header = dynamic_cast<const VaulderMessage*>(info.get_header_object().get());
  if (header == nullptr) PartMissing();
  if (!c.include_marked_for_delete) {
    const auto* data =
        dynamic_cast<const VaulderMessagePrivateData*>(info.get_private_data_object().get());
    if (data == nullptr) PartMissing();
    if (data->Hidden) return false;
  }
  // A message is either sent or received, never both: one that the user wrote to themselves counts
  // as sent, so a search of received messages leaves it out.
  const bool sent = header->Sender == c.user;
  if (sent && !c.include_sent) return false;
  if (!sent && !c.include_received) return false;
  if (c.sender_set) {
    // User names are held in lower case: the criterion is lowered in every case.
    if (!Contains(header->Sender, vaulder::lower_case(c.sender), c.case_sensitive)) return false;
  }
  if (c.recipient_set) {
    const std::string wanted = vaulder::lower_case(c.recipient);
    // One matching recipient is enough. An empty recipient list makes any_of false, so such a
    // message fails whenever this filter is set.
    const bool any = std::any_of(header->Recipients.begin(), header->Recipients.end(),
                                 [&](const std::string& recipient) {
                                   return Contains(recipient, wanted, c.case_sensitive);
                                 });
    if (!any) return false;
  }
  if (c.date_set) {
    // The bounds are day starts too, so the creation time is cut to its day before comparing. A
    // message of 23:59 on the last day becomes 00:00 of that day, equals `to` and passes.
    const int64_t day = LocalDayStart(info.get_create_time());
    if (c.from_set && day < c.from) return false;
    if (c.to_set && day > c.to) return false;
  }
  if (c.text_set) {
    // Holds the terms not found yet. Each may turn up in either part: "budget attached" matches a
    // message with "Budget plan" as its subject and "Numbers for Q2 attached." as its body. With
    // no terms at all the list starts empty and the message passes; with terms but neither part
    // searched it stays full and the message fails.
    std::vector<std::string> left;
    for (const std::string& term : terms) {
      left.push_back(c.case_sensitive ? term : vaulder::lower_case(term));
    }
    const auto remove_found = [&](const std::string& text) {
      const std::string searched = c.case_sensitive ? text : vaulder::lower_case(text);
      std::erase_if(
          left, [&](const std::string& term) { return searched.find(term) != std::string::npos; });
    };
    if (c.search_subject) remove_found(header->Subject);
    if (c.search_body && !left.empty()) {
      const auto* metadata =
          dynamic_cast<const VaulderMessageMetadata*>(info.get_metadata_object().get());
      if (metadata == nullptr) PartMissing();
      remove_found(metadata->Body);
    }
    if (!left.empty()) return false;
  }
  return true;
}

std::string MsgSearchMatchText(int64_t matches) {
  return vaulder::StringPrintf("%lld match%s.", static_cast<long long>(matches),
                               matches == 1 ? "" : "es");
}

// ---- The dialog and its worker -----------------------------------------------------------------

CMsgSearchDialog::CMsgSearchDialog(ObjectsPort& objects, const MsgSearchCriteria& criteria,
                                   QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      RegisteredDialog(this, true),
      objects_(objects),
      criteria_(criteria) {
  setWindowTitle(QStringLiteral("Vaulder - Searching Messages"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  progress_text_ = new QLabel(this);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  match_text_ = new QLabel(this);
  auto* stop = new QPushButton(QStringLiteral("Stop"), this);
  stop->setAutoDefault(false);
  layout->addWidget(progress_text_);
  layout->addWidget(bar_);
  layout->addWidget(match_text_);
  layout->addWidget(stop, 0, Qt::AlignRight);
  connect(stop, &QPushButton::clicked, this, &CMsgSearchDialog::reject);
  resize(440, 130);
}

CMsgSearchDialog::~CMsgSearchDialog() {
  // Destroying a std::thread that is still joinable ends the program, so the worker is told to
  // stop and joined first.
  stop_ = true;
  JoinWorker();
}

int CMsgSearchDialog::RunModal() {
  // Killed before it ran: no worker, nothing to wait for.
  if (RegisteredPopup::GetKilled()) return QDialog::Rejected;
  // The worker may finish before the loop below starts. Its OnEnd() is a queued call and waits for
  // the loop, so the end is not lost.
  worker_ = std::thread([this] { Work(); });
  // Modal without exec(), which would show the dialog at once: a search shorter than a second
  // never shows it.
  show_timer_.start(1000, this);
  setResult(QDialog::Rejected);
  QEventLoop loop;
  loop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  loop_ = nullptr;
  return result();
}

void CMsgSearchDialog::done(int result) {
  vaulder_gui::VaulderDialog::done(result);
  if (loop_ != nullptr) loop_->exit();
}

void CMsgSearchDialog::timerEvent(QTimerEvent* event) {
  if (event->timerId() != show_timer_.timerId()) {
    vaulder_gui::VaulderDialog::timerEvent(event);
    return;
  }
  // A QBasicTimer keeps firing until it is stopped.
  show_timer_.stop();
  shown_ = true;
  show();
}

void CMsgSearchDialog::reject() {
  // The join below can block the GUI thread for as long as the message in progress takes.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  RequestStop();
  JoinWorker();
  QApplication::restoreOverrideCursor();
  show_timer_.stop();
  done(QDialog::Rejected);
}

void CMsgSearchDialog::Kill() {
  SetKilled();
  reject();
}

void CMsgSearchDialog::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

void CMsgSearchDialog::PostProgress() {
  // The worker stores its counters before it gets here. If an update is still pending, that update
  // will read the newer values, so a second one is not needed.
  if (progress_pending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { OnProgress(); }, Qt::QueuedConnection);
}

void CMsgSearchDialog::OnProgress() {
  // Cleared before the counters are read: a change made during the redraw then posts a new update
  // instead of being swallowed.
  progress_pending_ = false;
  const int64_t walked = walked_, total = total_;
  // The bar counts in steps that fit its int range, whatever the number of messages.
  const int64_t scale = std::max<int64_t>(1, total / std::numeric_limits<int>::max() + 1);
  progress_text_->setText(QString::fromStdString(vaulder::StringPrintf(
      "Searching Message %lld of %lld:", static_cast<long long>(std::min(walked + 1, total)),
      static_cast<long long>(total))));
  bar_->setRange(0, static_cast<int>(total / scale));
  bar_->setValue(static_cast<int>(walked / scale));
  match_text_->setText(QString::fromStdString(MsgSearchMatchText(matches_)));
}

void CMsgSearchDialog::OnEnd() {
  JoinWorker();
  show_timer_.stop();
  OnProgress();
  done(stop_ ? QDialog::Rejected : QDialog::Accepted);
}

void CMsgSearchDialog::Work() {
  results_.clear();
  std::vector<uint64_t> ids;
  // After a failed fetch nothing is walked, whatever the call had already put into the list.
  if (!objects_.fetch_object_ids(kMessageObject, ids)) ids.clear();
  const std::vector<std::string> terms =
      criteria_.text_set ? MsgSearchTerms(criteria_.text) : std::vector<std::string>{};
  const uint32_t parts = MsgSearchParts(criteria_);
  const int64_t total = static_cast<int64_t>(ids.size());
  total_ = total;
  int64_t walked = 0;
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    if (stop_) {
      // The message about to be read counts as skipped: with 3 of 8 walked, 8 - 3 = 5.
      skipped_ = static_cast<uint64_t>(total - walked);
      break;
    }
    // Stores the count before this message, to which OnProgress() adds one for display. The final
    // store after the loop equals the total, hence the std::min there.
    walked_ = walked++;
    PostProgress();
    Info info;
    // An id whose information cannot be read is passed over, yet it counts as walked.
    if (!objects_.get_object_info(*id, parts, info)) continue;
    if (MatchesMsgSearch(criteria_, terms, info)) {
      results_.push_back(*id);
      // The GUI thread reads this copy of the count, since the vector belongs to the worker while
      // it runs.
      matches_ = static_cast<int64_t>(results_.size());
    }
  }
  walked_ = walked;
  // After Stop the dialog has ended already and this end is dropped with the dialog.
  QMetaObject::invokeMethod(
      this, [this] { OnEnd(); }, Qt::QueuedConnection);
}

bool RunMsgSearchDialog(const MsgSearchCriteria& criteria, ObjectsPort& objects, uint64_t& skipped,
                        QWidget* parent, std::vector<uint64_t>& ids) {
  CMsgSearchDialog dialog(objects, criteria, parent);
  const int result = dialog.RunModal();
  ids = dialog.Results();
  skipped = dialog.Skipped();
  return result == QDialog::Accepted;
}

}  // namespace vaulder_app
