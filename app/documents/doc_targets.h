// The documents a document list command acts on: the selected folder's documents when the
// filter tree has the focus and a folder is selected (asking first whether its sub-folders
// count too, when it has any), else the list's selected rows. GUI thread only.
#ifndef APP_DOCUMENTS_DOC_TARGETS_H
#define APP_DOCUMENTS_DOC_TARGETS_H

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace vaulder_app {

class DocumentFilters;
class DocumentList;

// `folder_id` is the filter of the selected tree item (the area's current filter). `question`
// is the command's own Yes/No/Cancel question about the sub-folders. Returns the target ids in
// `out`; false (and `out` empty) when the user cancelled or nothing is targeted.
bool GetTargetDocuments(QWidget* parent, DocumentFilters& filters, DocumentList& list,
                        uint32_t folder_id, const std::string& question,
                        std::vector<uint64_t>& out);

// The path of names of the folder whose filter is `folder_id`; false when it is no folder.
bool GetFolderPath(DocumentFilters& filters, uint32_t folder_id, std::vector<std::string>& path);
// Whether some folder lies below it.
bool HasSubFolders(DocumentFilters& filters, uint32_t folder_id);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_TARGETS_H
