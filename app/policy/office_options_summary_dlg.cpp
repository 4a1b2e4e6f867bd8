/*
 * Shows a security policy as read-only text in a modal dialog and lets the user open the signature
 * on it. ReadPolicySignature turns stored bytes into a signature object or null, and the dialog
 * takes null to mean an unsigned policy. The text is built once, in OnInitDialog, from the policy
 * and what the signature and the user services say of the signer; OnOK looks the signer up again
 * when asked to verify. The dialog keeps references to the policy, signature and services, so they
 * must outlive it.
 */
#include "app/policy/office_options_summary_dlg.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/policy/policy_seams.h"
#include "app/records/office_options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serializer.h"

namespace vaulder_app {

// Null covers three cases: no bytes, bytes the serializer rejects, and bytes that decode to an
// absent or unset signature. Only the rejected bytes are logged, and only the serializer's own
// exception is caught; others reach the caller.
std::unique_ptr<vaulder_digital_signature> ReadPolicySignature(const ClearBuffer& bytes) {
  if (bytes.GetSize() == 0) return nullptr;
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(bytes.GetData(), bytes.GetSize());
  vaulder_serializer serializer(buffer);
  std::unique_ptr<vaulder_digital_signature> signature;
  try {
    serializer.deserialize();
    serializer.bufferize(signature);
  } catch (const vaulder_serialization_exception&) {
    vaulder::WriteLogLine("ReadPolicySignature: the policy's signature cannot be read");
    return nullptr;
  }
  if (signature == nullptr || !signature->is_set()) return nullptr;
  return signature;
}

COfficeOptionsSummaryDlg::COfficeOptionsSummaryDlg(const COfficeOptions& policy,
                                                   const vaulder_digital_signature* signature,
                                                   PolicyServices& services, bool password_only,
                                                   QWidget* parent)
    : vaulder_gui::VaulderDialog(parent),
      RegisteredDialog(this, true),
      policy_(policy),
      signature_(signature),
      services_(services),
      password_only_(password_only),
      text_(new vaulder_gui::CSecureRichEditCtrl),
      label_(new QLabel(QStringLiteral("Security Policy Summary:"))),
      verify_(new QPushButton(QStringLiteral("&Verify..."))),
      close_(new QPushButton(QStringLiteral("Close"))),
      help_(new QPushButton(QStringLiteral("Help"))) {
  setWindowTitle(QStringLiteral("Vaulder - Security Policy Summary"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  text_->setReadOnly(true);
  // Wrapped lines would break the columns, so long ones scroll sideways instead.
  text_->setLineWrapMode(QTextEdit::NoWrap);
  layout->addWidget(text_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(verify_);
  buttons->addWidget(close_);
  buttons->addWidget(help_);
  layout->addLayout(buttons);
  close_->setDefault(true);
  // Despite its name, OnOK does not accept the dialog, so the signature can be opened repeatedly;
  // Close ends the dialog through reject.
  connect(verify_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(help_, &QPushButton::clicked, this, [this] { services_.OpenHelp(); });
  resize(640, 560);
}

QFont COfficeOptionsSummaryDlg::ColumnFont() {
  // What counts is that every character is as wide as the next, not what the font database
  // says of the font: some monospaced families (Noto Sans Mono) are not flagged fixed pitch.
  const auto columns = [](const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QLatin1Char('i'));
    // In a proportional font the narrow 'i' differs from at least one of these, usually 'W' or
    // 'M'.
    for (const QChar c : QStringLiteral("WM0:. ")) {
      if (metrics.horizontalAdvance(c) != width) return false;
    }
    // Widths that are all zero would also be equal, so such a font is turned down.
    return width > 0;
  };
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setBold(false);
  if (columns(font)) return font;
  // Qt substitutes another font for a family that is not installed, so each candidate is measured
  // rather than accepted by name.
  for (const char* family : {"monospace", "DejaVu Sans Mono", "Liberation Mono", "Courier"}) {
    QFont named(QString::fromLatin1(family), font.pointSize());
    named.setStyleHint(QFont::Monospace);
    if (columns(named)) return named;
  }
  // Nothing passed the test: the text stays readable, but its columns may not line up.
  return font;
}

void COfficeOptionsSummaryDlg::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  // The lines are laid out in columns of characters.
  text_->setFont(ColumnFont());
  std::string signer_name, full_name, time_text;
  if (signature_ != nullptr) {
    signer_name = signature_->get_signer_name();
    time_text = signature_->get_time_text();
    // Clearing the name keeps anything a failed lookup left behind out of the text.
    if (!services_.GetUserFullName(signer_name, full_name)) full_name.clear();
  } else {
    // OnOK treats a missing signature as fatal, so its button must be off for an unsigned policy.
    verify_->setEnabled(false);
  }
  if (password_only_) {
    setWindowTitle(QStringLiteral("Password Policy Summary"));
    label_->setText(QStringLiteral("The password policy for this office is as follows:"));
  }
  text_->setPlainText(QString::fromStdString(
      policy_.ToString(signature_ != nullptr, signer_name, full_name, time_text, password_only_)));
}

void COfficeOptionsSummaryDlg::OnOK() {
  if (signature_ == nullptr) VAULDER_FATAL("COfficeOptionsSummaryDlg::OnOK");
  std::unique_ptr<vaulder_user> signer;
  // The viewer needs the signer's record, not just the name, so without one it is not opened.
  if (!services_.GetUser(signature_->get_signer_name(), signer) || signer == nullptr) return;
  // The engine checked the policy's signature when it stored the office data.
  services_.ShowSignature("This digital signature applies to the office security policy.", *signer,
                          *signature_, true, this);
}

int DoViewOfficeOptionsDlg(const COfficeOptions& policy, PolicyServices& services, QWidget* parent,
                           const vaulder_digital_signature* signature, bool password_only) {
  if (parent == nullptr) VAULDER_FATAL("DoViewOfficeOptionsDlg");
  COfficeOptionsSummaryDlg dialog(policy, signature, services, password_only, parent);
  return dialog.exec();
}

}  // namespace vaulder_app
