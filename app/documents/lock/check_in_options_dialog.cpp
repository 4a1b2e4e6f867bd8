/*
 * Builds the check-in options form from a request and turns the state of its widgets into an
 * answer. The constructor sets the boxes, OnInitDialog restores the saved placement, and OK,
 * Cancel and reject end in Close, which saves the placement before it ends the dialog. Answer
 * reads the widgets directly, so it can be called before the dialog has run as well as after.
 */
#include "app/documents/lock/check_in_options_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vaulder_app {

namespace {

constexpr char kCheckInSettings[] = "Dialog Settings";
constexpr char kCheckInPlacement[] = "Check In Options Dialog";

}  // namespace

CheckInOptionsDialog::CheckInOptionsDialog(QWidget* parent, const CheckInOptionsRequest& request)
    : CResizeDialog(parent), RegisteredDialog(this, true) {
  setWindowTitle(QStringLiteral("Vaulder - Check-in Options"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  keep_locked_ = new QCheckBox(request.plural ? QStringLiteral("Keep documents locked")
                                              : QStringLiteral("Keep document locked"),
                               this);
  secure_delete_ = new QCheckBox(
      request.plural
          ? QStringLiteral("Secure delete the local files for these documents after upload")
          : QStringLiteral("Secure delete the local file for this document after upload"),
      this);
  read_receipt_ = new QCheckBox(QStringLiteral("Request read receipt"), this);
  email_ = new QCheckBox(QStringLiteral("Send email notification"), this);
  email_->setEnabled(request.shared);
  // A mix of automatic and not automatic has no single default, so the box gets a third state:
  // with some_automatic_on and some_automatic_off both true it starts partially checked, and
  // Answer gives kEmailEachOwn unless the user picks another state.
  if (request.shared && request.some_automatic_on && request.some_automatic_off) {
    email_->setTristate(true);
    email_->setCheckState(Qt::PartiallyChecked);
  } else {
    // Without sharing the box stays unchecked even if some_automatic_on is true, so a disabled box
    // answers kEmailNone.
    email_->setChecked(request.shared && request.some_automatic_on);
  }
  description_ = new QLineEdit(this);
  only_with_shift_ = new QCheckBox(
      QStringLiteral("Show these options only when the Shift key is held down"), this);
  only_with_shift_->setChecked(request.only_with_shift);
  for (QWidget* box : {static_cast<QWidget*>(keep_locked_), static_cast<QWidget*>(secure_delete_),
                       static_cast<QWidget*>(read_receipt_), static_cast<QWidget*>(email_)}) {
    layout->addWidget(box);
  }
  layout->addWidget(new QLabel(QStringLiteral("Version Description:"), this));
  layout->addWidget(description_);
  layout->addWidget(only_with_shift_);
  // Grown, the dialog keeps its boxes together at the top and its buttons at the bottom.
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, [this] { Close(1); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

void CheckInOptionsDialog::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  // A dialog killed before it opened stops here, so no placement is loaded for it.
  if (vaulder_gui::KilledOnInit(*this)) return;
  LoadPlacement(parentWidget(), kCheckInSettings, kCheckInPlacement);
}

void CheckInOptionsDialog::Close(int result) {
  SavePlacement(kCheckInSettings, kCheckInPlacement);
  done(result);
}

// QDialog sends Escape and the window's close to reject, so overriding it makes both save the
// placement and return 2, where the base would return 0.
void CheckInOptionsDialog::reject() { Close(2); }

CheckInOptions CheckInOptionsDialog::Answer() const {
  CheckInOptions answer;
  answer.description = description_->text().toStdString();
  answer.keep_locked = keep_locked_->isChecked();
  answer.secure_delete = secure_delete_->isChecked();
  answer.read_receipt = read_receipt_->isChecked();
  switch (email_->checkState()) {
    case Qt::Checked:
      answer.email = CheckInOptions::kEmailAll;
      break;
    case Qt::Unchecked:
      answer.email = CheckInOptions::kEmailNone;
      break;
    // Partially checked, which comes only from the mixed case, since otherwise the box has two
    // states.
    default:
      answer.email = CheckInOptions::kEmailEachOwn;
      break;
  }
  answer.only_with_shift = only_with_shift_->isChecked();
  return answer;
}

}  // namespace vaulder_app
