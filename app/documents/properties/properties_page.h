// The base of the document property pages (basic information, notes, tasks, versions, ...)
// and what they are given.
//
// Every page is a modal, resizable dialog that edits the object information it is handed and
// sends nothing: the workflow that opened it reads the result and talks to the server. The
// base keeps one "modified" state per page: any edit marks it, the caption then ends in " *"
// and only then is OK enabled; while the suppress flag is set (a page filling its controls, a
// child dialog filling its own) nothing changes that state. A black band sits behind the
// page's banner. GUI thread only.
#ifndef APP_DOCUMENTS_PROPERTIES_PROPERTIES_PAGE_H
#define APP_DOCUMENTS_PROPERTIES_PROPERTIES_PAGE_H

#include <QDialog>
#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui_components/controls/banner_band.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"

class COfficeOptions;
class COptions;
class QAction;
class QLabel;
class QMenu;
class QPoint;
class QPushButton;
class VaulderDocument;
class VaulderDocumentMetadata;
class vaulder_object_info;

namespace platform {
class Clock;
}  // namespace platform

namespace vaulder_gui {
class CFolderTree;
class TreeCtrlModel;
}  // namespace vaulder_gui

namespace vaulder_app {

// What the pages ask of the document area. The workflows that open them serve it over the
// document interface and the central interface; tests answer it. GUI thread only.
class PropertyPageHost {
 public:
  virtual ~PropertyPageHost() = default;

  virtual std::string GetCurrentUserName() = 0;
  // The user's full name, empty when the engine client does not know the user.
  virtual std::string GetUserFullName(const std::string& user) = 0;
  // The office's document status texts for the status list.
  virtual std::vector<std::string> GetStatusTexts() = 0;
  // The document has a work entry in the document list state (checked out, or on disk for
  // viewing).
  virtual bool HasWorkEntry(uint64_t id) = 0;
  // The document is open for editing by this user.
  virtual bool IsBeingEdited(uint64_t id) = 0;
  // The office policy as the main frame gives it, and the user's options; never null.
  virtual const COfficeOptions& GetOfficeOptions() = 0;
  virtual const COptions& GetUserOptions() = 0;

  // The versions page's work with version files.
  enum class WriteResult { kWritten, kCancelled, kFailed };
  // The View warning (warning kind 1); its answer does not matter.
  virtual void ShowViewWarning(QWidget* parent) = 0;
  // A unique path in the session's temporary folder for the file name `name` (one path
  // element, checked by the caller).
  virtual std::string CreateTempFileName(const std::string& name) = 0;
  // Writes version `version_id` of document `id` to `path` behind the reconstruction dialog.
  virtual WriteResult WriteVersionToDisk(uint64_t id, uint32_t version_id, const std::string& path,
                                         QWidget* parent) = 0;
  // Opens `file` in its application, through the Open With choice when `open_with`, and
  // returns at once. When the desktop's answer, seconds later, is that nothing could be
  // launched, `failed` gets the reason, unless `parent` is gone by then.
  virtual void LaunchNativeApp(const std::string& file, bool open_with, QWidget* parent,
                               std::function<void(const QString& why)> failed) = 0;
  virtual void ExportDocument(uint64_t id, uint32_t version_id, QWidget* parent) = 0;
  virtual void ArchiveDocuments(const std::vector<std::pair<uint64_t, uint32_t>>& versions,
                                QWidget* parent) = 0;
  virtual void ShowDifferences(const std::string& older, const std::string& newer,
                               const std::string& result, QWidget* parent) = 0;
  // Whether `file` can be opened exclusively, asking the user to close it while it cannot:
  // 1 it can, 0 skip it, -1 the user cancelled.
  virtual int CanOpenFile(const std::string& file, const std::string& text, QWidget* parent) = 0;
  // Hands the files to the secure-delete manager, without a question.
  virtual void SecureDeleteFiles(const std::vector<std::string>& files) = 0;
};

// The access levels a page is given.
enum PageAccess : int32_t { kAccessReader = 0, kAccessAuthor = 1, kAccessManager = 2 };

// The parameters of the basic information, notes and tasks pages; not owned by the page.
struct DocDialogParams {
  PropertyPageHost* host = nullptr;
  // The object information: header, and the parts the page reads (metadata for notes and
  // tasks, share list for tasks, creation, modification).
  vaulder_object_info* info = nullptr;
  int32_t access = kAccessReader;
  bool read_only = false;
  // A name proposed by in-place renaming (basic information page); may be empty.
  std::string new_name;
  // The document folder tree bound to the items of the page's folder tree control (basic
  // information page); the page owns what it answers.
  std::function<std::unique_ptr<vaulder_gui::CFolderTree>(vaulder_gui::TreeCtrlModel&)> folders;
  QWidget* parent = nullptr;
  // The clock of "now" (tasks and notes); the system clock when null.
  platform::Clock* clock = nullptr;
};

// The header and the metadata of a page's object information; a missing part is a broken
// invariant naming `where`.
VaulderDocument& PageHeader(vaulder_object_info& info, const char* where);
VaulderDocumentMetadata& PageMetadata(vaulder_object_info& info, const char* where);

class CDocResizeDialog : public vaulder_gui::CResizeDialog {
 public:
  static constexpr uint32_t kResizeFlags = 0x30;

