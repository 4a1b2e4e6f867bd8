/*
 * Maps paths to indexes of desktop icons held in one pair of lists for the whole process. The
 * first object constructed creates the lists and the last one destroyed frees them, so an index
 * means something only while some object stays alive. GetIconIndex reduces a path to a key and
 * adds an icon only when that key is new; GetIcon then reads the icon back by the index.
 */
#include "gui_components/images/system_image_list.h"

#include <QFileIconProvider>
#include <QMimeDatabase>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vaulder_gui {
namespace {

struct SharedLists {
  std::vector<QIcon> small, large;
  std::unordered_map<QString, int> index;  // icon name (and state) to place
};

int g_alive = 0;                       // GUI thread only
std::unique_ptr<SharedLists> g_lists;  // exists while g_alive > 0

// Tries the exact theme name, then the generic one, then Qt's own provider. Folders and drives
// come with an empty generic name and so skip the second try.
QIcon DesktopIcon(const QString& theme_name, const QString& generic_name,
                  QAbstractFileIconProvider::IconType fallback) {
  QIcon icon = QIcon::fromTheme(theme_name);
  if (icon.isNull() && !generic_name.isEmpty()) icon = QIcon::fromTheme(generic_name);
  if (icon.isNull()) icon = QFileIconProvider().icon(fallback);
  return icon;
}

}  // namespace

CSystemImageList::CSystemImageList() {
  if (g_alive++ == 0) g_lists = std::make_unique<SharedLists>();
}

CSystemImageList::~CSystemImageList() {
  if (--g_alive == 0) g_lists.reset();
}

int CSystemImageList::Alive() { return g_alive; }

int CSystemImageList::GetIconIndex(const QString& path, bool small, bool open) {
  if (!g_lists) return -1;
  QString name = path;
  bool folder = false;
  // Trailing slashes are cut but one character is kept: "/home/" becomes "/home" with folder set,
  // while "//" becomes "/" and gets the drive icon.
  if (name.endsWith(QLatin1Char('/'))) {
    folder = true;
    while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) name.chop(1);
  }
  QString key, theme, generic;
  QAbstractFileIconProvider::IconType fallback = QAbstractFileIconProvider::File;
  if (name == QLatin1String("/")) {
    key = theme = QStringLiteral("drive-harddisk");
    fallback = QAbstractFileIconProvider::Drive;
  } else if (folder) {
    key = theme = open ? QStringLiteral("folder-open") : QStringLiteral("folder");
    fallback = QAbstractFileIconProvider::Folder;
  } else {
    const QString base = name.section(QLatin1Char('/'), -1);
    QString pattern;
    if (!base.contains(QLatin1Char('.'))) {
      pattern = QStringLiteral("*.") + base;
    } else if (base.startsWith(QLatin1Char('.'))) {
      pattern = QStringLiteral("*") + base;
    } else {
      pattern = base;
    }
    // The type's name becomes the key, so "a.txt" and "/tmp/b.txt" share one entry.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(pattern, QMimeDatabase::MatchExtension);
    key = type.name();
    theme = type.iconName();
    generic = type.genericIconName();
  }
  (void)small;  // both lists are filled together; the size is the caller's when painting
  const auto it = g_lists->index.find(key);
  if (it != g_lists->index.end()) return it->second;
  const QIcon icon = DesktopIcon(theme, generic, fallback);
  // Both lists grow in step, so one index fits either and GetIcon's check against small covers
  // large too.
  g_lists->small.push_back(icon);
  g_lists->large.push_back(icon);
  const int index = static_cast<int>(g_lists->small.size()) - 1;
  g_lists->index.emplace(key, index);
  return index;
}

QIcon CSystemImageList::GetIcon(int index, bool small) {
  if (!g_lists || index < 0 || static_cast<size_t>(index) >= g_lists->small.size()) return {};
  return small ? g_lists->small[static_cast<size_t>(index)]
               : g_lists->large[static_cast<size_t>(index)];
}

}  // namespace vaulder_gui
