// CDocListView: the document list of the documents pane, one row per document of the current
// filter on the program's cipher list. The documents area fills it row by row
// (`SetDocumentRow`, which writes nothing when the row already shows those values) and redraws
// it once per refresh; the view offers the multi-line summary tooltip, in-place rename (which
// never changes the list itself: a permitted new name goes to the properties), the column
// double-click commands, the saved scroll position and selection per filter, and dragging
// documents onto a folder of the filter tree or onto another running instance. What the view
// asks of the area and the shell comes through `DocListActions`. GUI thread only.
#ifndef APP_DOCUMENTS_LIST_DOC_LIST_VIEW_H
#define APP_DOCUMENTS_LIST_DOC_LIST_VIEW_H

#include <QCursor>
#include <QIcon>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/fixed_filters.h"
#include "app/documents/doc_seams.h"
#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/list/cipher_list_view.h"

class QLineEdit;

namespace vaulder_app {

enum DocListColumn : int32_t {
  kDocColName = 0,
  kDocColType,
  kDocColTasks,
  kDocColNotes,
  kDocColFlag,
  kDocColWorkFile,
  kDocColShareList,
  kDocColLockedBy,
  kDocColTotalSize,
  kDocColDownloadSize,
  kDocColUpload,
  kDocColDownload,
  kDocColAccessLevel,
  kDocColFolder,
  kDocColLastModified,
  kDocColModifiedBy,
  kDocColStatus,
  kDocColEmailNotify,
  kDocColTimestamp,  // only with "Show Timestamp Column"
};

// The row images (the list's image numbers; their roles are fixed, the artwork is ours).
enum DocListImage : int32_t {
  kDocImageTasksUnseenOverdue = 9,
  kDocImageTasksUnseen = 10,
  kDocImageNotesUnseen = 12,
  kDocImageLockedHere = 13,
  kDocImageLocked = 5,
  kDocImageFlagFirst = 23,  // flag values 1 to 5: 23 to 27
  kDocImageWorkFile = 30,
  kDocImageDownloading = 39,
  kDocImageNotLocal = 40,
  kDocImageUploading = 41,
  kDocImageIncomplete = 42,
  kDocImageNotes = 43,
  kDocImageTasksOverdue = 44,
  kDocImageTasks = 45,
  kDocImageShareList = 50,
  // A file-type icon of column 0 is this plus its index in the view's image list.
  kDocImageFileTypeBase = 1000,
};

// The icon of a row image number; null for an unknown number.
QIcon DocListIcon(int32_t image);

// The list's place and selection in one filter, for the host's filter history.
struct DocFilterStateData {
  uint32_t filter_id = 0;
  int32_t top_index = -1;
  std::vector<int64_t> selected_ids;
};

// What the list asks of the documents area and the shell; an action left empty does nothing.
struct DocListActions {
  // Double clicks: the commands of the image columns, and the ordinary one.
  std::function<void(int64_t id)> click_tasks;
  std::function<void(int64_t id)> click_notes;
  std::function<void(int64_t id)> flag;
  std::function<void(int64_t id)> click_share_list;
  std::function<void(int64_t id)> lock_information;
  std::function<void(int64_t id)> double_click;
  // Selection changed (the document count).
  std::function<void()> selection_changed;
  // The logged-in user (the tooltip's lock line).
  std::function<std::string()> current_user;
  // In-place rename: the Properties command is enabled, the user may rename `id` (share-list
  // bit 0x8), and the properties opened with a proposed name.
  std::function<bool()> properties_enabled;
  std::function<bool(int64_t id)> may_rename;
  std::function<void(int64_t id, const std::string& proposed_name)> open_properties;
  // Dragging (global points): the folder path under the point (false when none) and the move
  // to a folder. Outside this program's windows the list's own drag ends and the documents go
  // to the desktop's drag and drop (`desktop_drag`), where another running instance may take
  // them.
  std::function<bool(const QPoint& global, std::vector<std::string>& path)> drop_folder;
  std::function<void(const std::vector<int64_t>& ids, const std::vector<std::string>& path)>
      move_documents;
  std::function<void(const std::vector<int64_t>& ids)> desktop_drag;
  // The context menu at `global` (a right click on a row, or the keyboard's menu key).
  std::function<void(const QPoint& global)> context_menu;
};

class CDocListView final : public vaulder_gui::CCipherListView, public DocumentList {
 public:
  static constexpr char kSettingsSection[] = "Document Type Settings";
  static constexpr char kSettingsEntry[] = "Document List";

