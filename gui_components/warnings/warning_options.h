// What the warning dialogs read and write of the office policy, the user's options and the
// session: the seams the central interface fills.
#ifndef GUI_COMPONENTS_WARNINGS_WARNING_OPTIONS_H
#define GUI_COMPONENTS_WARNINGS_WARNING_OPTIONS_H

#include <optional>
#include <string>

namespace vaulder_gui {

// The office policy (COfficeOptions) as the warnings see it.
class WarningOfficePolicy {
 public:
  virtual ~WarningOfficePolicy() = default;
  // "Allow suppression of security warnings": users may switch suppressible warnings off.
  virtual bool AllowSuppression() const = 0;
  // "Display Login Warning".
  virtual bool DisplayLoginWarning() const = 0;
  // The office's own text of a kind, when it has one (RTF, or plain text).
  virtual std::optional<std::string> CustomWarningText(int kind) const = 0;
};

// The user's options (COptions): the show flag of each suppressible kind (0 to 5, 11 and 13),
// true by default. The changed options reach the server with the user's next options update.
class WarningUserOptions {
 public:
  virtual ~WarningUserOptions() = default;
  virtual bool GetShowWarning(int kind) const = 0;
  virtual void SetShowWarning(int kind, bool show) = 0;
};

// The central interface (CCentralInterface), for the warnings.
class WarningCentral {
 public:
  virtual ~WarningCentral() = default;
  virtual const WarningOfficePolicy& GetOfficeOptions() = 0;
  virtual WarningUserOptions& GetUserOptions() = 0;
  // The main window is online and the engine client's online session is ready.
  virtual bool IsOnlineSessionReady() = 0;
  // Set when the engine client stored its states at the end of a connection, cleared when a
  // new one starts: changed options could no longer reach the server.
  virtual bool StatesStored() = 0;
};

// The text of a kind: the policy's own text, else the kind's default resource (the default of
// a fresh policy, also without a policy).
std::string GetWarningText(const WarningOfficePolicy* policy, int kind);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_WARNINGS_WARNING_OPTIONS_H
