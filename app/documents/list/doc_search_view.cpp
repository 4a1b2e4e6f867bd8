/*
 * Builds the search form with fixed pixel positions and turns what the user entered into a search
 * record. SetSizes has to come before any call that needs a height, and Link before FillUserLists
 * has an effect; Initialize fills the fixed lists that FillUserLists then sets to their defaults.
 * Search and Return in the find field both go through BuildCriteria to the linked search callback,
 * while Reset refills the form before clearing the results. The order of the control list is
 * shared state: its front part is what ShowAdvanced switches on and off.
 */
#include "app/documents/list/doc_search_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "app/widgets/form_helpers.h"
#include "engine/base/fatal_error.h"
#include "gui_components/utilities/help_request.h"

namespace vaulder_app {

namespace {

// The index in this list picks the criteria flag in BuildCriteria, so both must keep the same
// order.
constexpr const char* kRelations[] = {"Shared with", "Is Reader",     "Is Author", "Is Manager",
                                      "Creator",     "Last modifier", "Locked by"};
// The first text is shown and the second is stored as the item's data, which is what BuildCriteria
// hands over: "(only me)" becomes "/".
constexpr const char* kUserPatterns[][2] = {{"(any user)", kSearchAnyUser},
                                            {"(any other user)", kSearchAnyOtherUser},
                                            {"(only me)", kSearchOnlyMe},
                                            {"(no user)", kSearchNoUser}};
// Same order as `fields_`: BuildCriteria reads the check boxes by index, and FillUserLists checks
// the first three.
constexpr const char* kFieldTitles[] = {"Name",  "Folder", "Description", "Content",
                                        "Notes", "Tasks",  "Flags",       "Version Descriptions"};
// Must equal the number of controls placed in `controls_` before the text filter, or ShowAdvanced
// would switch the wrong ones.
constexpr int kAdvancedCount = 13;
// Where the advanced filters start: just below the basic height.
constexpr int kAdvancedTop = 155;

}  // namespace

CDocSearchView::CDocSearchView(QWidget* parent) : QWidget(parent) {
  resize(kFormWidth, kFormHeight);
  // The advanced part (the first 13 controls).
  auto* advanced_group =
      PlaceWidget(new QGroupBox("Advanced Filters", this), 6, kAdvancedTop, 588, 118);
  auto* user_label = PlaceWidget(new QLabel("User:", this), 16, kAdvancedTop + 24, 50, 22);
  relation_ = PlaceWidget(new QComboBox(this), 70, kAdvancedTop + 22, 120, 24);
  user_ = PlaceWidget(new QComboBox(this), 196, kAdvancedTop + 22, 170, 24);
  auto* status_label = PlaceWidget(new QLabel("Status:", this), 16, kAdvancedTop + 54, 50, 22);
  status_ = PlaceWidget(new QComboBox(this), 70, kAdvancedTop + 52, 296, 24);
  status_->setEditable(true);
  status_->setInsertPolicy(QComboBox::NoInsert);
  auto* date_label = PlaceWidget(new QLabel("Date:", this), 16, kAdvancedTop + 84, 50, 22);
  date_kind_ = PlaceWidget(new QComboBox(this), 70, kAdvancedTop + 82, 120, 24);
  from_ = PlaceWidget(new CheckedDateEdit(this), 196, kAdvancedTop + 82, 150, 24);
  PlaceWidget(new QLabel("-", this), 350, kAdvancedTop + 84, 10, 22);
  to_ = PlaceWidget(new CheckedDateEdit(this), 362, kAdvancedTop + 82, 150, 24);
  auto* size_label = PlaceWidget(new QLabel("Size:", this), 380, kAdvancedTop + 24, 40, 22);
  size_kind_ = PlaceWidget(new QComboBox(this), 420, kAdvancedTop + 22, 80, 24);
  size_ = PlaceWidget(new QLineEdit(this), 506, kAdvancedTop + 22, 56, 24);
  // At most 18 digits can be typed, so the value fits the 64-bit number that BuildCriteria reads
  // from it.
  size_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,18}"), size_));
  PlaceWidget(new QLabel("KB", this), 566, kAdvancedTop + 24, 24, 22);
  // The advanced controls go first because ShowAdvanced addresses them by position. The "-" and
  // "KB" labels and the Help button are left out, so they follow the enabled state of the form
  // itself.
  controls_ = {advanced_group, user_label, relation_, user_,      status_label, status_, date_label,
               date_kind_,     from_,      to_,       size_label, size_kind_,   size_};

