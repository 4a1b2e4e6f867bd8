// Delete, Restore and Empty Deleted of the documents area. "&Delete" first only marks
// documents for deletion (the user's own hidden mark in the private data, which moves them to
// the Deleted filter and can be undone by "&Restore Deleted Document"); deleting a marked
// document, deleting with Shift held, and "Empty &Deleted Filter" remove documents on the
// server: a member with the delete permission (Manager) deletes a document for everyone, any
// other member only unshares it (gone for that member alone). Marking or restoring also wipes
// the document's work file. GUI thread only.
#ifndef APP_DOCUMENTS_DOC_DELETE_H
#define APP_DOCUMENTS_DOC_DELETE_H

#include <cstdint>
#include <vector>

#include "app/core/fixed_filters.h"
#include "app/documents/doc_command_host.h"

class QWidget;

namespace vaulder_app {

class CDocInterface;
class DocumentActions;
class DocumentFileAccess;
class DocumentFilters;
class DocumentList;
class DocumentsCentral;
class ObjectsPort;

class DocDelete {
 public:
  // None is owned; all outlive this object.
  DocDelete(CDocInterface& docs, DocumentsCentral& central, DocumentFilters& filters,
            DocumentList& list, DocumentActions& actions, DocumentFileAccess& files,
            ObjectsPort& objects, DocCommandHost& host, QWidget* parent)
      : docs_(docs),
        central_(central),
        filters_(filters),
        list_(list),
        actions_(actions),
        files_(files),
        objects_(objects),
        host_(host),
        parent_(parent) {}

  // "&Delete"; `shift`: the Shift key was down as the command started.
  void OnDelete(bool shift);
  // "&Restore Deleted Document" of the selected rows.
  bool OnRestoreDeletedDocument();
  // "Empty &Deleted Filter".
  void OnEmptyDeletedFilter();
  // Marks (`hide`) or restores the documents; with group 0 it takes a group and pumps itself.
  bool SetHiddenStatus(bool hide, const std::vector<uint64_t>& ids, int32_t group_id);
  // Deletes for everyone or unshares each document, after the confirmations; with group 0 it
  // takes a group and pumps itself.
  bool DeleteDocuments(const std::vector<uint64_t>& ids, int32_t group_id);

 private:
  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentFilters& filters_;
  DocumentList& list_;
  DocumentActions& actions_;
  DocumentFileAccess& files_;
  ObjectsPort& objects_;
  DocCommandHost& host_;
  QWidget* parent_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_DELETE_H
