/*
 * Turns a double click in the list into a call on the openers, for the first of the selected
 * documents. The selection is read afresh on each click, and nothing happens when it is empty or
 * the document interface is not started. The ordinary click refuses a document that is downloading
 * and otherwise follows the default command, while the image clicks share one helper that settles
 * both the id and whether the page opens read-only.
 */
#include "app/documents/list/doc_list_clicks.h"

#include <QMessageBox>
#include <QString>
#include <vector>

#include "app/documents/doc_interface.h"
#include "app/records/doc_state.h"
#include "engine/records/object_info.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

namespace {

constexpr int32_t kCommandEdit = 23;
constexpr int32_t kCommandView = 30;

}  // namespace

void DocListClicks::DocumentDoubleClick() {
  const std::vector<int64_t> selection = list_.GetSelectedIds();
  if (selection.empty() || !docs_.IsStarted()) return;
  const auto id = static_cast<uint64_t>(selection.front());
  if (docs_.GetStateObject().IsDownloading(id, true)) {
    vaulder_gui::MessageBoxes().Show(
        parent_, QStringLiteral("Vaulder"),
        QStringLiteral("The selected document is currently being downloaded, so this command "
                       "is not available.\nPlease wait until the download is complete and try "
                       "again."),
        QMessageBox::Information, QMessageBox::Ok);
    return;
  }
  switch (docs_.GetDefaultCommand(true)) {
    case kCommandEdit:
      open_.EditDocument(id);
      return;
    case kCommandView:
      open_.ViewDocument(id);
      return;
    default:
      return;
  }
}

// Option 0 follows the session alone: online gives an editable page, offline a read-only one.
// Option 1 also wants the document locked locally, so an online session without that lock still
// gives read-only. On false the two outputs may already have been written, so they must not be
// used.
bool DocListClicks::ReadOnlyChoice(uint64_t& id, bool& read_only) {
  const std::vector<int64_t> selection = list_.GetSelectedIds();
  if (selection.empty() || !docs_.IsStarted()) return false;
  id = static_cast<uint64_t>(selection.front());
  const bool online = docs_.IsSessionReady(true);
  read_only = !online;
  const int32_t option = docs_.DoubleClickChoice(id, true);
  if (option != 0 && option != 1) return false;
  if (option == 0) return true;
  vaulder_object_info lock;
  if (!docs_.GetObjectInfo(lock, id, kPartsLock, false)) return false;
  read_only = !(lock.get_is_locked_locally() && online);
  return true;
}

void DocListClicks::DocumentClickNotes() {
  uint64_t id = 0;
  bool read_only = false;
  if (ReadOnlyChoice(id, read_only)) open_.EditDocumentProperties(id, 2, read_only);
}

void DocListClicks::DocumentClickTasks() {
  uint64_t id = 0;
  bool read_only = false;
  if (ReadOnlyChoice(id, read_only)) open_.EditDocumentProperties(id, 1, read_only);
}

void DocListClicks::DocumentClickSharelist() {
  uint64_t id = 0;
  bool read_only = false;
  if (ReadOnlyChoice(id, read_only)) open_.EditDocumentShareList(id, read_only);
}

}  // namespace vaulder_app
