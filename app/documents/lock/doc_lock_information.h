// "&Lock Information": who holds the lock on a document and since when, in a message box over
// the main window. GUI thread only.
#ifndef APP_DOCUMENTS_LOCK_DOC_LOCK_INFORMATION_H
#define APP_DOCUMENTS_LOCK_DOC_LOCK_INFORMATION_H

#include <cstdint>
#include <string>

class QWidget;
class vaulder_object_info;

namespace vaulder_app {

class CDocInterface;

// The box's text for a summary with the lock part; empty when the document is not locked. The
// current user's own lock says whether this installation holds it.
std::string LockInformationText(vaulder_object_info& info, const std::string& current_user);

// Reads the document's lock state and shows the box ("Vaulder - Lock Information"); a document
// that no longer exists leaves the filters and nothing is shown, as for an unlocked one.
void ShowLockInformation(QWidget* parent, CDocInterface& docs, uint64_t id);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_LOCK_DOC_LOCK_INFORMATION_H
