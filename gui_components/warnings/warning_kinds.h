// The kinds of security warning and read-me text the warning dialogs show, and what each of
// them is: its title, its default text and what decides whether it is shown.
#ifndef GUI_COMPONENTS_WARNINGS_WARNING_KINDS_H
#define GUI_COMPONENTS_WARNINGS_WARNING_KINDS_H

#include <string>

class QWidget;

namespace vaulder_gui {

enum WarningKind : int {
  kWarningEdit = 0,
  kWarningView = 1,
  kWarningImport = 2,
  kWarningExport = 3,
  kWarningWork = 4,
  kWarningSecureDelete = 5,
  kWarningTrustList = 6,
  kWarningKeyGeneration = 7,
  kWarningKeyRecovery = 8,
  kWarningAccountRecoveryThreshold = 9,
  kWarningDatabasePath = 10,
  kWarningKeyTrust = 11,
  kWarningRememberPassword = 12,
  kWarningEmail = 13,
  kReadMePassword = 14,
  kReadMePasswordReset = 15,
  kReadMeAccountRecovery = 16,
  kWarningLogin = 17,
};
constexpr int kWarningKindCount = 18;

// What decides, in CWarningDlg, whether a kind is shown.
enum class WarningShowFlag {
  kUserOption,    // the user option of the kind (true by default); the user may switch it off
  kAlways,        // always shown, no check box
  kLoginWarning,  // the office option "Display Login Warning"; no check box
  kNone,          // not a CWarningDlg kind
};

struct WarningKindInfo {
  const char* title;
  int text_resource;  // the default RTF text
  WarningShowFlag show_flag;
  const char* user_option;  // the label of the user option, for kUserOption
};

// The kind's row; a kind outside 0..17 is a broken invariant (fatal stop naming `caller`).
const WarningKindInfo& WarningKindOf(int kind, const char* caller);

// Sets the kind's title on the dialog.
void SetWindowTitleText(QWidget* dialog, int kind);

// The bytes of the program's text resource `id` of `type` ("RTF" texts, "TXT" plain ones),
// unchanged. A missing resource is a broken invariant of the program: logged ("LoadRTF:
// FindResource failed" or "LoadRTF: LoadResource failed"), then the fatal stop naming
// "LoadRTF".
std::string LoadRTF(int id, const char* type = "RTF");

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_WARNINGS_WARNING_KINDS_H
