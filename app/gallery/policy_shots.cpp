// Gallery page of the security policy area: the summary (full and password-only, signed), the
// policy editor's four tabs, the first-configuration wizard's four steps, and the seven pages
// of the Options sheet.
#include <QWizard>

#include "app/gallery/app_gallery.h"
#include "app/policy/office_options_dlg.h"
#include "app/policy/office_options_summary_dlg.h"
#include "app/policy/options_tab_dlg.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/testing/recording_policy_services.h"
#include "app/testing/users_fixtures.h"
#include "engine/objects/digital_signature.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app::gallery {
namespace {

using testing::KeyState;

// Photographs the policy summary, the policy editor, the first-configuration wizard and the
// Options sheet over one made-up office. Each window lives in its own block, so it is gone before
// the next one opens. Shot shows the window if needed and saves it; the loops call it again for
// each tab or page after switching the same window. The message boxes are scripted for the length
// of the page, so none waits for a person, and the real ones are put back at the end.
void Shot(QWidget& window, const std::string& name) {
  // Placed once: moved again, a window fitted to a small screen would reach past its edge.
  if (!window.isVisible()) window.move(60, 60);
  window.show();
  Settle();
  Save(GrabScreen(&window, 8), name.c_str());
}

// Gives a policy that is already configured, with values that fit together: two of three recovery
// agents suffice, and two agents are named as defaults. Each caller gets its own copy and may
// change it.
COfficeOptions OfficePolicy() {
  COfficeOptions policy;
  policy.Configured = true;
  policy.SecurityLevel = 0;
  policy.PasswordResetMode = 1;
  policy.AccountRecoveryMode = 1;
  policy.RecoveryAgentCount = 3;
  policy.RecoveryThreshold = 2;
  policy.DefaultRecoveryAgents = {"alice", "bob"};
  policy.PasswordExpiryDays = 180;
  policy.PasswordHistoryMonths = 12;
  policy.CustomTexts[0] = "{\\rtf1 Our own edit warning.}";
  return policy;
}

void PolicyShots() {
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetMessageBoxes(&boxes);
  auto users = testing::MakeUserList(
      {{"alice", "Alice Adams", "", "", KeyState::kUsable, 3, true, true},
       {"bob", "Bob Brown", "Sales", "", KeyState::kUsable, 2},
       {"root", "Root Security Officer", "", "", KeyState::kUsable, 3, true, true}});
  testing::RecordingPolicyServices services;
  // The services hold a plain pointer, so the user list has to stay alive until the last dialog is
  // closed.
  services.users = users.get();
  QWidget parent;

  COfficeOptions policy = OfficePolicy();
  const vaulder_digital_signature signature = testing::MakeSignature({"root", 0, 1, 1765400000});
  {
    COfficeOptionsSummaryDlg summary(policy, &signature, services, false, &parent);
    summary.resize(640, 620);
    Shot(summary, "policy_summary.png");
  }
  {
    // Differs from the summary above in the flag alone, which selects the password-only form.
    COfficeOptionsSummaryDlg summary(policy, &signature, services, true, &parent);
    summary.resize(640, 620);
    Shot(summary, "policy_summary_password_only.png");
  }
  {
    COfficeOptionsDlg sheet(policy, services, &parent);
    // The order must follow the tabs, as the index picks both the tab and the file name: index 0
    // gives policy_editor_key.png.
    const char* names[] = {"key", "password", "misc", "text"};
    for (int i = 0; i < 4; ++i) {
      sheet.tabs()->setCurrentIndex(i);
      Shot(sheet, std::string("policy_editor_") + names[i] + ".png");
    }
  }
  {
    COfficeOptions fresh;
    COfficeOptionsWizard wizard(fresh, services, &parent);
    const char* names[] = {"level", "keys", "passwords", "misc"};
    for (int i = 0; i < 4; ++i) {
      // No step before the first picture: a QWizard enters its first page when it is shown, which
      // Shot does. Three calls to next then reach the fourth page.
      if (i > 0) wizard.next();
      Shot(wizard, std::string("policy_wizard_") + names[i] + ".png");
    }
  }
  {
    COptions options;
    options.DocumentSoundPath = "/usr/share/sounds/new-document.wav";
    COfficeOptions office = OfficePolicy();
    // Changed in this copy, so the inactivity limit applies to the Options sheet and not to the
    // windows above.
    office.MaxInactivityMinutes = 30;
    COptionsTabDlg sheet(options, office, services, &parent);
    const char* names[] = {"documents",  "messages", "chat", "security",
                           "extensions", "local",    "other"};
    for (int i = 0; i < 7; ++i) {
      sheet.tabs()->setCurrentIndex(i);
      Shot(sheet, std::string("options_") + names[i] + ".png");
    }
  }
  vaulder_gui::SetMessageBoxes(nullptr);
}

const PageRegistration kPolicyPage("policy", &PolicyShots);

}  // namespace
}  // namespace vaulder_app::gallery
