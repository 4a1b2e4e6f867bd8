/*
 * Builds one row per new user, a name label beside a secure edit holding the password, and adds
 * the rows and an OK button to the base prompt. The constructor refuses lists of different
 * lengths, because it reads all three with one index. It keeps raw pointers to the labels and
 * edits for the accessors and the destructor, while Qt's parent chain through the rows widget owns
 * them.
 */
#include "app/shell/account/new_user_passwords_dlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "engine/base/fatal_error.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/secure_edit/secure_edit_ex.h"

namespace vaulder_app {

CNewUserPasswordsDlg::CNewUserPasswordsDlg(QWidget* parent,
                                           const std::vector<std::string>& user_names,
                                           const std::vector<std::string>& full_names,
                                           const std::vector<ObfuscatedString>& passwords)
    : CPromptDialog(parent, QString::fromLatin1(kTitle)) {
  if (full_names.size() != user_names.size() || passwords.size() != user_names.size()) {
    VAULDER_FATAL("CNewUserPasswordsDlg::CNewUserPasswordsDlg");
  }
  AddText(QString::fromLatin1(kText));
  auto* rows = new QWidget(this);
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(0, 8, 0, 0);
  for (size_t i = 0; i < user_names.size(); ++i) {
    auto* name = new QLabel(
        QStringLiteral("%1 (%2):")
            .arg(QString::fromStdString(full_names[i]), QString::fromStdString(user_names[i])),
        rows);
    // QLabel detects rich text by default, so a name that looks like markup has to be forced to
    // show literally.
    name->setTextFormat(Qt::PlainText);
    auto* password = new vaulder_gui::CSecureEditEx(rows);
    password->ShowForReadingOut();
    password->SetSecureText(passwords[i]);
    const int row = static_cast<int>(i);
    grid->addWidget(name, row, 0);
    grid->addWidget(password, row, 1);
    names_.push_back(name);
    passwords_.push_back(password);
  }
  grid->setColumnStretch(1, 1);
  AddWidget(rows);
  AddButton(kIdOk, QStringLiteral("OK"))->setDefault(true);
}

CNewUserPasswordsDlg::~CNewUserPasswordsDlg() {
  // The child widgets are deleted later, by the base class, so these pointers are still valid
  // here.
  for (vaulder_gui::CSecureEditEx* password : passwords_) password->ClearText();
}

}  // namespace vaulder_app
