// The host view: a splitter of the filter tree (top left), the list host with one list per
// object type (top right) and the log pane (bottom). Shown while a session is open.
#ifndef APP_SHELL_HOST_HOST_VIEW_H
#define APP_SHELL_HOST_HOST_VIEW_H

#include <QEvent>
#include <QListView>
#include <QStackedWidget>
#include <QStringListModel>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/central/central_seams.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/users/user_dir_list_view.h"
#include "gui_components/controls/flat_splitter_wnd.h"
#include "gui_components/list/cipher_list_view.h"

namespace platform {
class ProfileSettings;
}

namespace vaulder_app {

// What the list host keeps of a type list for the filter history: the type, its scroll
// position and the user values (object ids) of its selected rows. The user directory keeps
// its own state instead (top row and selected user names): its row values are numbered
// afresh each time the list is refilled, so a user added or gone in between would shift them.
struct ListFilterStateData : FilterStateData {
  int32_t type = 0;
  int32_t scroll = 0;
  std::vector<int64_t> selected;
  std::optional<UserDirFilterState> users;
};

// The list host: one pane per object type, the active type's shown. A pane is an area's list
// view, or an area's view that holds its list with more (a search form, a preview).
class CHostListView : public QStackedWidget {
 public:
  explicit CHostListView(QWidget* parent = nullptr);
  // 1 documents, 2 messages, 3 backup jobs, 4 users; another type is a broken invariant.
  void SetActiveType(int32_t type);
  int32_t GetActiveType() const { return active_type_; }
  vaulder_gui::CCipherListView* TypeView(int32_t type) const;
  // An area's own list view for `type` (1 to 4; owned from then on) in place of the plain one.
  void SetTypeView(int32_t type, vaulder_gui::CCipherListView* view);
  // An area's pane for `type` (1 to 4; owned from then on) in place of the type's pane: `list`
  // is the list inside it, whose place and selection the filter history keeps, and `editing`
  // (may be empty) whether the pane is editing (an in-place rename, a search form with the
  // keyboard focus), when the host's keyboard shortcuts must keep away.
  void SetTypePane(int32_t type, QWidget* pane, vaulder_gui::CCipherListView* list,
                   std::function<bool()> editing = {});
  // The pane shown for `type`: the list view itself unless an area gave a pane around it.
  QWidget* TypePane(int32_t type) const;
  bool IsLabelEditing() const;
  // The active type's scroll position and selection; no active type is a broken invariant.
  std::unique_ptr<ListFilterStateData> GetFilterStateData() const;
  // Restores them on the active type's list (rows whose ids are gone stay unselected); a
  // state of another type restores nothing, logged; no active type is a broken invariant.
  void SetFilterStateData(const FilterStateData& state);

 private:
  int32_t active_type_ = -1;
  vaulder_gui::CCipherListView* views_[4] = {};
  QWidget* panes_[4] = {};
  std::function<bool()> editing_[4];
};

// The log pane: status and log lines, the newest last, at most 1,100 rows (the oldest 101 go
// when a line would make more).
class CHostLogView : public QListView {
 public:
  static constexpr int kMaxRows = 1100;
  static constexpr int kRowsDropped = 101;
  // The event that carries a line to the pane's thread (the log's message 1025).
  static const QEvent::Type kAddMessageEvent;
  // The event that shows a burst of delivered lines at once.
  static const QEvent::Type kFlushEvent;

  // `show_times` read from "Show Log Times" of section "Main Window Settings".
  explicit CHostLogView(platform::ProfileSettings* settings, QWidget* parent = nullptr);
  ~CHostLogView() override;

  // Any thread: copies the text (may be null) and the extra lines and posts them to the pane.
  void AddMessage(const char* text, const std::vector<std::string>* lines = nullptr);
  // The pane that takes the log's lines (none: nullptr), so that no line reaches a message box
  // while the frame stands. It shows them only with `shows_log_lines` ("Show Debug Messages"):
  // the log file's lines name functions and system error numbers, written for whoever reads
  // the file; the pane otherwise shows what happened in the user's words.
  static void SetAsLogPane(CHostLogView* pane, bool shows_log_lines = false);
  void Clear();
  // The rows as shown (lines delivered but not yet shown are shown first).
  QStringList Rows() {
    Flush();
    return model_->stringList();
  }
  // The local time a row starts with (replaced by tests).
  std::function<int64_t()> clock;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Append(const std::string& text);
  // Shows what the delivered lines left: the dropped rows go, the new ones come, the newest in
  // view. Lines arrive in bursts (a sync, a transfer's log), so the model and the view change
  // once per burst instead of once per line.
  void Flush();

  QStringListModel* model_;
  bool show_times_ = false;
  QStringList pending_;         // delivered rows not yet in the model
  int dropped_from_model_ = 0;  // the model's first rows already dropped
  bool flush_posted_ = false;

 public:
  std::function<void()> on_resized;
};

class CHostView : public vaulder_gui::CFlatSplitterWnd, public CentralHostView {
 public:
  explicit CHostView(platform::ProfileSettings* settings, QWidget* parent = nullptr);
  ~CHostView() override;

  // Reads the ratios and the log pane's visibility and lays the panes out.
  void Initialize(HostTreeCentral* central);
  void SetStatusWindowVisible(bool visible);
  bool IsStatusWindowVisible() const { return log_visible_; }
  void RecordRowRatio();
  double RowRatio() const { return row_ratio_; }
  // The tree's share of the width as the user left it (-1: none yet, the tree takes the width
  // its filter names need); it holds through every resize of the window.
  double ColumnRatio() const { return column_ratio_; }
  bool IsEditing() const;
  // Writes the ratios and the visibility (also done at destruction once initialised).
  void SaveSettings();

  CHostTreeView& TreePane() { return *tree_; }
  CHostListView& ListPane() { return *list_; }
  CHostLogView& LogPane() { return *log_; }
  vaulder_gui::CFlatSplitterWnd& InnerSplitter() { return *inner_; }

  // CentralHostView.
  void StartSession() override;
  void StopSession() override;
  void SetActiveType(int32_t type) override;
  std::unique_ptr<FilterStateData> GetFilterStateData() override;
  void SetFilterStateData(const FilterStateData& state) override;
  void EnableViews(bool enable) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  double ReadRatio(const char* entry, const char* fallback, double default_ratio) const;
  int ClientHeight() const;
  // Gives the tree its share of the inner splitter's width now.
  void ApplyColumnRatio();

  platform::ProfileSettings* settings_;
  vaulder_gui::CFlatSplitterWnd* inner_;
  CHostTreeView* tree_;
  CHostListView* list_;
  CHostLogView* log_;
  HostTreeCentral* central_ = nullptr;
  double row_ratio_ = 0.8;
  double column_ratio_ = -1;
  bool log_visible_ = true;
  bool sizing_ = false;
  bool initialised_ = false;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_HOST_HOST_VIEW_H
