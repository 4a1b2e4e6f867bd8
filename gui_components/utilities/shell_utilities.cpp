/*
 * Answers what a file type is called, which file serves as the template for a new one, and where a
 * special folder lies. Extensions are brought to dotted form first, so both spellings share one
 * entry in the description cache. The template search takes its folder from the XDG user
 * directories and its description from the type lookup. The special-folder lookup shares that
 * templates folder and leaves the other known numbers to Qt's standard paths.
 */
#include "gui_components/utilities/shell_utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStandardPaths>

namespace vaulder_gui {
namespace {

QHash<QString, QString>& DescriptionCache() {  // GUI thread only
  static QHash<QString, QString> cache;
  return cache;
}

QString Dotted(const QString& extension) {
  return extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
}

// The MIME database names Windows in a few formats that are as much this desktop's own: a
// person here reads the format's name.
QString MendedDescription(const QString& comment) {
  if (comment == QLatin1String("Windows BMP image")) return QStringLiteral("BMP image");
  return comment;
}

}  // namespace

bool GetFileTypeDescription(const QString& extension, QString& description) {
  const QString dotted = Dotted(extension);
  auto& cache = DescriptionCache();
  if (const auto it = cache.constFind(dotted); it != cache.constEnd()) {
    description = *it;
    return true;
  }
  // The database matches file names, so a stem is put in front: "txt" is looked up as "x.txt".
  // MatchExtension keeps it from opening a file.
  const QMimeType type =
      QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + dotted, QMimeDatabase::MatchExtension);
  // Qt answers an unmatched name with its default type, which counts as unknown here. A failure
  // leaves `description` untouched and is not cached.
  if (!type.isValid() || type.isDefault() || type.comment().isEmpty()) return false;
  description = MendedDescription(type.comment());
  cache.insert(dotted, description);
  return true;
}

QString TemplatesFolder() {
  const QString home = QDir::homePath();
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = home + QStringLiteral("/.config");
  QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
  if (dirs.open(QIODevice::ReadOnly | QIODevice::Text)) {
    static const QRegularExpression line(QStringLiteral("^XDG_TEMPLATES_DIR=\"(.*)\"$"));
    while (!dirs.atEnd()) {
      // Trimming drops the line end; a line commented out with # fails the ^ anchor.
      const auto match = line.match(QString::fromUtf8(dirs.readLine()).trimmed());
      if (match.hasMatch()) {
        QString folder = match.captured(1);
        folder.replace(QStringLiteral("$HOME"), home);
        return folder;
      }
    }
  }
  return home + QStringLiteral("/Templates");
}

bool GetShellNewTemplate(const QString& extension, QString& description, QString& template_name) {
  return GetShellNewTemplateIn(TemplatesFolder(), extension, description, template_name);
}

bool GetShellNewTemplateIn(const QString& templates_folder, const QString& extension,
                           QString& description, QString& template_name) {
  // Both "odt" and ".odt" become "odt"; an empty extension becomes "." and then nothing, which is
  // refused.
  const QString suffix = Dotted(extension).mid(1);
  if (suffix.isEmpty()) return false;
  const QDir folder(templates_folder);
  const QStringList files =
      folder.entryList({QStringLiteral("*.") + suffix}, QDir::Files | QDir::Readable, QDir::Name);
  for (const QString& file : files) {
    // Name filters ignore case by default, so Letter.TXT passes "*.txt" and is turned away here.
    // The first match in name order wins.
    if (QFileInfo(file).suffix() != suffix) continue;
    template_name = folder.filePath(file);
    if (!GetFileTypeDescription(suffix, description)) description = QFileInfo(file).baseName();
    return true;
  }
  return false;
}

bool GetSpecialFolderPath(int csidl, QString& path) {
  QStandardPaths::StandardLocation location;
  switch (csidl) {
    case kCsidlDesktop:
      location = QStandardPaths::DesktopLocation;
      break;
    case kCsidlPersonal:
      location = QStandardPaths::DocumentsLocation;
      break;
    case kCsidlTemplates:
      path = TemplatesFolder();
      return !path.isEmpty();
    case kCsidlAppData:
      location = QStandardPaths::GenericConfigLocation;
      break;
    case kCsidlLocalAppData:
      location = QStandardPaths::GenericDataLocation;
      break;
    case kCsidlMyPictures:
      location = QStandardPaths::PicturesLocation;
      break;
    case kCsidlProfile:
      location = QStandardPaths::HomeLocation;
      break;
    default:
      path.clear();
      return false;
  }
  path = QStandardPaths::writableLocation(location);
  return !path.isEmpty();
}

}  // namespace vaulder_gui
