/*
 * Holds a vector of icons that begins with a drawn strip and gains file-type icons at its end.
 * GetFileIconIndex looks up a key and, on a miss, fetches the icon through CSystemImageList,
 * appends it and remembers its index.
 */
#include "gui_components/images/vaulder_image_list.h"

#include "engine/base/fatal_error.h"

namespace vaulder_gui {

VaulderImageList::VaulderImageList(int set) {
  if (set != 0 && set != 1) VAULDER_FATAL("VaulderImageList::VaulderImageList");
  icons_ = DrawIconStrip(set);
}

QIcon VaulderImageList::GetIcon(int index) const {
  if (index < 0 || index >= Count()) return {};
  return icons_[static_cast<size_t>(index)];
}

int VaulderImageList::Add(const QIcon& icon) {
  icons_.push_back(icon);
  return Count() - 1;
}

QString VaulderImageList::Extension(const QString& file_name) {
  const QString trimmed = file_name.trimmed();
  const qsizetype dot = trimmed.lastIndexOf(QLatin1Char('.'));
  // "a.tar.gz" gives "gz", and a name ending in a dot gives an empty extension.
  return dot < 0 ? trimmed : trimmed.mid(dot + 1);
}

QString VaulderImageList::MakeIconKey(const QString& file_name, bool small, bool open) {
  return QStringLiteral("%1%2.%3")
      .arg(small ? QLatin1Char('s') : QLatin1Char('l'))
      .arg(open ? QLatin1Char('o') : QLatin1Char('c'))
      .arg(Extension(file_name));
}

QIcon VaulderImageList::GetShellIcon(const QString& file_name, bool small, bool open) const {
  // The static calls need the shared lists, which the system_ member keeps alive as long as this
  // object exists.
  const int index =
      CSystemImageList::GetIconIndex(QStringLiteral("*.") + Extension(file_name), small, open);
  return CSystemImageList::GetIcon(index, small);
}

int VaulderImageList::GetFileIconIndex(const QString& file_name, bool small, bool open) {
  const QString key = MakeIconKey(file_name, small, open);
  const auto it = keys_.find(key);
  if (it != keys_.end()) return it->second;
  const int index = Add(GetShellIcon(file_name, small, open));
  // Icons are never removed, so a remembered index stays valid.
  keys_.emplace(key, index);
  return index;
}

}  // namespace vaulder_gui
