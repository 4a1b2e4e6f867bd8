// The tests' file dialogs: queued answers instead of a dialog on the screen.
#ifndef GUI_COMPONENTS_TESTING_SCRIPTED_FILE_DIALOGS_H
#define GUI_COMPONENTS_TESTING_SCRIPTED_FILE_DIALOGS_H

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "gui_components/utilities/file_dialogs.h"

namespace vaulder_gui {

// Answers with queued answers (nothing = cancel) and records the requests.
class ScriptedFileDialogs final : public FileDialogSeam {
 public:
  void SetNextAnswer(std::optional<QStringList> files) { files_.push_back(std::move(files)); }
  void SetNextFolder(std::optional<QString> folder) { folders_.push_back(std::move(folder)); }
  std::optional<QStringList> RunFileDialog(const FileDialogRequest& request) override;
  std::optional<QString> RunFolderBrowser(QWidget* owner, const QString& title,
                                          const QString& start) override;
  std::vector<FileDialogRequest> requests;
  std::vector<QString> browse_starts;

 private:
  std::deque<std::optional<QStringList>> files_;
  std::deque<std::optional<QString>> folders_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_SCRIPTED_FILE_DIALOGS_H
