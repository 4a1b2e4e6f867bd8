// The edits under lock, the move and the documents' work across sessions in the program: it
// owns `DocEditWorkflow`, `DocMove` and `DocSessionEnd` over the area's seams, the command
// host of `ShellDocCommands` and the operations of `ShellDocOperations`, and joins their hooks
// to the workflows (the upload resume, the download iterators, the working file names, the
// clearing of read-only copies); the pages and the move dialog open through `DocEditPages`.
// GUI thread only.
#ifndef APP_SHELL_DOCUMENTS_SHELL_DOC_EDITS_H
#define APP_SHELL_DOCUMENTS_SHELL_DOC_EDITS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vaulder_app {

struct Action;
class CDocInterface;
class CMainFrame;
class DocEditPages;
class DocEditWorkflow;
class DocMove;
class DocSessionEnd;
class DocumentFilters;
class DocumentList;
class DocumentsCentral;
class ShellDocCommands;
class ShellDocOperations;

class ShellDocEdits {
 public:
  // None is owned; all outlive this object.
  ShellDocEdits(CMainFrame& frame, CDocInterface& docs, DocumentsCentral& central,
                DocumentFilters& filters, DocumentList& list, ShellDocOperations& ops,
                ShellDocCommands& commands, DocEditPages& pages);
  ~ShellDocEdits();
  ShellDocEdits(const ShellDocEdits&) = delete;
  ShellDocEdits& operator=(const ShellDocEdits&) = delete;

  DocEditWorkflow& Edits() { return *edits_; }
  DocMove& Move() { return *move_; }
  DocSessionEnd& SessionEnd() { return *session_end_; }
  // The jobs 41 to 47 that come back after their lock.
  void RunJob(int32_t type, Action& action);

 private:
  std::unique_ptr<DocEditWorkflow> edits_;
  std::unique_ptr<DocMove> move_;
  std::unique_ptr<DocSessionEnd> session_end_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_DOCUMENTS_SHELL_DOC_EDITS_H
