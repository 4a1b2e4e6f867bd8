// The user's settings store (the application's "profile"): binary and string values by
// section and entry. Sections nest with '/': "Connect Settings/work" lies below "Connect
// Settings", so neither a section's own name elements nor an entry may hold '/' or '\'
// (callers escape names that come from users). The user interface backs it with an INI file
// under "Orrinvale"/"Vaulder"; tests use InMemoryProfileSettings.
#ifndef PLATFORM_PROFILE_SETTINGS_H
#define PLATFORM_PROFILE_SETTINGS_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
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
  // The names of the sections directly below `section` that hold a value themselves or
  // below them, sorted by their bytes.
  virtual std::vector<std::string> GetProfileSubsections(const std::string& section) = 0;
  // Removes the entry of either kind; true when it is absent afterwards.
  [[nodiscard]] virtual bool DeleteProfileEntry(const std::string& section,
                                                const std::string& entry) = 0;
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
  std::vector<std::string> GetProfileSubsections(const std::string& section) override {
    std::set<std::string> names;
    const std::string prefix = section + '/';
    auto add = [&](const std::string& held) {
      if (held.compare(0, prefix.size(), prefix) != 0) return;
      names.insert(held.substr(prefix.size(), held.find('/', prefix.size()) - prefix.size()));
    };
    for (const auto& [key, value] : binary_) add(key.first);
    for (const auto& [key, value] : strings_) add(key.first);
    return {names.begin(), names.end()};
  }
  bool DeleteProfileEntry(const std::string& section, const std::string& entry) override {
    binary_.erase({section, entry});
    strings_.erase({section, entry});
    return true;
  }

 private:
  using Key = std::pair<std::string, std::string>;
  std::map<Key, std::vector<uint8_t>> binary_;
  std::map<Key, std::string> strings_;
};

}  // namespace platform

#endif  // PLATFORM_PROFILE_SETTINGS_H
