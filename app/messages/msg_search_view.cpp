/*
 * Builds the search form, turns its widgets into a MsgSearchCriteria and hands that to callbacks
 * supplied through Link(); the search itself runs behind those callbacks. The filters live in one
 * flat list, controls_, whose order carries meaning: ShowAdvanced() picks the advanced part by
 * index. SetSizes() must come before anything that needs a height, since ShowAdvanced(),
 * BasicHeight() and EnableSearchControls() end in a fatal error without it. ResetForm() has no
 * effect until a search callback is linked.
 */
#include "app/messages/msg_search_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/widgets/checked_date_edit.h"
#include "app/widgets/form_helpers.h"
#include "engine/base/fatal_error.h"
#include "gui_components/utilities/help_request.h"

namespace vaulder_app {

namespace {

// Where the advanced filters start: just below the basic height.
constexpr int kAdvancedTop = 124;

}  // namespace

CMsgSearchView::CMsgSearchView(QWidget* parent) : QWidget(parent) {
  resize(kFormWidth, kFormHeight);
  // The advanced part (the first 8 controls, and the folder filter below).
  auto* advanced_group =
      PlaceWidget(new QGroupBox("Advanced Filters", this), 6, kAdvancedTop, 400, 110);
  auto* sender_label = PlaceWidget(new QLabel("Sender:", this), 16, kAdvancedTop + 24, 66, 22);
  sender_ = PlaceWidget(new QComboBox(this), 86, kAdvancedTop + 22, 170, 24);
  auto* recipient_label =
      PlaceWidget(new QLabel("Recipient:", this), 16, kAdvancedTop + 52, 66, 22);
  recipient_ = PlaceWidget(new QComboBox(this), 86, kAdvancedTop + 50, 170, 24);
  auto* date_label = PlaceWidget(new QLabel("Date:", this), 16, kAdvancedTop + 80, 66, 22);
  from_ = PlaceWidget(new CheckedDateEdit(this), 86, kAdvancedTop + 78, 150, 24);
  PlaceWidget(new QLabel("-", this), 240, kAdvancedTop + 80, 10, 22);
  to_ = PlaceWidget(new CheckedDateEdit(this), 252, kAdvancedTop + 78, 150, 24);
  // Indices 0 to 7, the range the first loop in ShowAdvanced() covers. The dash between the dates
  // is in no list, so it is never switched on its own.
  controls_ = {advanced_group, sender_label, sender_, recipient_label,
               recipient_,     date_label,   from_,   to_};

  // The text filter, always shown.
  auto* text_group = PlaceWidget(new QGroupBox("Message Text Filter", this), 6, 2, 480, 116);
  auto* find_label = PlaceWidget(new QLabel("Find:", this), 16, 28, 40, 22);
  find_ = PlaceWidget(new QLineEdit(this), 60, 26, 410, 24);
  subject_ = PlaceWidget(new QCheckBox("Subject", this), 60, 54, 90, 20);
  body_ = PlaceWidget(new QCheckBox("Body", this), 156, 54, 90, 20);
  // Indices 8 to 12, which ShowAdvanced() leaves alone because the text filter stays usable in
  // both layouts.
  controls_.insert(controls_.end(), {text_group, find_label, find_, subject_, body_});

  auto* folder_group =
      PlaceWidget(new QGroupBox("Folder Filter", this), 414, kAdvancedTop, 180, 110);
  all_ = PlaceWidget(new QRadioButton("All Folders", this), 426, kAdvancedTop + 22, 160, 22);
  inbox_ = PlaceWidget(new QRadioButton("Inbox Only", this), 426, kAdvancedTop + 50, 160, 22);
  sent_ = PlaceWidget(new QRadioButton("Sent Items Only", this), 426, kAdvancedTop + 78, 160, 22);
  // Indices 13 to 16, the second range in ShowAdvanced(). A control inserted ahead of these shifts
  // them and needs the loops there changed too.
  controls_.insert(controls_.end(), {folder_group, all_, inbox_, sent_});

  include_deleted_ =
      PlaceWidget(new QCheckBox("Include Messages Marked for Delete", this), 60, 76, 280, 20);
  case_sensitive_ = PlaceWidget(new QCheckBox("Case Sensitive Search", this), 60, 96, 280, 20);
  search_ = PlaceWidget(new QPushButton("&Search", this), 494, 6, 100, 26);
  search_->setDefault(true);
  reset_ = PlaceWidget(new QPushButton("&Reset", this), 494, 36, 100, 26);
  advanced_ = PlaceWidget(new QPushButton("&Advanced >>", this), 494, 66, 100, 26);
  auto* help = PlaceWidget(new QPushButton("Help", this), 494, 96, 100, 26);
  // Indices 17 to 21. The Help button stays out, so it follows only the enabled state of the form
  // as a whole.
  controls_.insert(controls_.end(),
                   {include_deleted_, case_sensitive_, search_, reset_, advanced_});
  // 8 + 5 + 4 + 5 = 22. This catches a control added or dropped, but not two that changed places.
  if (controls_.size() != 22) VAULDER_FATAL("CMsgSearchView::CMsgSearchView");
  // Both date pickers start unchecked; the first showing resets the rest.
  subject_->setChecked(true);
  body_->setChecked(true);
  all_->setChecked(true);

  QObject::connect(search_, &QPushButton::clicked, this, [this] { OnSearch(); });
  QObject::connect(reset_, &QPushButton::clicked, this, [this] { OnReset(); });
  QObject::connect(advanced_, &QPushButton::clicked, this, [this] {
    // Calling an empty std::function throws, so the optional callbacks are tested before use. The
    // form does not change its own layout here; that takes a call to ShowAdvanced().
    if (services_.toggle_advanced) services_.toggle_advanced();
  });
  QObject::connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  QObject::connect(find_, &QLineEdit::returnPressed, this, [this] { OnSearch(); });
}

void CMsgSearchView::Link(MsgSearchFormServices services) {
  services_ = std::move(services);
  // Only the search callback decides whether the form counts as linked; the others may be absent.
  linked_ = static_cast<bool>(services_.search);
}

void CMsgSearchView::SetSizes(int full_height, double basic_ratio) {
  // Neither value may be zero or negative, which is also how GetSizes() recognises sizes that were
  // never set.
  if (full_height <= 0 || basic_ratio <= 0) VAULDER_FATAL("CMsgSearchView::SetSizes");
  full_height_ = full_height;
  basic_ratio_ = basic_ratio;
}

// Returns nothing despite its name: it is the check that SetSizes() has run, made before the sizes
// are used.
void CMsgSearchView::GetSizes() const {
  if (full_height_ <= 0 || basic_ratio_ <= 0) VAULDER_FATAL("CMsgSearchView::GetSizes");
}

int CMsgSearchView::BasicHeight() const {
  GetSizes();
  // The cast drops the fraction: a full height of 241 with a ratio of 0.5 gives 120.
  return static_cast<int>(full_height_ * basic_ratio_);
}

void CMsgSearchView::ShowAdvanced(bool shown) {
  // Remembered so that EnableSearchControls() can restore the same layout after a search.
  advanced_shown_ = shown;
  advanced_->setText(shown ? "&Advanced <<" : "&Advanced >>");
  // The advanced part: the sender, recipient and date filters (the first 8 controls) and the
  // folder filter (the group and its three buttons).
  for (size_t i = 0; i < 8; ++i) controls_[i]->setEnabled(shown);
  // The folder buttons are disabled along with the other advanced filters. A disabled widget takes
  // no keyboard focus, so Tab cannot land on a filter below the edge of the shortened form.
  for (size_t i = 13; i < 17; ++i) controls_[i]->setEnabled(shown);
  GetSizes();
  // A form whose height is 0 stays at 0, so switching the layout does not open a collapsed form.
  // The button text and the enabled states still change.
  const int height = this->height() <= 0 ? 0 : (shown ? full_height_ : BasicHeight());
  resize(width(), height);
}

void CMsgSearchView::ResetForm() {
  if (!linked_) return;
  // Without the callback the lists hold just their blank entry.
  std::vector<std::string> names =
      services_.user_names ? services_.user_names() : std::vector<std::string>{};
  std::sort(names.begin(), names.end(), CaseInsensitiveLess);
  for (QComboBox* list : {sender_, recipient_}) {
    list->clear();
    // This entry must stay empty: BuildCriteria() takes an empty text to mean that the filter is
    // off.
    list->addItem(QString());  // no user chosen
    for (const std::string& name : names) list->addItem(QString::fromStdString(name));
    list->setCurrentIndex(0);
  }
  for (CheckedDateEdit* date : {from_, to_}) {
    // Today is just where the picker starts. While it is unchecked, BuildCriteria() sets no bound
    // from it.
    date->Date()->setDate(QDate::currentDate());
    date->SetChecked(false);
  }
  find_->clear();
  subject_->setChecked(true);
  body_->setChecked(true);
  all_->setChecked(true);
  include_deleted_->setChecked(false);
  case_sensitive_->setChecked(false);
}

void CMsgSearchView::EnableSearchControls() {
  setEnabled(true);
  for (QWidget* control : controls_) control->setEnabled(true);
  // Must come last. The loop above enables the advanced filters as well, and this disables them
  // again when the basic layout is showing.
  ShowAdvanced(advanced_shown_);
}

void CMsgSearchView::DisableSearchControls() {
  // In Qt a child disabled explicitly stays disabled when its parent is enabled again. That is why
  // EnableSearchControls() has to go through the same list and not just enable the form.
  for (QWidget* control : controls_) control->setEnabled(false);
  setEnabled(false);
}

bool CMsgSearchView::IsEditing() const {
  // Null when no widget of the application has the focus, for instance while another program is in
  // front.
  const QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && isAncestorOf(focus);
}

MsgSearchCriteria CMsgSearchView::BuildCriteria() const {
  MsgSearchCriteria criteria;
  if (!sender_->currentText().isEmpty()) {
    criteria.sender_set = true;
    criteria.sender = sender_->currentText().toStdString();
  }
  if (!recipient_->currentText().isEmpty()) {
    criteria.recipient_set = true;
    criteria.recipient = recipient_->currentText().toStdString();
  }
  if (from_->IsChecked()) {
    // Either date alone switches the date test on; from_set and to_set then tell which bound
    // applies. The same day in both pickers selects that single day.
    criteria.date_set = true;
    criteria.from_set = true;
    criteria.from = from_->DayStart();
  }
  if (to_->IsChecked()) {
    criteria.date_set = true;
    criteria.to_set = true;
    criteria.to = to_->DayStart();
  }
  // With an empty find text the Subject and Body boxes have no effect. With text but both boxes
  // clear, no message can supply a term that is looked for.
  if (!find_->text().isEmpty()) {
    criteria.text_set = true;
    criteria.text = find_->text().toStdString();
    criteria.search_subject = subject_->isChecked();
    criteria.search_body = body_->isChecked();
  }
  // Both flags start false, so Inbox and Sent Items each set only their own.
  if (all_->isChecked()) {
    criteria.include_sent = true;
    criteria.include_received = true;
  } else if (inbox_->isChecked()) {
    criteria.include_received = true;
  } else if (sent_->isChecked()) {
    criteria.include_sent = true;
  }
  criteria.include_marked_for_delete = include_deleted_->isChecked();
  criteria.case_sensitive = case_sensitive_->isChecked();
  // MatchesMsgSearch() compares this name with the sender to tell sent messages from received
  // ones.
  criteria.user = services_.current_user ? services_.current_user() : std::string();
  return criteria;
}

void CMsgSearchView::OnSearch() {
  // The criteria live only until this call returns, so a callback that needs them longer has to
  // keep a copy.
  const MsgSearchCriteria criteria = BuildCriteria();
  if (services_.search) services_.search(criteria);
}

void CMsgSearchView::OnReset() {
  ResetForm();
  // Called even when ResetForm() returned early because no search is linked.
  if (services_.clear_results) services_.clear_results();
}

}  // namespace vaulder_app
