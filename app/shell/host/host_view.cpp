/*
 * Builds the session's window from nested splitters: a filter tree beside a stack of four type
 * lists, with a log pane below both. Log lines may come from other threads, so they travel to the
 * pane as posted events and are gathered there into one model update per burst. The host view
 * keeps the two splitter shares as ratios, applies them again on each resize and stores them in
 * the profile settings. Initialize must run first, because sizing and recording do nothing until
 * it has set the ratios.
 */
#include "app/shell/host/host_view.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "engine/base/date_time_format.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/log_file.h"
#include "platform/profile_settings.h"

namespace vaulder_app {

namespace {

constexpr char kSettingsSection[] = "Main Window Settings";
// Smallest size, in pixels, asked for a visible pane, so that a ratio of 0 or 1 cannot make one
// vanish.
constexpr int kMinimumPane = 10;

// A line on its way to the pane: the copies are the event's own, freed with it even when the
// event is never delivered.
class AddMessageEvent final : public QEvent {
 public:
  AddMessageEvent(std::string text, std::vector<std::string> lines)
      : QEvent(CHostLogView::kAddMessageEvent), text(std::move(text)), lines(std::move(lines)) {}
  std::string text;
  std::vector<std::string> lines;
};

// Guards the pane pointer and its flag, because log lines can be written on a thread other than
// the one that makes and destroys the pane.
std::mutex g_pane_mutex;
CHostLogView* g_pane = nullptr;
bool g_pane_shows_log_lines = false;  // guarded by g_pane_mutex

// Runs as the log's callback. The mutex stays held during AddMessage, so the pane's destructor,
// which needs it to clear g_pane, cannot finish while a line is being posted.
void ShowLogLine(const char* line) {
  const std::lock_guard<std::mutex> lock(g_pane_mutex);
  if (g_pane != nullptr && g_pane_shows_log_lines) g_pane->AddMessage(line);
}

}  // namespace

// Qt reserves the requested number if it is still free and another one otherwise, so events must
// be compared with this constant and not with the number.
const QEvent::Type CHostLogView::kAddMessageEvent =
    static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 1025));
const QEvent::Type CHostLogView::kFlushEvent =
    static_cast<QEvent::Type>(QEvent::registerEventType());

// ---- List host ----

CHostListView::CHostListView(QWidget* parent) : QStackedWidget(parent) {
  // The type lists stay empty until their areas fill them.
  for (int i = 0; i < 4; ++i) {
    // views_ holds the list of a type and panes_ the widget shown for it. They are the same object
    // until SetTypePane installs a pane that contains its list.
    views_[i] = new vaulder_gui::CCipherListView(this);
    panes_[i] = views_[i];
    addWidget(views_[i]);
  }
}

QWidget* CHostListView::TypePane(int32_t type) const {
  return type >= 1 && type <= 4 ? panes_[type - 1] : nullptr;
}

vaulder_gui::CCipherListView* CHostListView::TypeView(int32_t type) const {
  return type >= 1 && type <= 4 ? views_[type - 1] : nullptr;
}

void CHostListView::SetTypeView(int32_t type, vaulder_gui::CCipherListView* view) {
  SetTypePane(type, view, view);
}

// Replaces the widget of one type, and deletes the old one, so pointers got earlier from TypePane
// or TypeView for this type are no longer valid. The list must be the pane itself or lie somewhere
// inside it.
void CHostListView::SetTypePane(int32_t type, QWidget* pane, vaulder_gui::CCipherListView* list,
                                std::function<bool()> editing) {
  if (type < 1 || type > 4 || pane == nullptr || list == nullptr ||
      (list != pane && !pane->isAncestorOf(list))) {
    vaulder::FatalErrorText(__FILE__, "CHostListView::SetTypePane", __LINE__, "HostView");
  }
  QWidget*& slot = panes_[type - 1];
  // Noted before the swap, because removing the current widget makes the stack choose another one.
  const bool shown = currentWidget() == slot;
  // The new pane goes in at the old one's index and pushes it up by one; after the removal it
  // holds the same position in the stack.
  insertWidget(indexOf(slot), pane);
  removeWidget(slot);
  delete slot;
  slot = pane;
  views_[type - 1] = list;
  editing_[type - 1] = std::move(editing);
  if (shown) setCurrentWidget(pane);
}

