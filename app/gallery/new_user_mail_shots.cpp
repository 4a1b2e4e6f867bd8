// Gallery page of the new users' welcome mail: the window that shows the temporary passwords
// once when the mail goes through the desktop's mail program.
#include <string>
#include <vector>

#include "app/gallery/app_gallery.h"
#include "app/shell/account/new_user_passwords_dlg.h"
#include "engine/secure/obfuscated_string.h"

namespace vaulder_app::gallery {
namespace {

void NewUserMailShots() {
  const std::vector<std::string> user_names = {"nora.newcomer", "olaf.iversen"};
  const std::vector<std::string> full_names = {"Nora Newcomer", "Olaf Iversen"};
  const std::vector<ObfuscatedString> passwords = {ObfuscatedString("kQ7m-2vLp-9OxW"),
                                                   ObfuscatedString("Zt4r-l1Ie-8hNc")};
  CNewUserPasswordsDlg window(nullptr, user_names, full_names, passwords);
  window.move(80, 80);
  window.show();
  Settle();
  Save(&window, "new_user_passwords.png");
}

const PageRegistration kNewUserMailPage("new_user_mail", &NewUserMailShots);

}  // namespace
}  // namespace vaulder_app::gallery