  // The text filter, always shown.
  auto* text_group = PlaceWidget(new QGroupBox("Document Text Filter", this), 6, 2, 588, 148);
  auto* find_label = PlaceWidget(new QLabel("Find:", this), 16, 28, 40, 22);
  find_ = PlaceWidget(new QLineEdit(this), 60, 26, 390, 24);
  controls_.push_back(text_group);
  controls_.push_back(find_label);
  controls_.push_back(find_);
  for (int i = 0; i < 8; ++i) {
    // Two rows of four: box 5 lands at x = 60 + 1 * 92 = 152, y = 56 + 22 = 78. The last box is
    // wider for its long title and ends at 336 + 150 = 486, just left of the buttons.
    const int x = 60 + (i % 4) * 92;
    const int y = 56 + (i / 4) * 22;
    fields_[i] = PlaceWidget(new QCheckBox(kFieldTitles[i], this), x, y, i == 7 ? 150 : 90, 20);
  }
  // The template's order: Name, Folder, Description, Content, Notes, Tasks, Flags, Versions.
  for (QCheckBox* field : fields_) controls_.push_back(field);
  include_deleted_ =
      PlaceWidget(new QCheckBox("Include Documents Marked for Delete", this), 60, 102, 260, 20);
  case_sensitive_ = PlaceWidget(new QCheckBox("Case Sensitive Search", this), 60, 124, 260, 20);
  search_ = PlaceWidget(new QPushButton("&Search", this), 490, 24, 96, 26);
  search_->setDefault(true);
  reset_ = PlaceWidget(new QPushButton("&Reset", this), 490, 56, 96, 26);
  advanced_ = PlaceWidget(new QPushButton("&Advanced >>", this), 490, 88, 96, 26);
  auto* help = PlaceWidget(new QPushButton("Help", this), 490, 118, 96, 26);
  controls_.insert(controls_.end(),
                   {include_deleted_, case_sensitive_, search_, reset_, advanced_});
  QObject::connect(search_, &QPushButton::clicked, this, [this] { OnSearch(); });
  QObject::connect(reset_, &QPushButton::clicked, this, [this] { OnReset(); });
  QObject::connect(advanced_, &QPushButton::clicked, this, [this] { OnAdvanced(); });
  QObject::connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  QObject::connect(find_, &QLineEdit::returnPressed, this, [this] { OnSearch(); });
}

// Clears each list before filling it, so a second call adds no duplicates. The date kind chosen
// here lasts until FillUserLists selects "Last modified".
void CDocSearchView::Initialize() {
  relation_->clear();
  for (const char* relation : kRelations) relation_->addItem(relation);
  relation_->setCurrentIndex(0);
  date_kind_->clear();
  date_kind_->addItems({"Created", "Last modified"});
  date_kind_->setCurrentIndex(0);
  size_kind_->clear();
  size_kind_->addItems({"At least", "At most"});
  size_kind_->setCurrentIndex(0);
}

void CDocSearchView::Link(DocSearchFormServices services) {
  services_ = std::move(services);
  linked_ = true;
}

// Both values start at 0, so this must run before BasicHeight, ShowAdvanced, EnableControls or
// OnAdvanced, which all check them through GetSizes.
void CDocSearchView::SetSizes(int full_height, double basic_ratio) {
  if (full_height <= 0 || basic_ratio <= 0) VAULDER_FATAL("CDocSearchView::SetSizes");
  full_height_ = full_height;
  basic_ratio_ = basic_ratio;
}

void CDocSearchView::GetSizes() const {
  if (full_height_ <= 0 || basic_ratio_ <= 0) VAULDER_FATAL("CDocSearchView::GetSizes");
}

// The fraction is cut off: 280 * 0.546 = 152.88 gives 152, which stays above the advanced filters
// starting at 155.
int CDocSearchView::BasicHeight() const {
  GetSizes();
  return static_cast<int>(full_height_ * basic_ratio_);
}

// Sets the state, the button text, the enabled state of the advanced controls and the form height
// together. It does not tell the pane; OnAdvanced does that.
void CDocSearchView::ShowAdvanced(bool shown) {
  advanced_shown_ = shown;
  advanced_->setText(shown ? "&Advanced <<" : "&Advanced >>");
  for (int i = 0; i < kAdvancedCount; ++i) controls_[static_cast<size_t>(i)]->setEnabled(shown);
  GetSizes();
  // A form without height sits in a hidden row and stays at 0, so changing the advanced state does
  // not open it.
  const int height = this->height() <= 0 ? 0 : (shown ? full_height_ : BasicHeight());
  resize(width(), height);
}

// Also serves as the reset. It leaves the advanced part shown or hidden as it was, and clears the
// check marks of the dates without setting new dates.
void CDocSearchView::FillUserLists() {
  if (!linked_) return;
  relation_->setCurrentIndex(0);
  user_->clear();
  for (const auto& pattern : kUserPatterns) user_->addItem(pattern[0], QString(pattern[1]));
  std::vector<std::string> names =
      services_.user_names ? services_.user_names() : std::vector<std::string>{};
  // Sorted apart from the patterns, which therefore stay on top of the list.
  std::sort(names.begin(), names.end(), CaseInsensitiveLess);
  for (const std::string& name : names) {
    user_->addItem(QString::fromStdString(name), QString::fromStdString(name));
  }
  // Adding items to an empty combo box selects the first one, so the selection is removed again;
  // an empty text is what turns the user test off.
  user_->setCurrentIndex(-1);
  status_->clear();
  if (services_.status_texts) {
    QStringList texts;
    for (const std::string& text : services_.status_texts()) texts << QString::fromStdString(text);
    texts.sort();
    status_->addItems(texts);
  }
  status_->setCurrentIndex(-1);
  // BuildCriteria reads the status text and not the index, so the text has to be empty as well.
  status_->setEditText(QString());
  date_kind_->setCurrentIndex(1);
  from_->SetChecked(false);
  to_->SetChecked(false);
  size_kind_->setCurrentIndex(0);
  size_->clear();
  find_->clear();
  for (int i = 0; i < 8; ++i) fields_[i]->setChecked(i < 3);
  include_deleted_->setChecked(false);
  case_sensitive_->setChecked(false);
}