// The type runs from 1 to 4 and indexes the arrays as type - 1. The other methods that work on the
// active list treat it as fatal if no valid type has been set.
void CHostListView::SetActiveType(int32_t type) {
  if (type < 1 || type > 4) {
    vaulder::FatalErrorText(__FILE__, "CHostListView::SetActiveType", __LINE__, "HostView");
  }
  setCurrentWidget(panes_[type - 1]);
  active_type_ = type;
}

// Saves what the user sees in the active list: scroll position and selected rows. Rows are kept by
// their user data and not by number, so they can be found again after the list was refilled or
// sorted.
std::unique_ptr<ListFilterStateData> CHostListView::GetFilterStateData() const {
  if (active_type_ < 1 || active_type_ > 4) {
    vaulder::FatalErrorText(__FILE__, "CHostListView::GetFilterStateData", __LINE__, "HostView");
  }
  auto state = std::make_unique<ListFilterStateData>();
  state->type = active_type_;
  // The user directory list describes its own state, so the generic scroll and selection are not
  // read for it.
  if (const auto* users = dynamic_cast<const CUserDirListView*>(views_[active_type_ - 1])) {
    state->users = users->GetFilterState();
    return state;
  }
  const vaulder_gui::CCipherListCtrl* list = views_[active_type_ - 1]->List();
  if (list == nullptr) return state;  // the type's area has not made its list
  state->scroll = list->verticalScrollBar()->value();
  QModelIndexList rows = list->selectionModel()->selectedRows();
  // Qt promises no order for selected rows; sorting stores them from top to bottom, which decides
  // the current row on restoring.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& row : rows) {
    state->selected.push_back(list->Cells().GetRowUserData(row.row()));
  }
  return state;
}

// The counterpart of GetFilterStateData. A state saved for another type is logged and ignored,
// since its ids would mean nothing in this list.
void CHostListView::SetFilterStateData(const FilterStateData& state) {
  if (active_type_ < 1 || active_type_ > 4) {
    vaulder::FatalErrorText(__FILE__, "CHostListView::SetFilterStateData", __LINE__, "HostView");
  }
  const auto* list_state = dynamic_cast<const ListFilterStateData*>(&state);
  if (list_state == nullptr || list_state->type != active_type_) {
    vaulder::WriteLogLine("CHostListView::SetFilterStateData: a state of another list");
    return;
  }
  if (auto* users = dynamic_cast<CUserDirListView*>(views_[active_type_ - 1])) {
    if (list_state->users) {
      UserDirFilterState restored = *list_state->users;
      // The filter id comes from the state passed in and replaces the one in the saved user part.
      restored.filter_id = state.filter_id;
      users->SetFilterState(restored);
    }
    return;
  }
  vaulder_gui::CCipherListCtrl* list = views_[active_type_ - 1]->List();
  if (list == nullptr) return;
  QItemSelectionModel* selection = list->selectionModel();
  selection->clearSelection();
  bool current = false;
  for (const int64_t id : list_state->selected) {
    const int32_t row = list->Cells().FindRowByUserData(id);
    // A row that has gone since the state was saved is skipped.
    if (row < 0) continue;
    const QModelIndex index = list->Cells().index(row, 0);
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first row found becomes the current one. NoUpdate moves only the current index; the
    // selection built so far stays.
    if (!current) selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    current = true;
  }
  // Comes last, because making a row current can scroll the list by itself.
  list->verticalScrollBar()->setValue(list_state->scroll);
}

bool CHostListView::IsLabelEditing() const {
  if (active_type_ < 1 || active_type_ > 4) {
    vaulder::FatalErrorText(__FILE__, "CHostListView::IsLabelEditing", __LINE__, "HostView");
  }
  const std::function<bool()>& editing = editing_[active_type_ - 1];
  // A pane installed without an editing function counts as not being edited.
  return editing && editing();
}

// ---- Log pane ----

CHostLogView::CHostLogView(platform::ProfileSettings* settings, QWidget* parent)
    : QListView(parent), model_(new QStringListModel(this)) {
  // Replaceable, so that the time put before a row can be controlled from outside.
  clock = [] { return QDateTime::currentSecsSinceEpoch(); };
  setModel(model_);
  setEditTriggers(NoEditTriggers);
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Other members' names and subjects reach the pane: plain text only.
  setTextElideMode(Qt::ElideNone);
  const std::optional<std::string> times =
      settings != nullptr ? settings->GetProfileString(kSettingsSection, "Show Log Times")
                          : std::nullopt;
  // Only the exact text "true" turns the times on; a missing entry or missing settings leave them
  // off.
  show_times_ = times.has_value() && *times == "true";
}

