#include "gui_components/testing/scripted_file_dialogs.h"

namespace vaulder_gui {

std::optional<QStringList> ScriptedFileDialogs::RunFileDialog(const FileDialogRequest& request) {
  requests.push_back(request);
  if (files_.empty()) return std::nullopt;
  auto answer = std::move(files_.front());
  files_.pop_front();
  return answer;
}

std::optional<QString> ScriptedFileDialogs::RunFolderBrowser(QWidget*, const QString&,
                                                             const QString& start) {
  browse_starts.push_back(start);
  if (folders_.empty()) return std::nullopt;
  auto answer = std::move(folders_.front());
  folders_.pop_front();
  return answer;
}

}  // namespace vaulder_gui
