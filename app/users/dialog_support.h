// What the users area's dialogs share: the wait cursor over long work, the OK and Cancel row,
// the boxes of an editor, and the seams through which tests answer an editor's nested
// dialogs, file choices and menus.
#ifndef APP_USERS_DIALOG_SUPPORT_H
#define APP_USERS_DIALOG_SUPPORT_H

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <functional>
#include <string>

#include "gui_components/utilities/file_dialogs.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"
#include "platform/file_system_interface.h"

namespace vaulder_app {

// Long walks run under the wait cursor.
using vaulder_gui::WaitCursor;

// A right-aligned row of "OK" (the default, accept) and "Cancel" (reject) for `dialog`.
inline QHBoxLayout* OkCancelRow(QDialog& dialog) {
  auto* ok = new QPushButton("OK");
  auto* cancel = new QPushButton("Cancel");
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.accept(); });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.reject(); });
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// A dialog's "Help" (57670): the program's help route (vaulder_gui::RequestHelp).
inline QPushButton* HelpButton() {
  auto* help = new QPushButton("Help");
  help->setObjectName("57670");
  help->setAutoDefault(false);
  QObject::connect(help, &QPushButton::clicked, help, [help] { vaulder_gui::RequestHelp(help); });
  return help;
}

// An editor's message box titled "Vaulder" with one OK.
inline void EditorBox(QWidget* owner, const QString& text, QMessageBox::Icon icon) {
  vaulder_gui::MessageBoxes().Show(owner, "Vaulder", text, icon, QMessageBox::Ok);
}

// Cancel of a modified editor: true when the user answers Yes to discarding the changes.
inline bool DiscardChanges(QWidget* owner) {
  return vaulder_gui::MessageBoxes().Show(
             owner, "Vaulder", "Are you sure you want to discard your changes?",
             QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// An editor's nested dialogs (run modally), export and import file choices (true with a path;
// "dat" files) and menus, which tests answer instead.
struct EditorSeams {
  explicit EditorSeams(QWidget* owner)
      : run_nested([](QDialog& dialog) { return dialog.exec(); }),
        choose_export_file([owner](QString& path) {
          return vaulder_gui::GetSavePathFilename(path, "dat", "dat", owner);
        }),
        choose_import_file([owner](QString& path) {
          return vaulder_gui::GetOpenPathFilename(path, "dat", "dat", owner);
        }),
        menu_runner([](QMenu& menu, const QPoint& at) { return menu.exec(at); }) {}

  std::function<int(QDialog&)> run_nested;
  std::function<bool(QString& path)> choose_export_file;
  std::function<bool(QString& path)> choose_import_file;
  std::function<QAction*(QMenu&, const QPoint&)> menu_runner;
};

// An editor's Export All: with no items the `empty_text` box; else the file chosen from
// `file_name`, the export collection filled with `add(collection, item)` for each item and
// stored under the wait cursor, and the result box (`done_text` and the path, or the write
// error). `items` holds pointers to the records.
template <class Collection, class Items, class Add>
void ExportAll(QWidget* owner, const EditorSeams& seams, const Items& items, const char* empty_text,
               const std::string& file_name, const char* done_text, platform::FileSystem& files,
               Add add) {
  if (items.empty()) {
    EditorBox(owner, empty_text, QMessageBox::Warning);
    return;
  }
  QString path = QString::fromStdString(file_name);
  if (!seams.choose_export_file(path)) return;
  bool stored = false;
  {
    vaulder_app::WaitCursor wait;  // a unity batch may hold another file's own
    Collection collection;
    for (const auto& item : items) add(collection, *item);
    stored = collection.StoreToFile(path.toStdString(), files);
  }
  if (stored) {
    EditorBox(owner, done_text + path, QMessageBox::Information);
  } else {
    EditorBox(owner, "Error writing to " + path, QMessageBox::Warning);
  }
}

}  // namespace vaulder_app

#endif  // APP_USERS_DIALOG_SUPPORT_H
