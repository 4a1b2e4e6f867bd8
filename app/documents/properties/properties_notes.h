// The notes page ("Vaulder - Document Notes"): the threaded notes of one document in a
// three-column tree, written, edited, replied to and removed in memory through the note
// operations of the metadata object of the page's object information. The note dialog
// ("Vaulder - Note") shows, writes or edits one note. Both end with 1 (OK), 2 (Cancel) or -2
// (closed by the popup registry). GUI thread only.
//
// The page is writable when it is not read-only and the access level is not Reader; a note is
// read-only unless the page is writable and the note's creator is the current user (exact
// comparison). Manager may remove any note, an Author only their own.
#ifndef APP_DOCUMENTS_PROPERTIES_PROPERTIES_NOTES_H
#define APP_DOCUMENTS_PROPERTIES_PROPERTIES_NOTES_H

#include <map>
#include <vector>

#include "app/documents/properties/properties_page.h"

class CNote;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace vaulder_gui {
class CComboBoxEx;
}  // namespace vaulder_gui

namespace vaulder_app {

// The note dialog. Its edits mark the parent page modified; OK on a page that is not marked
// modified ends as Cancel and leaves the note untouched. A read-only note shows read-only
// fields and no OK.
class CNewNoteDlg final : public vaulder_gui::CResizeDialog, public vaulder_gui::RegisteredDialog {
 public:
  // `note` is the page's own note object (not a copy), kept by the caller.
  CNewNoteDlg(CDocResizeDialog& page, CNote& note, bool read_only);

  void accept() override;
  void reject() override;

  QLineEdit* Subject() const { return subject_; }
  QPlainTextEdit* Text() const { return text_; }
  vaulder_gui::CComboBoxEx* Type() const { return type_; }
  QLabel* Time() const { return time_; }
  QLabel* By() const { return by_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void OnInitDialog() override;

 private:
  CDocResizeDialog& page_;
  CNote& note_;
  bool read_only_;
  QLineEdit* subject_;
  QPlainTextEdit* text_;
  vaulder_gui::CComboBoxEx* type_;
  QLabel* time_;
  QLabel* by_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

class CDocNotesDlg final : public CDocResizeDialog, public vaulder_gui::RegisteredDialog {
 public:
  // Command ids of the buttons and of the context menu's items.
  enum : int { kNew = 1009, kReply = 1118, kEdit = 1276, kRemove = 1063 };

  explicit CDocNotesDlg(DocDialogParams& params);

  void accept() override;
  void reject() override;

  // The page's commands, as the buttons, the double click and the menu run them.
  void NewNote(bool reply);
  void OnEdit();
  void OnRemove();
  // Enables the buttons, and the items of `menu` when given.
  void EnableButtons(QMenu* menu = nullptr);
  // The context menu at `at` over the item there (if any).
  void ShowContextMenu(const QPoint& at);

  QTreeWidget* Tree() const { return tree_; }
  QPlainTextEdit* TextBox() const { return text_; }
  QPushButton* Button(int id) const;
  // The tree item of note `index`; null when it has none.
  QTreeWidgetItem* ItemOf(int32_t index) const;

 protected:
  void OnInitDialog() override;

 private:
  bool IsWritable() const;
  bool IsReadOnlyNote(QTreeWidgetItem* item) const;
  void FillTree();
  void SetNoteItem(const CNote& note, QTreeWidgetItem* item, int32_t index);
  QTreeWidgetItem* Selected() const;
  // The note index of `item` and every reply below it, ascending.
  void CollectReplies(QTreeWidgetItem* item, std::vector<int32_t>& out) const;
  std::string UserName() const;

  DocDialogParams& params_;
  VaulderDocumentMetadata& metadata_;
  QTreeWidget* tree_;
  QPlainTextEdit* text_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
  std::map<int32_t, QTreeWidgetItem*> items_;  // note index to tree item; -1 the root
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_PROPERTIES_PROPERTIES_NOTES_H
