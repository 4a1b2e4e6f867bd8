// The desktop's icons for files, folders and drives, shared by every list that shows them.
#ifndef GUI_COMPONENTS_IMAGES_SYSTEM_IMAGE_LIST_H
#define GUI_COMPONENTS_IMAGES_SYSTEM_IMAGE_LIST_H

#include <QIcon>
#include <QString>

namespace vaulder_gui {

// While at least one object lives, the two shared lists (small and large) exist; the last
// object releases them. An icon's index is its place in the shared list, added on first use
// of its file type. GUI thread only; not locked.
class CSystemImageList {
 public:
  CSystemImageList();
  virtual ~CSystemImageList();
  CSystemImageList(const CSystemImageList&) = delete;
  CSystemImageList& operator=(const CSystemImageList&) = delete;

  // The index of the path's icon. A trailing '/' makes a folder; "/" is the file system's
  // root (the drive of a Windows path). Otherwise the file's type comes from its name: a name
  // without '.' is looked up as "*.<name>", one starting with '.' as "*<name>", and nothing on
  // the disk is read.
  static int GetIconIndex(const QString& path, bool small, bool open);
  static QIcon GetIcon(int index, bool small);
  // Objects alive (the shared lists exist while it is above 0).
  static int Alive();
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_IMAGES_SYSTEM_IMAGE_LIST_H