CHostLogView::~CHostLogView() {
  bool was_pane = false;
  {
    const std::lock_guard<std::mutex> lock(g_pane_mutex);
    // A pane that is not the log's current one must leave the log's callback alone, as it belongs
    // to another pane.
    was_pane = g_pane == this;
    if (was_pane) g_pane = nullptr;
  }
  // The log's own lock is taken outside the pane's: a line being written holds them the other
  // way round.
  if (was_pane) vaulder::SetLogPane(nullptr);
}

// Pass null to detach. The pointer is set before the callback is installed, so the first line
// logged already finds its pane. With shows_log_lines false the callback drops log lines, while
// direct calls of AddMessage still show.
void CHostLogView::SetAsLogPane(CHostLogView* pane, bool shows_log_lines) {
  {
    const std::lock_guard<std::mutex> lock(g_pane_mutex);
    g_pane = pane;
    g_pane_shows_log_lines = shows_log_lines;
  }
  vaulder::SetLogPane(pane != nullptr ? &ShowLogLine : nullptr);
}

// Can be called from any thread while the pane exists: it copies the texts and posts them, and Qt
// owns the event from then on. A null text becomes an empty one, which adds no row.
void CHostLogView::AddMessage(const char* text, const std::vector<std::string>* lines) {
  QCoreApplication::postEvent(
      this, new AddMessageEvent(text != nullptr ? std::string(text) : std::string(),
                                lines != nullptr ? *lines : std::vector<std::string>{}));
}

void CHostLogView::Clear() {
  pending_.clear();
  // Counts rows of the model that is emptied next; left standing, it would make the next flush
  // remove new rows.
  dropped_from_model_ = 0;
  model_->setStringList({});
}

// Makes one pending row per non-empty line: "a\n\nb" gives the two rows "a" and "b". With times
// on, each row gets the time at which it is handled here, not the time it was posted.
void CHostLogView::Append(const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      QString row = QString::fromUtf8(text.data() + start, static_cast<qsizetype>(end - start));
      if (show_times_) {
        row = QString::fromStdString(vaulder::DateTimeFormat(clock())) + " - " + row;
      }
      pending_.append(std::move(row));
    }
    start = end + 1;
  }
}

// Brings the model up to date in two steps: first the old rows marked for dropping go, then the
// pending ones are added with a single insert. The view scrolls to the end only if something was
// added.
void CHostLogView::Flush() {
  if (dropped_from_model_ > 0) {
    model_->removeRows(0, dropped_from_model_);
    dropped_from_model_ = 0;
  }
  if (pending_.isEmpty()) return;
  const int at = model_->rowCount();
  model_->insertRows(at, static_cast<int>(pending_.size()));
  for (qsizetype i = 0; i < pending_.size(); ++i) {
    model_->setData(model_->index(at + static_cast<int>(i)), pending_[i]);
  }
  pending_.clear();
  scrollToBottom();
}

// Messages only change the pending rows and the drop count; the model is left alone until the
// flush event, so a burst of lines does not cost a view update each.
bool CHostLogView::event(QEvent* event) {
  if (event->type() == kFlushEvent) {
    flush_posted_ = false;
    Flush();
    return true;
  }
  if (event->type() != kAddMessageEvent) return QListView::event(event);
  auto* message = static_cast<AddMessageEvent*>(event);
  Append(message->text);
  for (const std::string& line : message->lines) {
    if (!line.empty()) Append(line);
  }
  // At most kMaxRows after each message: the oldest kRowsDropped go, shown rows first.
  const int shown = model_->rowCount() - dropped_from_model_;
  if (shown + pending_.size() > kMaxRows) {
    // If fewer rows are shown than must go, the rest comes off the front of the pending ones,
    // which are newer. With kRowsDropped no larger than kMaxRows, enough are pending, because the
    // total has just passed kMaxRows.
    const int from_model = std::min(kRowsDropped, shown);
    dropped_from_model_ += from_model;
    pending_.erase(pending_.begin(), pending_.begin() + (kRowsDropped - from_model));
  }
  if (!flush_posted_) {
    // Behind the lines already posted: one flush for the burst.
    flush_posted_ = true;
    QCoreApplication::postEvent(this, new QEvent(kFlushEvent), Qt::LowEventPriority);
  }
  return true;
}