  // Reads "Show Timestamp Column" under "Main Window Settings" once: on only for "true".
  explicit CDocListView(QWidget* parent = nullptr);
  ~CDocListView() override;
  CDocListView(const CDocListView&) = delete;
  CDocListView& operator=(const CDocListView&) = delete;

  // Columns, images and the saved column layout.
  void Initialize(DocListActions actions);
  // What the list was given to ask of the area.
  const DocListActions& Actions() const { return actions_; }
  bool ShowsTimestamp() const { return show_timestamp_; }
  int32_t ColumnCount() const;
  // The images of the list and its header (the file-type icons are added to it).
  vaulder_gui::VaulderImageList& Images() { return images_; }

  // DocumentList.
  void SetRows(const std::vector<int64_t>& ids) override;
  void Clear() override;
  void SetDocumentRow(const DocumentRow& row) override;
  bool HasRow(int64_t object_id) override;
  void DeleteRow(int64_t object_id) override;
  int RowCount() override;
  std::vector<int64_t> GetSelectedIds() override;
  void Redisplay() override;
  void EnsureVisible(int64_t object_id) override;
  void SelectOnly(int64_t object_id) override;

  // How many times SetDocumentRow wrote a row (a row that showed the values already is not).
  int64_t RowsWritten() const { return rows_written_; }

  void GetToolTipText(int row, int column, QString& text) override;

  // The list's place and selection; restoring a state of a filter that is not a document
  // filter is a broken invariant.
  std::unique_ptr<DocFilterStateData> GetFilterStateData();
  void SetFilterStateData(const DocFilterStateData& state);

  // The double click on a row and column (what a mouse double click runs).
  void DoubleClick(int row, int column);

  // In-place rename of the current row: false when refused. The editor is open until Return
  // (or the focus leaves it) ends it with its text, or Escape drops it.
  bool BeginLabelEdit();
  bool IsLabelEditing() const { return editor_ != nullptr; }
  QLineEdit* LabelEditor() const { return editor_; }

  bool IsDragging() const { return dragging_; }
  // Where the keyboard's context menu opens: the first selected row, half a row in from its
  // top left corner when the row is in view, else the list's top row (global coordinates).
  // False without a selected row.
  bool KeyboardMenuPoint(QPoint& global);
  // The cursor shown while dragging over no drop target.
  static QCursor NoDropCursor();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EndLabelEdit(bool accept);
  void BeginDrag(const QPoint& global);
  void DragMove(const QPoint& global);
  void Drop(const QPoint& global);
  void EndDrag();
  int32_t FileIcon(const std::string& name);

  DocListActions actions_;
  vaulder_gui::VaulderImageList images_{0};
  std::vector<int> header_images_;
  bool show_timestamp_ = false;
  bool initialized_ = false;
  int64_t rows_written_ = 0;
  QLineEdit* editor_ = nullptr;
  int64_t editor_id_ = 0;
  bool press_on_selection_ = false;
  QPoint press_point_;
  bool dragging_ = false;
};

// The percentage of a progress fraction as the tooltip shows it ("99.9%" below 1).
std::string DocPercentText(double fraction);
// The "Type" text of a document name: the system's description, else "EXT File", or "File".
std::string DocTypeText(const std::string& name);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_LIST_DOC_LIST_VIEW_H
