// The version notices of the main frame: UpdateVersionDialog when the server announces a newer
// client (silent for a version the user chose to ignore), InvalidVersionDialog when the server
// refuses this client's version. Both show the server's version data beside this client's and
// offer the update link the server sent.
//
// The update link comes from the server, so only an http or https address is handed to the
// desktop; any other is refused with the hyperlink error report, as a link that cannot be
// opened is.
#ifndef APP_SHELL_CONNECTION_VERSION_DIALOGS_H
#define APP_SHELL_CONNECTION_VERSION_DIALOGS_H

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/core/engine_port.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class QHBoxLayout;
class QLabel;

namespace vaulder_app {

// A version number: major in the top 8 bits, minor in the next 8, build in the low 16; -1 is
// unknown.
constexpr int32_t MakeVersion(int32_t major, int32_t minor, int32_t build) {
  return (major << 24) | (minor << 16) | build;
}
constexpr int32_t kClientProtocol = 15;
constexpr int32_t kMinimumClientVersion = MakeVersion(3, 0, 323);
constexpr int32_t kClientVersion = MakeVersion(3, 0, 336);

// "%d.%d.%d", or "unknown" for -1.
QString VersionText(int32_t version);
// "Vaulder Protocol %d".
QString ProtocolText(int32_t protocol);

// What the server sent about versions when the connection started.
struct ServerVersionInformation {
  int32_t protocol = -1;
  int32_t minimum_client_version = -1;
  int32_t latest_client_version = -1;
  std::string comment;      // the latest client's comment
  std::string update_link;  // where the latest client is
  std::string third_text;   // not shown
};

// "Warnings" / "Latest Client Version": the latest client version the user ignores (0 none).
int32_t IgnoredClientVersion();
void SetIgnoredClientVersion(int32_t version);

// Whether the update link may be handed to the desktop: an http or https address with a host.
bool IsOpenableUpdateLink(const QString& link);

// What both notices share: the fields and "Update Now".
class VersionNoticeBase : public vaulder_gui::VaulderDialog {
 public:
  enum Control : int {
    kUpdateNow = 1,
    kCancel = 2,
    kServerProtocol = 1252,
    kServerMinimum = 1253,
    kServerLatest = 1254,
    kClientLatest = 1258,
    kServerComment = 1259,
    kIgnoreUpdate = 1261,
    kClientProtocolField = 1263,
    kHelp = 57670,
    kClientMinimum = 57673,
  };

  // The field of that control id (nullptr for none).
  QLabel* Field(int id) const;
  const ServerVersionInformation& information() const { return information_; }

  // Esc ends as the Cancel button (2) does.
  void reject() override { done(kCancel); }

 protected:
  VersionNoticeBase(SessionPort& engine, const QString& title, const QString& intro,
                    QWidget* parent);
  // Fetches the server information from the engine client and fills the fields; when it has
  // none, every number shows as unknown.
  void FetchAndFill();
  // "Update Now": opens the link (ends with OK) or reports why not (stays open).
  void OnUpdateNow();
  // Adds a button that calls `clicked`; the first added is the default.
  void AddButton(int id, const QString& text, std::function<void()> clicked);

 private:
  SessionPort& engine_;
  ServerVersionInformation information_;
  std::map<int, QLabel*> fields_;
  QHBoxLayout* buttons_ = nullptr;
};

// Dialog 180 "Vaulder - Update Available". Buttons: 1 "Update Now", 1261 "Ignore Update",
// 2 "Remind Me Later", 57670 "Help". Ends at once with Cancel when the server's latest version
// is the one the user ignores. The caller ignores the result (-2 when killed).
class UpdateVersionDialog : public VersionNoticeBase, public vaulder_gui::RegisteredDialog {
 public:
  UpdateVersionDialog(SessionPort& engine, QWidget* frame);

 protected:
  void OnInitDialog() override;
};

// Dialog 179 "Vaulder - Invalid Version" (not a registered popup). Buttons: 1 "Update Now",
// 2 "Cancel", 57670 "Help".
class InvalidVersionDialog : public VersionNoticeBase {
 public:
  InvalidVersionDialog(QWidget* frame, SessionPort& engine);

 protected:
  void OnInitDialog() override;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CONNECTION_VERSION_DIALOGS_H
