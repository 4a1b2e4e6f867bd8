#include "gui_components/resize/resize_dialog.h"

#include <QPushButton>

namespace vaulder_gui {

CResizeDialog::CResizeDialog(QWidget* parent, uint32_t flags)
    : VaulderDialog(parent), CResize(this, flags) {}

void CResizeDialog::OnInitDialog() {
  Initialize();
  initialized_ = true;
}

void CResizeDialog::resizeEvent(QResizeEvent* event) {
  VaulderDialog::resizeEvent(event);
  if (initialized_) ResizeControls();
}

CResizePropertySheet::CResizePropertySheet(const QString& caption, QWidget* parent, uint32_t flags)
    : CResizeDialog(parent, flags),
      tabs_(new QTabWidget(this)),
      buttons_(new QDialogButtonBox(
          QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this)) {
  setWindowTitle(caption);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  constexpr int kMargin = 7;
  tabs_->move(kMargin, kMargin);
  tabs_->resize(360, 260);
  buttons_->adjustSize();
  buttons_->move(kMargin + tabs_->width() - buttons_->width(),
                 tabs_->y() + tabs_->height() + kMargin);
  resize(tabs_->width() + 2 * kMargin, buttons_->y() + buttons_->height() + kMargin);
}

void CResizePropertySheet::AddPage(QWidget* page, const QString& title) {
  tabs_->addTab(page, title);
}

void CResizePropertySheet::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  AnchorControl(buttons_, 1, 1, 1, 1);
  AnchorControl(tabs_, 0, 0, 1, 1);
}

CResizeWizard::CResizeWizard(QWidget* parent, uint32_t flags)
    : VaulderWizard(parent), CResize(this, flags) {
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
}

void CResizeWizard::OnInitDialog() { Initialize(); }

}  // namespace vaulder_gui
