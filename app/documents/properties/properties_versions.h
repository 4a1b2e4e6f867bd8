// The versions page ("Vaulder - Document Versions"): every version of one document with its
// sizes, type and transfer progress. From it the user views a version read-only in its
// application, compares two, exports or archives one, edits a version's description
// ("Vaulder - Version Details") and stages a rollback. The page sends nothing: it edits the
// version metadata objects of the object information in place and records its decisions in
// its parameters; the version copies it writes are handed to the secure-delete manager when
// it closes. Ends with 1 (OK), 2 (Cancel) or -2 (closed by the popup registry). GUI thread
// only.
#ifndef APP_DOCUMENTS_PROPERTIES_PROPERTIES_VERSIONS_H
#define APP_DOCUMENTS_PROPERTIES_PROPERTIES_VERSIONS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/documents/properties/properties_page.h"

class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class vaulder_object_version_info;

namespace vaulder_app {

// The parameters, built by the versions workflow and read back by it after OK.
struct VersionsDialogParams {
  PropertyPageHost* host = nullptr;
  // Header, permissions, versions (with their metadata) and the synchronisation state.
  vaulder_object_info* info = nullptr;
  bool read_only = false;
  // Versions whose description was changed, each once; written by the page.
  std::vector<uint32_t> changed_versions;
  // The first version a staged rollback drops, 0 for none; written by the page.
  uint32_t rollback_version = 0;
  QWidget* parent = nullptr;
};

// "1023 bytes", "1 KB" (integer division by 1024 from 1024 bytes on).
std::string VersionSizeText(uint64_t bytes);
// The integer percentage of a fraction; 99 when that gives 100 for a fraction not exactly 1.
std::string PercentageText(double fraction);
// The first line of a description without its leading white space, "..." after a cut.
std::string VersionDescriptionText(const std::string& description);
// The level a permission word names: 1, 0x1F3 or 0xFFF as they stand; any other word (another
// member's share list can hold any) the largest of them it contains, 0 for none.
uint32_t NamedPermissionLevel(uint32_t permissions);
// A name that can be one element of a path: not empty, ".", "..", and without '/', NUL or a
// control character.
bool IsOnePathElement(const std::string& name);

class CDocVersionsDlg;

class CVersionPropertiesDlg final : public vaulder_gui::VaulderDialog,
                                    public vaulder_gui::RegisteredDialog {
 public:
  CVersionPropertiesDlg(CDocVersionsDlg& page, int32_t index, VersionsDialogParams& params,
                        bool read_only);

  void accept() override;

  QLabel* Value(int id) const;  // 1032, 1269, 1035, 1034, 1266, 1520
  QPlainTextEdit* Description() const { return description_; }
  QPushButton* OkButton() const { return ok_; }

 protected:
  void OnInitDialog() override;

 private:
  CDocVersionsDlg& page_;
  int32_t index_;
  VersionsDialogParams& params_;
  bool read_only_;
  std::vector<std::pair<int, QLabel*>> values_;
  QPlainTextEdit* description_;
  QPushButton* ok_;
};

class CDocVersionsDlg final : public CDocResizeDialog, public vaulder_gui::RegisteredDialog {
 public:
  enum : int {
    kDetails = 1243,
    kView = 1127,
    kExport = 1374,
    kArchive = 1126,
    kRollback = 1011,
    kCompare = 1316
  };

  explicit CDocVersionsDlg(VersionsDialogParams& params);

  void accept() override;
  void reject() override;

  void EnableButtons(QMenu* menu = nullptr);
  void FillList();
  void SetVersionRow(QTreeWidgetItem* row, int32_t index);
  // Writes the version to a temporary copy (or reuses the one written before); false when it
  // is not ready.
  bool WriteVersionFile(uint32_t version_id, std::string& path, bool no_warning);
  // Hands the copies to the secure-delete manager; false when the user cancelled the closing.
  bool DeleteVersionFiles();
  void OnProperties();
  void OnView();
  void OnCompare();
  void OnExport();
  void OnArchive();
  void OnRollback();
  virtual void SetModified() { MarkModified(); }
  void ShowContextMenu(const QPoint& at);

  QTreeWidget* List() const { return list_; }
  QPushButton* Button(int id) const;
  const std::map<uint32_t, std::string>& Files() const { return files_; }

 protected:
  void OnInitDialog() override;

 private:
  vaulder_object_version_info& Version(int32_t index) const;
  int32_t VersionCount() const;
  bool IsLocal(int32_t index) const;
  bool IsIdle() const;
  uint32_t Permissions() const;
  std::vector<int> SelectedRows() const;
  std::string DownText(int32_t row) const;
  void SaveLayout();

  VersionsDialogParams& params_;
  QTreeWidget* list_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
  std::map<uint32_t, std::string> files_;  // version id to the copy written for it
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_PROPERTIES_PROPERTIES_VERSIONS_H
