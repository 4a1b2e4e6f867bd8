// The image list of the program's lists and trees: the program's own icon strip, followed by
// file-type icons added on demand and remembered by their key.
#ifndef GUI_COMPONENTS_IMAGES_VAULDER_IMAGE_LIST_H
#define GUI_COMPONENTS_IMAGES_VAULDER_IMAGE_LIST_H

#include <QIcon>
#include <QSize>
#include <QString>
#include <unordered_map>
#include <vector>

#include "gui_components/images/system_image_list.h"

namespace vaulder_gui {

// Indexed icons of one size (16 x 16). Only grows. GUI thread only.
class VaulderImageList {
 public:
  // The project's icons of set 0 (list and tree icons), in strip order.
  enum Icon0 {
    kIconFolder,
    kIconFolderOpen,
    kIconDocument,
    kIconDocumentLocked,
    kIconMessage,
    kIconMessageUnread,
    kIconUser,
    kIconUserOfficer,
    kIconBackupJob,
    kIconBackupReport,
    kIconChat,
    kIconAttachment,
    kIconKey,
    kIconCheckedOut,
    kIconWarning,
    kIconFlag,
    kIconDocumentsRoot,  // the root of the document folders
    kIconSet0Count
  };
  // Set 1: the states of a document row.
  enum Icon1 { kStateNone, kStateNew, kStateChanged, kStateDeleted, kIconSet1Count };

  // Set 0 or 1; any other set is a broken invariant.
  explicit VaulderImageList(int set);

  int Count() const { return static_cast<int>(icons_.size()); }
  QIcon GetIcon(int index) const;
  QSize ImageSize() const { return {16, 16}; }
  int Add(const QIcon& icon);

  // The index of the icon for the file's type, added on first use of its key.
  int GetFileIconIndex(const QString& file_name, bool small, bool open);
  // "%s%s.%s": s or l (small, large), o or c (open, closed), then the extension: the text
  // after the last '.' of the trimmed name, or the whole trimmed name when it has none. The
  // extension keeps its case, so REPORT.DOC and notes.doc have two keys.
  static QString MakeIconKey(const QString& file_name, bool small, bool open);
  // The shell's icon for the file's type ("*." and the extension).
  QIcon GetShellIcon(const QString& file_name, bool small, bool open) const;

 private:
  static QString Extension(const QString& file_name);

  std::vector<QIcon> icons_;
  std::unordered_map<QString, int> keys_;
  CSystemImageList system_;
};

// Draws the program's icon strips (16 x 16 each, transparent background).
std::vector<QIcon> DrawIconStrip(int set);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_IMAGES_VAULDER_IMAGE_LIST_H
