/*
 * Stores profile entries in an INI file through QSettings, as strings or byte arrays. A section
 * and an entry are joined into one key, and a read answers only when the stored value has the kind
 * asked for. Writes and deletions first look at what is stored and touch the file only for a real
 * change. Each then syncs at once, so that the returned status covers the file and not just the
 * values in memory.
 */
#include "gui_components/qt_platform/qt_profile_settings.h"

#include <algorithm>

namespace vaulder_gui {
namespace {

QString Key(const std::string& section, const std::string& entry) {
  // QSettings reads the slash as a group separator: section "A" with entry "b" gives "A/b", and a
  // section "A/B" lies inside group "A".
  return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(entry);
}

// The value `key` holds already, of the same kind. A profile's save writes every one of its
// values, most of them as the file holds them; each write that changes nothing would still
// rewrite and flush the whole file, which the connect dialog's OK waits for.
bool Holds(const QSettings& settings, const QString& key, const QVariant& value) {
  // An absent key gives an invalid variant, whose type matches neither a string nor a byte array.
  // So the first write of an empty value still reaches the file.
  const QVariant stored = settings.value(key);
  return stored.typeId() == value.typeId() && stored == value;
}

}  // namespace

// IniFormat keeps the settings in a file on every platform, including Windows, where the native
// format would be the registry.
QtProfileSettings::QtProfileSettings()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Orrinvale"),
                                            QStringLiteral("Vaulder"))) {}

QtProfileSettings::QtProfileSettings(const QString& ini_path)
    : settings_(std::make_unique<QSettings>(ini_path, QSettings::IniFormat)) {}

std::optional<std::vector<uint8_t>> QtProfileSettings::GetProfileBinary(const std::string& section,
                                                                        const std::string& entry) {
  const QVariant value = settings_->value(Key(section, entry));
  // An absent entry and one stored as text both give nullopt, while a stored empty array gives an
  // empty vector.
  if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
  const QByteArray bytes = value.toByteArray();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool QtProfileSettings::WriteProfileBinary(const std::string& section, const std::string& entry,
                                           const std::vector<uint8_t>& value) {
  const QString key = Key(section, entry);
  const QVariant bytes(QByteArray(reinterpret_cast<const char*>(value.data()),
                                  static_cast<qsizetype>(value.size())));
  // A skipped write still answers with the store's status, so an error it has recorded is not
  // reported as success.
  if (Holds(*settings_, key, bytes)) return settings_->status() == QSettings::NoError;
  settings_->setValue(key, bytes);
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

std::optional<std::string> QtProfileSettings::GetProfileString(const std::string& section,
                                                               const std::string& entry) {
  const QVariant value = settings_->value(Key(section, entry));
  // The type is tested, not converted: a hand-edited line with unquoted commas is read as a string
  // list and gives nullopt.
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString().toStdString();
}

bool QtProfileSettings::WriteProfileString(const std::string& section, const std::string& entry,
                                           const std::string& value) {
  const QString key = Key(section, entry);
  const QVariant text(QString::fromStdString(value));
  if (Holds(*settings_, key, text)) return settings_->status() == QSettings::NoError;
  settings_->setValue(key, text);
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

std::vector<std::string> QtProfileSettings::GetProfileSubsections(const std::string& section) {
  // The group prefixes every key until endGroup, so the two calls must stay paired or later reads
  // and writes would land below this section.
  settings_->beginGroup(QString::fromStdString(section));
  // Only direct subgroups count: with keys "A/x", "A/B/y" and "A/B/C/z", section "A" gives just
  // "B".
  const QStringList groups = settings_->childGroups();
  settings_->endGroup();
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(groups.size()));
  for (const QString& group : groups) names.push_back(group.toStdString());
  // Orders by bytes, so "Z" comes before "a".
  std::sort(names.begin(), names.end());
  return names;
}

bool QtProfileSettings::DeleteProfileEntry(const std::string& section, const std::string& entry) {
  const QString key = Key(section, entry);
  // Deleting an absent entry counts as done and leaves the file alone.
  if (!settings_->contains(key)) return settings_->status() == QSettings::NoError;
  settings_->remove(key);
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

}  // namespace vaulder_gui