void CHostLogView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  if (on_resized) on_resized();
}

// ---- Host view ----

CHostView::CHostView(platform::ProfileSettings* settings, QWidget* parent)
    : CFlatSplitterWnd(Qt::Vertical, parent),
      settings_(settings),
      inner_(new vaulder_gui::CFlatSplitterWnd(Qt::Horizontal, this)),
      tree_(new CHostTreeView(inner_)),
      list_(new CHostListView(inner_)),
      log_(new CHostLogView(settings, this)) {
  addWidget(inner_);
  addWidget(log_);
  inner_->addWidget(tree_);
  inner_->addWidget(list_);
  setChildrenCollapsible(false);
  inner_->setChildrenCollapsible(false);
  tree_->Initialize(settings);
  // The log pane changes height whenever the bar above it moves, so its resize records the row
  // ratio too.
  log_->on_resized = [this] { RecordRowRatio(); };
  connect(this, &QSplitter::splitterMoved, this, [this] { RecordRowRatio(); });
  // The user's drag of the bar between the tree and the list sets the tree's share.
  connect(inner_, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = inner_->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total > 0) column_ratio_ = static_cast<double>(sizes.value(0)) / total;
  });
}

CHostView::~CHostView() {
  // The central pointer is set by Initialize alone. A view that never got that far has no sizes
  // worth keeping and must not overwrite the stored ones.
  if (central_ != nullptr) SaveSettings();
}

// Takes the stored text, or the fallback if there is none. Text that does not start with a number,
// or a number outside 0 to 1, gives the default: "abc" and "1.5" both do, while "0.35" gives 0.35.
double CHostView::ReadRatio(const char* entry, const char* fallback, double default_ratio) const {
  const std::optional<std::string> text =
      settings_ != nullptr ? settings_->GetProfileString(kSettingsSection, entry) : std::nullopt;
  const std::string value = text.value_or(fallback);
  char* end = nullptr;
  const double ratio = std::strtod(value.c_str(), &end);
  if (end == value.c_str() || ratio < 0.0 || ratio > 1.0) return default_ratio;
  return ratio;
}

// At least 1, since the result is used as a divisor.
int CHostView::ClientHeight() const { return std::max(height(), 1); }

void CHostView::Initialize(HostTreeCentral* central) {
  if (central == nullptr) {
    vaulder::FatalErrorText(__FILE__, "CHostView::Initialize", __LINE__, "HostView");
  }
  central_ = central;
  row_ratio_ = ReadRatio("Row Splitter Ratio", "0.80", 0.80);
  const int h = ClientHeight();
  setSizes({std::max(static_cast<int>(h * row_ratio_), kMinimumPane),
            std::max(static_cast<int>(h * (1.0 - row_ratio_)), kMinimumPane)});
  // The view may not have its size yet (hidden behind the splash until a session opens): the
  // ratio is applied again whenever it is resized.
  const bool column_stored =
      settings_ != nullptr &&
      settings_->GetProfileString(kSettingsSection, "Column Splitter Ratio").has_value();
  // A ratio of -1 means that the user has none and ApplyColumnRatio picks the width. An entry that
  // exists but cannot be read gives 0.2 instead.
  column_ratio_ = column_stored ? ReadRatio("Column Splitter Ratio", "0.2", 0.2) : -1;
  ApplyColumnRatio();
  tree_->SetCentral(central);
  // Must be set before the call below, which returns at once on a view that is not initialised.
  initialised_ = true;
  const std::optional<std::string> visible =
      settings_ != nullptr ? settings_->GetProfileString(kSettingsSection, "Status Window Visible")
                           : std::nullopt;
  // A missing entry shows the log pane; "0" or text that is not a number hides it.
  SetStatusWindowVisible(!visible.has_value() || std::atoi(visible->c_str()) != 0);
}