  explicit CDocResizeDialog(QWidget* parent);

  // Marks the page modified and updates the caption, unless suppressed or already modified.
  void MarkModified();
  // Sets the modified state (restoring it after a cancelled child dialog) unless suppressed.
  void SetModifiedFlag(bool value);
  // " *" at the end of the caption exactly when modified; OK enabled exactly then.
  void UpdateCaption();
  bool IsModified() const { return modified_; }
  bool IsSuppressed() const { return suppress_; }
  void SetSuppress(bool value) { suppress_ = value; }

  // Runs a child dialog modally (exec); tests answer the child instead.
  int RunChild(QDialog& child) { return child_runner ? child_runner(child) : child.exec(); }
  std::function<int(QDialog&)> child_runner;
  // Shows a context menu at `at`; tests pick the item instead.
  QAction* RunMenu(QMenu& menu, const QPoint& at);
  std::function<QAction*(QMenu&, const QPoint&)> menu_runner;

  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* HelpButton() const { return help_; }
  vaulder_gui::CBannerBand* Banner() const { return banner_; }

 protected:
  // The dialog's initialisation, then the caption update (OK starts disabled).
  void OnInitDialog() override;

  // The banner control (id 1201) with the page's subject drawn on it, and the three buttons
  // OK, Cancel and Help; the page places them in its layout.
  void MakeBanner(const QString& subject);
  void MakeButtons();
  // Connects the change notifications of every edit, combo box and date/time field below
  // `root` to MarkModified (the message map's shared entries); call once the controls exist.
  void WatchEdits(QWidget* root);
  // "Are you sure you want to discard your changes?" when modified: true to go on.
  bool ConfirmDiscard();

 private:
  bool modified_ = false;
  bool suppress_ = false;
  vaulder_gui::CBannerBand* banner_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* help_ = nullptr;
};

// Sets the page's suppress flag for a scope and clears it at its end.
class SuppressScope {
 public:
  explicit SuppressScope(CDocResizeDialog& page) : page_(page) { page_.SetSuppress(true); }
  ~SuppressScope() { page_.SetSuppress(false); }
  SuppressScope(const SuppressScope&) = delete;
  SuppressScope& operator=(const SuppressScope&) = delete;

 private:
  CDocResizeDialog& page_;
};

// The pictures of the note categories (0 General, 1 Alert, 2 Info, 3 Question, 4 Problem) and
// of the task states (0 open, 1 overdue, 2 complete).
QIcon NoteCategoryIcon(int category);
QIcon TaskStateIcon(int state);

// The warning icon of the balloons.
QIcon WarningIcon(QWidget* widget);
// A question with Yes and No (question icon) through the message box seam: true for Yes.
bool AskPropertiesYesNo(QWidget* parent, const QString& text);
// A message with OK only.
void ShowPageMessage(QWidget* parent, const QString& text, int icon);

// Sets `text` on a widget as plain text: names, subjects, notes and descriptions come from
// other members and are never markup.
void SetPlainLabel(QLabel* label, const std::string& text);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_PROPERTIES_PROPERTIES_PAGE_H
