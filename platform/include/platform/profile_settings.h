// The user's settings store (the application's "profile"): binary and string values by
// section and entry. The user interface backs it with an INI file under "Orrinvale"/"Vaulder";
// tests use InMemoryProfileSettings.
#ifndef PLATFORM_PROFILE_SETTINGS_H
#define PLATFORM_PROFILE_SETTINGS_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Values are never secrets: nothing that must stay confidential is written here.
// GUI thread only unless an implementation says otherwise.
class ProfileSettings {
 public:
  virtual ~ProfileSettings() = default;
  // The stored bytes, or nothing when the entry is absent or not binary.
  virtual std::optional<std::vector<uint8_t>> GetProfileBinary(const std::string& section,
                                                               const std::string& entry) = 0;
  [[nodiscard]] virtual bool WriteProfileBinary(const std::string& section,
                                                const std::string& entry,
                                                const std::vector<uint8_t>& value) = 0;
  // The stored text, or nothing when absent.
  virtual std::optional<std::string> GetProfileString(const std::string& section,
                                                      const std::string& entry) = 0;
  [[nodiscard]] virtual bool WriteProfileString(const std::string& section,
                                                const std::string& entry,
                                                const std::string& value) = 0;
};

// A settings store held in memory; binary and string values live apart, as the registry
// keeps value types apart.
class InMemoryProfileSettings final : public ProfileSettings {
 public:
  std::optional<std::vector<uint8_t>> GetProfileBinary(const std::string& section,
                                                       const std::string& entry) override {
    auto it = binary_.find({section, entry});
    if (it == binary_.end()) return std::nullopt;
    return it->second;
  }
  bool WriteProfileBinary(const std::string& section, const std::string& entry,
                          const std::vector<uint8_t>& value) override {
    binary_[{section, entry}] = value;
    return true;
  }
  std::optional<std::string> GetProfileString(const std::string& section,
                                              const std::string& entry) override {
    auto it = strings_.find({section, entry});
    if (it == strings_.end()) return std::nullopt;
    return it->second;
  }
  bool WriteProfileString(const std::string& section, const std::string& entry,
                          const std::string& value) override {
    strings_[{section, entry}] = value;
    return true;
  }

 private:
  using Key = std::pair<std::string, std::string>;
  std::map<Key, std::vector<uint8_t>> binary_;
  std::map<Key, std::string> strings_;
};

}  // namespace platform

#endif  // PLATFORM_PROFILE_SETTINGS_H
