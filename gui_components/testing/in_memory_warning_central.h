// A central interface for the warning dialogs with its policy, options and session state held
// in plain fields: the tests' and the gallery's.
#ifndef GUI_COMPONENTS_TESTING_IN_MEMORY_WARNING_CENTRAL_H
#define GUI_COMPONENTS_TESTING_IN_MEMORY_WARNING_CENTRAL_H

#include <map>
#include <set>

#include "gui_components/warnings/warning_options.h"

namespace vaulder_gui {

class InMemoryWarningPolicy final : public WarningOfficePolicy {
 public:
  bool AllowSuppression() const override { return allow_suppression; }
  bool DisplayLoginWarning() const override { return display_login_warning; }
  std::optional<std::string> CustomWarningText(int kind) const override {
    const auto it = texts.find(kind);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
  bool allow_suppression = true;
  bool display_login_warning = true;
  std::map<int, std::string> texts;
};

class InMemoryWarningCentral final : public WarningCentral, public WarningUserOptions {
 public:
  const WarningOfficePolicy& GetOfficeOptions() override { return policy; }
  WarningUserOptions& GetUserOptions() override { return *this; }
  bool IsOnlineSessionReady() override { return online; }
  bool StatesStored() override { return states_stored; }
  bool GetShowWarning(int kind) const override { return !hidden.contains(kind); }
  void SetShowWarning(int kind, bool show) override {
    if (show) {
      hidden.erase(kind);
    } else {
      hidden.insert(kind);
    }
  }

  InMemoryWarningPolicy policy;
  bool online = true;
  bool states_stored = false;
  std::set<int> hidden;  // kinds whose show flag is off
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_IN_MEMORY_WARNING_CENTRAL_H