void CHostView::ApplyColumnRatio() {
  const int w = std::max(inner_->width(), 1);
  int tree_width = 0;
  if (column_ratio_ >= 0) {
    tree_width = static_cast<int>(w * column_ratio_);
  } else {
    // Without a ratio of the user's own, the tree is at least as wide as its filter names with
    // their counts need (a fifth of a small window cuts them off), but never more than half.
    tree_width = std::max(static_cast<int>(w * 0.2), std::min(tree_->PreferredWidth(), w / 2));
  }
  // Restored to its former value instead of false, because resizeEvent calls this with the flag
  // already set and still needs it afterwards.
  const bool was_sizing = sizing_;
  sizing_ = true;
  inner_->setSizes({std::max(tree_width, kMinimumPane), std::max(w - tree_width, kMinimumPane)});
  sizing_ = was_sizing;
}

// Shows or hides the log pane and divides the height anew. While sizing_ is set, the resize this
// causes in the pane is not taken for a drag by the user.
void CHostView::SetStatusWindowVisible(bool visible) {
  if (!initialised_) return;
  const int h = ClientHeight();
  const bool was_sizing = sizing_;
  sizing_ = true;
  if (visible) {
    log_->show();
    const int upper = std::max(static_cast<int>(h * row_ratio_), kMinimumPane);
    setSizes({upper, std::max(h - upper, kMinimumPane)});
  } else {
    if (log_visible_ && log_->isVisible()) {
      // Keeps the present share before hiding, so that showing the pane again restores it: 600 of
      // 800 pixels gives 0.75, and later 600 and 200 again.
      row_ratio_ = static_cast<double>(sizes().value(0)) / h;
    }
    log_->hide();
    setSizes({std::max(h, kMinimumPane), 0});
  }
  sizing_ = was_sizing;
  log_visible_ = visible;
}

// Accepts only changes made by the user: the view's own sizing, the time before Initialize and a
// hidden log pane would give a share nobody chose.
void CHostView::RecordRowRatio() {
  if (sizing_ || !initialised_ || !log_visible_) return;
  row_ratio_ = static_cast<double>(sizes().value(0)) / ClientHeight();
}

bool CHostView::IsEditing() const {
  // Qt opens an item's text editor as a child of the tree's viewport, so a visible line edit there
  // means a label is being edited.
  const auto* editor = tree_->Tree().viewport()->findChild<QLineEdit*>();
  return (editor != nullptr && editor->isVisible()) || list_->IsLabelEditing();
}

void CHostView::SaveSettings() {
  if (settings_ == nullptr) return;
  char text[32];
  // The share as the tree has it now (the default width, or the user's ratio).
  const QList<int> columns = inner_->sizes();
  const int w = std::max(columns.value(0) + columns.value(1), 1);
  const double column =
      column_ratio_ >= 0 ? column_ratio_ : static_cast<double>(columns.value(0)) / w;
  std::snprintf(text, sizeof text, "%.4f", column);
  (void)settings_->WriteProfileString(kSettingsSection, "Column Splitter Ratio", text);
  // With the log pane hidden the upper part has the full height, so no row ratio is written and
  // the stored one stays.
  if (log_visible_) {
    std::snprintf(text, sizeof text, "%.4f",
                  static_cast<double>(sizes().value(0)) / ClientHeight());
    (void)settings_->WriteProfileString(kSettingsSection, "Row Splitter Ratio", text);
  }
  (void)settings_->WriteProfileString(kSettingsSection, "Status Window Visible",
                                      log_visible_ ? "1" : "0");
}

// The base class divides the new size in its own way first; then both ratios are applied again.
// The flag covers the whole sequence, otherwise sizes in between would be recorded as the user's
// ratio.
void CHostView::resizeEvent(QResizeEvent* event) {
  sizing_ = true;
  CFlatSplitterWnd::resizeEvent(event);
  SetStatusWindowVisible(log_visible_);
  if (initialised_) ApplyColumnRatio();
  sizing_ = false;
}

void CHostView::StartSession() { tree_->StartSession(); }

void CHostView::StopSession() {
  tree_->ClearTree();
  log_->Clear();
}

void CHostView::SetActiveType(int32_t type) { list_->SetActiveType(type); }

std::unique_ptr<FilterStateData> CHostView::GetFilterStateData() {
  return list_->GetFilterStateData();
}

void CHostView::SetFilterStateData(const FilterStateData& state) {
  list_->SetFilterStateData(state);
}

// The log pane is left enabled, so it can still be scrolled while the tree and the lists are
// blocked.
void CHostView::EnableViews(bool enable) {
  tree_->setEnabled(enable);
  list_->setEnabled(enable);
}

}  // namespace vaulder_app
