/*
 * Builds the warning dialogs on a shared base that lays out the icon, text, check box and OK
 * button. At start each OnInitDialog calls ShowText, which gives up on a killed dialog and
 * otherwise sets title, text and size; the subclass then settles whether the check box stays. OK
 * goes through the virtual accept(), where two of the classes turn the box into a user option or
 * the caller's flag. The database path warning uses such a flag and keeps the accepted path in the
 * application profile.
 */
#include "gui_components/warnings/warning_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "engine/base/fatal_error.h"
#include "gui_components/qt_platform/application_profile.h"

namespace vaulder_gui {
namespace {

// The text's width in average characters of its font; its height is what the text needs at
// that width, up to this share of the screen's height (the text scrolls beyond it).
constexpr int kTextColumns = 64;
constexpr double kMostOfScreen = 0.6;

}  // namespace

WarningDialogBase::WarningDialogBase(int kind, QWidget* parent)
    : VaulderDialog(parent),
      RegisteredDialog(this, true),
      kind_(kind),
      text_(new CSecureRichEditCtrl(this)),
      check_box_(new QCheckBox(QStringLiteral("Do not show this warning again"), this)),
      ok_(new QPushButton(QStringLiteral("&OK"), this)) {
  setWindowTitle(QStringLiteral("Vaulder - Warning"));
  auto* icon = new QLabel(this);
  const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()
                      ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
                      .pixmap(icon_size, icon_size));
  text_->setReadOnly(true);
  ok_->setDefault(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(icon, 0, 0, Qt::AlignTop);
  grid->addWidget(text_, 0, 1, 1, 2);
  grid->addWidget(check_box_, 1, 1);
  grid->addWidget(ok_, 1, 2);
  grid->setColumnStretch(1, 1);
  // accept() is virtual, so the click reaches a subclass's override, which takes down the check
  // box's answer before the dialog closes.
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

void WarningDialogBase::FitToText() {
  const int frame = 2 * text_->frameWidth();
  const int width = text_->fontMetrics().averageCharWidth() * kTextColumns;
  QTextDocument* document = text_->document();
  // The width has to be set before the size is read, since wrapping decides the height. With an
  // average character of 7 pixels the text is 448 wide; on 1000 available pixels the height stops
  // at 600.
  document->setTextWidth(width);
  int height = static_cast<int>(std::ceil(document->size().height())) + frame;
  if (const QScreen* shown_on = screen()) {
    height =
        std::min(height, static_cast<int>(shown_on->availableGeometry().height() * kMostOfScreen));
  }
  text_->setFixedSize(width + frame, height);
  adjustSize();
}

bool WarningDialogBase::ShowText(const WarningOfficePolicy* policy) {
  if (KilledOnInit(*this)) return false;
  SetWindowTitleText(this, kind_);
  text_->StreamInRtf(GetWarningText(policy, kind_));
  FitToText();
  ok_->setFocus();
  return true;
}

void WarningDialogBase::HideCheckBox() {
  check_box_->setEnabled(false);
  check_box_->hide();
}

CWarningDlg::CWarningDlg(WarningCentral& central, int kind, QWidget* parent)
    : WarningDialogBase(kind, parent), central_(central) {}

int CWarningDlg::DoModal() {
  bool show = true;
  switch (WarningKindOf(Kind(), "CWarningDlg::DoModal").show_flag) {
    case WarningShowFlag::kUserOption:
      show = central_.GetUserOptions().GetShowWarning(Kind());
      break;
    case WarningShowFlag::kLoginWarning:
      show = central_.GetOfficeOptions().DisplayLoginWarning();
      break;
    case WarningShowFlag::kAlways:
      break;
    case WarningShowFlag::kNone:
      VAULDER_FATAL("CWarningDlg::DoModal");
  }
  // Both conditions are needed: where the office forbids suppression, a warning switched off
  // earlier is shown all the same.
  if (central_.GetOfficeOptions().AllowSuppression() && !show) return kWarningSkipped;
  return exec();
}

void CWarningDlg::OnInitDialog() {
  if (!ShowText(&central_.GetOfficeOptions())) return;
  // Comes before the hiding below, which also disables the box; the other way round a hidden box
  // could be enabled again.
  DoNotShowAgain()->setEnabled(central_.IsOnlineSessionReady() && !central_.StatesStored());
  const WarningShowFlag flag = WarningKindOf(Kind(), "CWarningDlg::OnInitDialog").show_flag;
  if (!central_.GetOfficeOptions().AllowSuppression() || flag != WarningShowFlag::kUserOption) {
    HideCheckBox();
  }
}

void CWarningDlg::accept() {
  // Without suppression the box was hidden and unticked, so storing it would switch a warning back
  // on that the user had switched off.
  if (central_.GetOfficeOptions().AllowSuppression()) {
    switch (WarningKindOf(Kind(), "CWarningDlg::OnOK").show_flag) {
      case WarningShowFlag::kUserOption:
        central_.GetUserOptions().SetShowWarning(Kind(), !DoNotShowAgain()->isChecked());
        break;
      case WarningShowFlag::kAlways:
      case WarningShowFlag::kLoginWarning:
        break;
      case WarningShowFlag::kNone:
        VAULDER_FATAL("CWarningDlg::OnOK");
    }
  }
  QDialog::accept();
}

CWarningDlgNoOptions::CWarningDlgNoOptions(bool* show_flag, int kind, QWidget* parent)
    : WarningDialogBase(kind, parent), show_flag_(show_flag) {}

void CWarningDlgNoOptions::OnInitDialog() {
  if (!ShowText(nullptr)) return;
  switch (Kind()) {
    case kWarningTrustList:
    case kWarningRememberPassword:
      HideCheckBox();
      break;
    case kWarningDatabasePath:
      break;
    default:
      VAULDER_FATAL("CWarningDlgNoOptions::OnInitDialog");
  }
}

// A hidden box stays unticked and so reports true, meaning show again.
void CWarningDlgNoOptions::accept() {
  *show_flag_ = !DoNotShowAgain()->isChecked();
  QDialog::accept();
}

CWarningDlgNoHide::CWarningDlgNoHide(int kind, const WarningOfficePolicy* policy, QWidget* parent)
    : WarningDialogBase(kind, parent), policy_(policy) {}

void CWarningDlgNoHide::OnInitDialog() {
  if (!ShowText(policy_)) return;
  HideCheckBox();
}

void ShowDatabasePathWarning(const std::string& path, QWidget* parent) {
  platform::ProfileSettings& profile = ApplicationProfile();
  // A missing entry reads as empty, so the first run with a real path warns.
  if (profile.GetProfileString("Warnings", "Database Path").value_or("") == path) return;
  (void)profile.WriteProfileString("Warnings", "Database Path", "");
  bool show = true;
  CWarningDlgNoOptions dialog(&show, kWarningDatabasePath, parent);
  // The entry was emptied above, so a killed warning comes back next time.
  if (dialog.exec() == kPopupKilled) return;
  if (!show) (void)profile.WriteProfileString("Warnings", "Database Path", path);
}

}  // namespace vaulder_gui
