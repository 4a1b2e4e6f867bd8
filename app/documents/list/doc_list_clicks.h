// What a double click in the document list runs: on a Notes, Tasks or Unread Share List image
// the document's notes, tasks or share list (editable when the double-click option and the
// session allow it, read-only otherwise), elsewhere the list's default command (Edit or View,
// the option deciding, `DoubleClickDialog` asked when the option says so). The openers are the
// documents area's own workflows. GUI thread only.
#ifndef APP_DOCUMENTS_LIST_DOC_LIST_CLICKS_H
#define APP_DOCUMENTS_LIST_DOC_LIST_CLICKS_H

#include <cstdint>

class QWidget;

namespace vaulder_app {

class CDocInterface;
class DocumentList;

// The workflows a click opens.
class DocumentOpeners {
 public:
  virtual ~DocumentOpeners() = default;
  virtual void EditDocument(uint64_t id) = 0;
  virtual void ViewDocument(uint64_t id) = 0;
  // `mode` 1 the tasks page, 2 the notes page.
  virtual void EditDocumentProperties(uint64_t id, int32_t mode, bool read_only) = 0;
  virtual void EditDocumentShareList(uint64_t id, bool read_only) = 0;
};

class DocListClicks {
 public:
  // None is owned; all outlive this object.
  DocListClicks(CDocInterface& docs, DocumentList& list, DocumentOpeners& open, QWidget* parent)
      : docs_(docs), list_(list), open_(open), parent_(parent) {}

  // The ordinary double click on the selected row.
  void DocumentDoubleClick();
  // The double clicks on a row's notes, tasks and unread-share-list images.
  void DocumentClickNotes();
  void DocumentClickTasks();
  void DocumentClickSharelist();

 private:
  // The selected document and whether its page opens read-only; false when nothing opens.
  bool ReadOnlyChoice(uint64_t& id, bool& read_only);

  CDocInterface& docs_;
  DocumentList& list_;
  DocumentOpeners& open_;
  QWidget* parent_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_LIST_DOC_LIST_CLICKS_H
