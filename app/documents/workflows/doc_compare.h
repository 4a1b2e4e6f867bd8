// "&Compare Changes" and "&Explore Work Folder". Compare copies a document's work file and
// writes the version it is compared with into the temporary folder under descriptive names,
// decides which of the two is the newer and shows the differences: word-processor documents
// through LibreOffice's own comparison (a fixed Python script driving it over its UNO bridge),
// every other type through the user's compare command. Both run without a shell, the file
// paths as whole arguments, so a document name can never become a command. Explore opens the
// file manager on the working folder (or the part of it mirroring the selected folder).
// GUI thread only.
#ifndef APP_DOCUMENTS_WORKFLOWS_DOC_COMPARE_H
#define APP_DOCUMENTS_WORKFLOWS_DOC_COMPARE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/documents/workflows/doc_workflow.h"

namespace vaulder_app {

// The compare command's argument vector: `command` split as an Exec line is (no shell), with
// %1, %2 and %3 replaced by the base, changed and result paths, each staying inside its own
// argument. Nothing when the command is empty or does not split (an unterminated quote).
std::optional<std::vector<std::string>> CompareArguments(const std::string& command,
                                                         const std::string& base,
                                                         const std::string& changed,
                                                         const std::string& result);

// The text of the word-processor comparison script; it takes the base, the changed document
// and the path to save the comparison to as its three arguments.
const char* WordProcessorCompareScript();

// The temporary path for `name` in `folder` (which ends in '/'): the name checked as the
// working paths check theirs, and "(n)" added before its last dot while an entry of that
// name exists. Empty when the name is refused.
std::string UniqueTempPath(const std::string& folder, const std::string& name);

class DocCompare {
 public:
  // Whether a program can be found on the search path (LibreOffice's "soffice").
  using ProgramPresent = std::function<bool(const std::string& program)>;

  DocCompare(DocWorkflowParts parts, ProgramPresent present);

  // True only when a download with a follow-up compare was queued.
  bool CompareChanges(uint64_t id);
  void ShowDifferences(const std::string& base, const std::string& changed,
                       const std::string& result);
  void ExploreWorkFiles();

 private:
  DocWorkflowParts p_;
  ProgramPresent present_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_WORKFLOWS_DOC_COMPARE_H