// Enables everything first; ShowAdvanced must come last to disable the advanced controls again
// when that part is closed.
void CDocSearchView::EnableControls() {
  setEnabled(true);
  for (QWidget* control : controls_) control->setEnabled(true);
  ShowAdvanced(advanced_shown_);
}

void CDocSearchView::DisableControls() {
  for (QWidget* control : controls_) control->setEnabled(false);
  setEnabled(false);
}

// Looks two levels up, so focus on a control of the form counts, and so does focus on a direct
// child of such a control. Focus on the form itself does not.
bool CDocSearchView::IsEditing() const {
  const QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) return false;
  const QWidget* parent = focus->parentWidget();
  return parent == this || (parent != nullptr && parent->parentWidget() == this);
}

// A filter is switched on by its content: an empty field leaves its flag false and its value at
// the default.
DocSearchCriteria CDocSearchView::BuildCriteria() const {
  DocSearchCriteria criteria;
  if (!user_->currentText().isEmpty()) {
    criteria.user_on = true;
    // Exactly one relation is set. The index is clamped, so having no selection (-1) counts as
    // "Shared with".
    bool* relations[] = {&criteria.shared_with, &criteria.is_reader, &criteria.is_author,
                         &criteria.is_manager,  &criteria.creator,   &criteria.last_modifier,
                         &criteria.locked_by};
    *relations[std::clamp(relation_->currentIndex(), 0, 6)] = true;
    const QVariant pattern = user_->currentData();
    criteria.user = (pattern.isValid() ? pattern.toString() : user_->currentText()).toStdString();
  }
  if (!status_->currentText().isEmpty()) {
    criteria.status_on = true;
    criteria.status = status_->currentText().toStdString();
  }
  criteria.date_modified = date_kind_->currentIndex() == 1;
  const auto day = [](const CheckedDateEdit* edit) {
    // Yields the start of the chosen day. The worker cuts document times to their day too, which
    // makes the "to" day inclusive.
    const QDate date = edit->Date()->date();
    return LocalDayStart(date.year(), date.month(), date.day());
  };
  if (from_->IsChecked()) {
    criteria.date_on = true;
    criteria.from_given = true;
    criteria.from = day(from_);
  }
  if (to_->IsChecked()) {
    criteria.date_on = true;
    criteria.to_given = true;
    criteria.to = day(to_);
  }
  // An entered 0 counts as given, unlike an empty field.
  if (!size_->text().isEmpty()) {
    criteria.size_on = true;
    const int64_t size = size_->text().toLongLong();
    if (size_kind_->currentIndex() == 0) {
      criteria.minimum_given = true;
      criteria.minimum = size;
    } else {
      criteria.maximum_given = true;
      criteria.maximum = size;
    }
  }
  // The field check boxes matter just with a text, so without one their flags stay false even
  // though three boxes are checked by default.
  if (!find_->text().isEmpty()) {
    criteria.text_on = true;
    criteria.text = find_->text().toStdString();
    criteria.in_name = fields_[0]->isChecked();
    criteria.in_folder = fields_[1]->isChecked();
    criteria.in_description = fields_[2]->isChecked();
    criteria.in_content = fields_[3]->isChecked();
    criteria.in_notes = fields_[4]->isChecked();
    criteria.in_tasks = fields_[5]->isChecked();
    criteria.in_flags = fields_[6]->isChecked();
    criteria.in_version_descriptions = fields_[7]->isChecked();
  }
  criteria.include_deleted = include_deleted_->isChecked();
  criteria.case_sensitive = case_sensitive_->isChecked();
  return criteria;
}

void CDocSearchView::OnSearch() {
  const DocSearchCriteria criteria = BuildCriteria();
  if (services_.search) services_.search(criteria);
}

void CDocSearchView::OnReset() {
  FillUserLists();
  if (services_.clear_results) services_.clear_results();
}

void CDocSearchView::OnAdvanced() {
  GetSizes();
  // The height of the state about to be entered: from the basic form 280, from the full form 152
  // with the default sizes. The row is resized first because ShowAdvanced looks at the form's
  // current height and keeps a 0.
  const int height = advanced_shown_ ? BasicHeight() : full_height_;
  if (services_.set_row_height) services_.set_row_height(height);
  ShowAdvanced(!advanced_shown_);
}

}  // namespace vaulder_app
