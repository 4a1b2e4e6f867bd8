// The sending side of the hand-over of an inter-office copy to another running instance
// (Export to Office, Export All to Office): the choice of the target among the instances that
// answer on their sockets (`CInterOfficeDialog`) and the send itself (`SendInterOfficeExport`):
// the target is asked whether it accepts, the documents area writes the copy into a fresh
// temporary folder, the target is asked again and given the folder's path; the folder's files
// are then securely deleted in every case (after a hand-over the target has moved them away).
// The receiving side is ReceiveInterOfficeExport (app/documents/export/doc_hand_over.h). GUI
// thread.
#ifndef APP_SHELL_INTER_OFFICE_INTER_OFFICE_EXPORT_H
#define APP_SHELL_INTER_OFFICE_INTER_OFFICE_EXPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/inter_office/inter_office_socket.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class QListWidget;
class QPushButton;

namespace vaulder_app {

inline constexpr char kInterOfficeBusyText[] = "The target is busy or unavailable.";

// What the send needs of the program; each is set by the caller.
struct InterOfficeExportSteps {
  // True when the instance at the socket path accepts an export now.
  std::function<bool(const std::string& target)> ask_accept;
  // True when the instance took the hand-over's data.
  std::function<bool(const std::string& target, const std::vector<uint8_t>& data)> hand_over;
  // A new unique subfolder of the temporary folder; empty when none can be made.
  std::function<std::string()> make_temp_subdir;
  // The documents area's copy of `mode` (0 the selected documents, 1 the selected folder, 2
  // everything) into the folder: true when it was aborted or turned into a download;
  // `complete` set when the folder holds the whole copy.
  std::function<bool(int32_t mode, const std::string& folder, bool& complete)> write_copy;
  // Securely deletes every file below the folder.
  std::function<void(const std::string& folder)> discard_folder;
  // A message box with the text.
  std::function<void(const std::string& text)> tell;
};

// The steps over the sockets (AskInterOfficeAccept, SendInterOfficeHandOver, each run off the
// GUI thread while it waits); the others unset. GUI thread.
InterOfficeExportSteps SocketExportSteps();

// The hand-over's data: the folder path with its terminating zero.
std::vector<uint8_t> HandOverData(const std::string& folder);

// Sends the copy of `mode` to the instance at `target`. True when the target took it.
bool SendInterOfficeExport(const std::string& target, int32_t mode,
                           const InterOfficeExportSteps& steps);

// "Vaulder - Export to Office": one row "<user> - <office>" per instance whose title parses
// ("Vaulder - %s - %s"), others left out. OK (or a double click) with no row selected shows
// the balloon "Invalid Account" and stays open. A popup of the registry.
class CInterOfficeDialog final : public vaulder_gui::VaulderDialog,
                                 public vaulder_gui::RegisteredDialog {
 public:
  CInterOfficeDialog(const std::vector<InterOfficeInstance>& instances, QWidget* parent);

  // 1 after OK (Target() is the chosen socket path), 0 Cancel, -2 closed by the registry.
  int RunModal() { return exec(); }
  const std::string& Target() const { return target_; }
  QListWidget* List() const { return list_; }
  QPushButton* OkButton() const { return ok_; }

  void OnOk();

 protected:
  void OnInitDialog() override;

 private:
  std::vector<InterOfficeInstance> rows_;
  QListWidget* list_;
  QPushButton* ok_;
  std::string target_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_INTER_OFFICE_INTER_OFFICE_EXPORT_H
