// The document list as a person works it in the program. It gives the list its actions: a
// double click runs the column's command (the notes, tasks and share list of their images, the
// flag and the lock information of theirs) or the list's default command; a rename in place
// opens the properties with the new name; a right click on a row (or the keyboard's menu key)
// opens menu 40, whose items are the frame's own commands with the frame's enabling; rows
// dragged onto a folder of the filter tree move there; rows dragged out of the program go to the
// desktop's drag and drop (InterOfficeDrag), and another running instance that takes them has
// them sent as Export to Office sends. GUI thread only.
#ifndef APP_SHELL_DOCUMENTS_SHELL_DOC_LIST_H
#define APP_SHELL_DOCUMENTS_SHELL_DOC_LIST_H

#include <QObject>
#include <QPoint>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/list/doc_list_clicks.h"
#include "app/documents/list/doc_list_view.h"

namespace vaulder_app {

class CMainFrame;
class ShellDocuments;

class ShellDocList final : public QObject, public DocumentOpeners {
 public:
  // Both outlive this object; the documents area's parts exist.
  ShellDocList(CMainFrame& frame, ShellDocuments& documents);
  ~ShellDocList() override;
  ShellDocList(const ShellDocList&) = delete;
  ShellDocList& operator=(const ShellDocList&) = delete;

  // The list's actions, once for the view.
  DocListActions Actions();
  // Menu 40 at `global` over the selected rows; its chosen item goes the frame's command route.
  void ShowContextMenu(const QPoint& global);

  // DocumentOpeners.
  void EditDocument(uint64_t id) override;
  void ViewDocument(uint64_t id) override;
  void EditDocumentProperties(uint64_t id, int32_t mode, bool read_only) override;
  void EditDocumentShareList(uint64_t id, bool read_only) override;

 private:
  // Runs `command` as a command of the frame: not while the frame is busy.
  template <class Command>
  void AsCommand(Command command);
  // The folder of the filter tree under `global`; false when there is none.
  bool DropFolder(const QPoint& global, std::vector<std::string>& path);

  CMainFrame& frame_;
  ShellDocuments& documents_;
  std::unique_ptr<DocListClicks> clicks_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_DOCUMENTS_SHELL_DOC_LIST_H
