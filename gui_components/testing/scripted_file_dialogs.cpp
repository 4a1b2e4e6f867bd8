#include "gui_components/testing/scripted_file_dialogs.h"

namespace vaulder_gui {

std::optional<QStringList> ScriptedFileDialogs::RunFileDialog(const FileDialogRequest& request) {
  requests.push_back(request);
  if (files_.empty()) return std::nullopt;
  // The value moved out, not the optional: g++ -O3 takes a moved optional's payload for
  // uninitialised.
  std::optional<QStringList> answer;
  if (files_.front().has_value()) answer.emplace(std::move(*files_.front()));
  files_.pop_front();
  return answer;
}

std::optional<QString> ScriptedFileDialogs::RunFolderBrowser(QWidget*, const QString&,
                                                             const QString& start) {
  browse_starts.push_back(start);
  if (folders_.empty()) return std::nullopt;
  std::optional<QString> answer;
  if (folders_.front().has_value()) answer.emplace(std::move(*folders_.front()));
  folders_.pop_front();
  return answer;
}

}  // namespace vaulder_gui
