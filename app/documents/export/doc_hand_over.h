// The receiving side of the hand-over of an inter-office copy from another running instance:
// the sender names the folder where it wrote the copy ("documents.dat" and one file per
// version), and this instance moves the copy into a fresh folder of its own before the
// receiving side of the copy starts there.
//
// What the sender names is untrusted, even though only this user's processes reach the
// socket: a program of the user's could name the home folder. So only an absolute folder that
// is not a link and is owned by this user is taken, its "documents.dat" must load, and only
// that file and the version files it names are moved, each a regular file of this user with
// one link, opened without following a link on the way. Anything else is refused, logged, and
// nothing is moved.
#ifndef APP_DOCUMENTS_EXPORT_DOC_HAND_OVER_H
#define APP_DOCUMENTS_EXPORT_DOC_HAND_OVER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vaulder_app {

// The folder path of a hand-over's data: the bytes up to a terminating zero (which may be
// left out). Empty when the data is empty, holds a zero before its last byte, or names a
// relative path.
std::string HandOverFolderPath(const std::vector<uint8_t>& data);

// Moves the copy in `source` into `target` (an empty, owner-only folder of this instance).
// True when every file was moved; false (logged as "ReceiveInterOfficeExport: <why>") when
// the copy was refused, with nothing moved, or a move failed part way, with what was moved
// removed from `target` again.
[[nodiscard]] bool MoveInterOfficeCopy(const std::string& source, const std::string& target);

struct HandOverReceiver {
  // A new unique subfolder of the copy folder, ending in '/'; empty when none can be made.
  std::function<std::string()> make_copy_subdir;
  // The receiving side of the copy, started on the folder the copy was moved to.
  std::function<void(const std::string& folder)> receive_copy;
  // Secure deletion of a folder's files left by a refused or failed move.
  std::function<void(const std::string& folder)> discard_folder;
};

// The receiving entry point: the hand-over's data from `sender`. True when the copy was moved
// and its receiving side started.
bool ReceiveInterOfficeExport(const std::string& sender, const std::vector<uint8_t>& data,
                              const HandOverReceiver& receiver);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EXPORT_DOC_HAND_OVER_H
