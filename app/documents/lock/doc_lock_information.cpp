/*
 * Reads the lock part of one document's summary, turns it into text and shows it in a box, with an
 * empty text meaning there is no lock to report.
 */
#include "app/documents/lock/doc_lock_information.h"

#include <QMessageBox>
#include <QString>

#include "app/documents/doc_interface.h"
#include "engine/records/object_info.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

std::string LockInformationText(vaulder_object_info& info, const std::string& current_user) {
  if (!info.get_is_locked()) return {};
  const std::string& holder = info.get_lock_username();
  const std::string when = vaulder_gui::LongDateTimeString(info.get_lock_time());
  // The comparison is exact, so holder "User01" with current user "user01" takes the other
  // member's form, without the local note.
  if (holder == current_user) {
    return "Locked by:\n\n  " + holder + " (" +
           (info.get_is_locked_locally() ? "locally" : "not locally") + ") \n\nLocked at:\n\n  " +
           when;
  }
  return "Locked by:\n\n  " + holder + "\n\nLocked at:\n\n  " + when;
}

void ShowLockInformation(QWidget* parent, CDocInterface& docs, uint64_t id) {
  if (id == 0) return;
  std::string text;
  {
    // This scope ends before the box opens, so the wait cursor object does not live on while the
    // user reads; `text` is declared outside to outlast it.
    vaulder_gui::WaitCursor wait;
    vaulder_object_info info;
    if (!docs.GetObjectInfo(info, id, vaulder_object_info::kLock, true)) return;
    text = LockInformationText(info, docs.GetCurrentUserName());
  }
  if (text.empty()) return;
  vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder - Lock Information"),
                                   QString::fromStdString(text), QMessageBox::Information,
                                   QMessageBox::Ok);
}

}  // namespace vaulder_app
