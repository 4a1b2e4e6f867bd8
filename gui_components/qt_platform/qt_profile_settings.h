// The profile settings of the user interface, in the INI file that QSettings keeps for the
// organisation "Orrinvale" and the application "Vaulder" (~/.config/Orrinvale/Vaulder.ini).
#ifndef GUI_COMPONENTS_QT_PLATFORM_QT_PROFILE_SETTINGS_H
#define GUI_COMPONENTS_QT_PLATFORM_QT_PROFILE_SETTINGS_H

#include <QSettings>
#include <memory>

#include "platform/profile_settings.h"

namespace vaulder_gui {

// Each value is the key "section/entry". Binary values are stored as byte arrays, strings as
// strings, so a reader of the other kind finds nothing. GUI thread only.
class QtProfileSettings final : public platform::ProfileSettings {
 public:
  // The user's settings file.
  QtProfileSettings();
  // An explicit INI file (tests, or a portable installation).
  explicit QtProfileSettings(const QString& ini_path);

  std::optional<std::vector<uint8_t>> GetProfileBinary(const std::string& section,
                                                       const std::string& entry) override;
  bool WriteProfileBinary(const std::string& section, const std::string& entry,
                          const std::vector<uint8_t>& value) override;
  std::optional<std::string> GetProfileString(const std::string& section,
                                              const std::string& entry) override;
  bool WriteProfileString(const std::string& section, const std::string& entry,
                          const std::string& value) override;
  std::vector<std::string> GetProfileSubsections(const std::string& section) override;
  bool DeleteProfileEntry(const std::string& section, const std::string& entry) override;

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_QT_PLATFORM_QT_PROFILE_SETTINGS_H
