// The backup view: CBackupView, the child window the host list view holds while the active
// type is backup jobs, with CBackupListView, the job list on the program's cipher list. The
// list is the backup interface's BackupListView: rows by job id, eight text columns, the
// layout under "Backup Type Settings"/"Backup List", the tooltip of a row, the filter state of
// filter 301, the context menu (menu 56, through `context_menu`), a double click editing the
// job and a selection change updating the status count.
// GUI thread only.
#ifndef APP_BACKUP_BACKUP_LIST_VIEW_H
#define APP_BACKUP_BACKUP_LIST_VIEW_H

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/backup_seams.h"
#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/list/cipher_list_view.h"

namespace vaulder_app {

class CBackupInterface;

enum BackupListColumn : int32_t {
  kBackupJobName = 0,
  kBackupLocal,
  kBackupStatus,
  kBackupSchedule,
  kBackupFiles,
  kBackupSize,
  kBackupElapsed,
  kBackupLastRun,
  kBackupColumnCount
};

// The images of the list (the program's image numbers).
constexpr int32_t kBackupHeaderImage = 46;
constexpr int32_t kBackupLocalImage = 47;
constexpr int32_t kBackupRemoteImage = 48;

// The saved list position and selection of filter 301.
struct BackupFilterStateData {
  uint32_t filter_id = kBackupJobsFilter;
  int32_t top_index = -1;
  std::vector<uint64_t> selected_ids;
};

// The cell texts of a row (what SetJobRow writes), without a widget.
std::vector<std::string> BackupRowTexts(const BackupJobRow& row);

class CBackupListView final : public vaulder_gui::CCipherListView, public BackupListView {
 public:
  explicit CBackupListView(QWidget* parent = nullptr);
  ~CBackupListView() override;

  // Makes the list, its columns and images, and loads the saved layout.
  void InitializeList();
  void SetBackupInterface(CBackupInterface* backup) { backup_ = backup; }
  // The context menu's request at a global point; the shell opens menu 56 there.
  std::function<void(const QPoint&)> context_menu;

  // BackupListView
  void Clear() override;
  void SetRowsUserData(const std::vector<uint64_t>& ids) override;
  void SetJobRow(const BackupJobRow& row) override;
  void DeleteRow(uint64_t id) override;
  bool HasRow(uint64_t id) override;
  std::vector<uint64_t> SelectedIds() override;
  int32_t RowCount() override;
  std::vector<std::string> GetJobNames() override;
  void Redisplay() override;
  void EnsureRowVisible(uint64_t id) override;
  void SelectAll() override;

  BackupFilterStateData GetFilterStateData() const;
  // A state of another filter is a broken invariant; ids without a row are skipped.
  void SetFilterStateData(const BackupFilterStateData& state);

  void GetToolTipText(int row, int column, QString& text) override;
  QString ToolTipText(int row) const;
  // Runs the context menu's request as the right click or the menu key would: at the click,
  // or at the first selected row offset by half a row; on no row, at the click or the list's
  // top left corner (the menu then offers only a new job).
  void ContextMenuAt(const QPoint& list_point, bool from_keyboard);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int32_t FindRow(uint64_t id);

  CBackupInterface* backup_ = nullptr;
  std::unique_ptr<vaulder_gui::VaulderImageList> images_;
};

// The plain child window around the list; Tab from the list goes to the host tree.
class CBackupView final : public QWidget {
 public:
  explicit CBackupView(QWidget* parent);
  // Sizes the view, initialises the list for `backup` and hides both; no interface is a
  // broken invariant.
  void Initialize(CBackupInterface* backup);
  CBackupListView* List() const { return list_; }
  // Where Tab (or Shift+Tab) from the list sends the focus.
  std::function<void()> focus_host_tree;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CBackupListView* list_;
};

}  // namespace vaulder_app

#endif  // APP_BACKUP_BACKUP_LIST_VIEW_H
