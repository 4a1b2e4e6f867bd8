/*
 * Connects the window kinds to CResize and decides what Enter and Apply do. A dialog takes its
 * reference size in OnInitDialog and lays its controls out on the resizes after that. In a sheet,
 * a page's SetModified climbs to the sheet, which looks at all its pages again to switch Apply;
 * Apply and OK both run ApplyChanges, which clears the pages' marks by the same route.
 */
#include "gui_components/resize/resize_dialog.h"

#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>

namespace vaulder_gui {

CResizeDialog::CResizeDialog(QWidget* parent, uint32_t flags)
    : VaulderDialog(parent), CResize(this, flags) {}

namespace {

// The dialog's own push buttons, not those of dialogs inside it.
QList<QPushButton*> OwnButtons(QDialog* dialog) {
  QList<QPushButton*> own;
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    // findChildren goes down through nested dialogs too, but their buttons have that dialog as
    // their window.
    if (button->window() == dialog) own.append(button);
  }
  return own;
}

}  // namespace

void CResizeDialog::OnInitDialog() {
  Initialize();
  initialized_ = true;
  // Qt would make the first auto-default button in the focus order the default when the
  // dialog names none; in a dialog where that is "Add..." Enter would add instead of OK.
  const QList<QPushButton*> buttons = OwnButtons(this);
  const bool named =
      std::any_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isDefault(); });
  if (!named) {
    for (QPushButton* button : buttons) button->setAutoDefault(false);
  }
}

void CResizeDialog::keyPressEvent(QKeyEvent* event) {
  // Enter on the number pad carries KeypadModifier, which is masked out; with Ctrl, Shift or Alt
  // the key goes to the base class.
  const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                     (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (enter) {
    const QList<QPushButton*> buttons = OwnButtons(this);
    const bool has_default = std::any_of(buttons.begin(), buttons.end(), [](QPushButton* b) {
      return b->isDefault() && b->isVisible();
    });
    if (!has_default) {
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      if (focused != nullptr && focused->window() == this) {
        // A disabled button with the focus still uses up the key: nothing is clicked, and the
        // dialog is not accepted either.
        if (focused->isEnabled()) focused->click();
      } else {
        accept();
      }
      return;
    }
  }
  VaulderDialog::keyPressEvent(event);
}

void CResizeDialog::resizeEvent(QResizeEvent* event) {
  VaulderDialog::resizeEvent(event);
  // Until OnInitDialog has run there is no reference size to measure a change from.
  if (initialized_) ResizeControls();
}

CResizePropertySheet::CResizePropertySheet(const QString& caption, QWidget* parent, uint32_t flags)
    : CResizeDialog(parent, flags),
      tabs_(new QTabWidget(this)),
      buttons_(new QDialogButtonBox(
          QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this)) {
  setWindowTitle(caption);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons_->button(QDialogButtonBox::Apply)->setEnabled(false);
  connect(buttons_, &QDialogButtonBox::accepted, this, [this] {
    if (ApplyChanges()) accept();
  });
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons_->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
          [this] { ApplyChanges(); });
  constexpr int kMargin = 7;
  tabs_->move(kMargin, kMargin);
  tabs_->resize(360, 260);
  buttons_->adjustSize();
  // The buttons end at the tab widget's right edge. The sheet becomes 360 + 2 * 7 = 374 wide, and
  // its size when OnInitDialog runs is the reference for the anchors.
  buttons_->move(kMargin + tabs_->width() - buttons_->width(),
                 tabs_->y() + tabs_->height() + kMargin);
  resize(tabs_->width() + 2 * kMargin, buttons_->y() + buttons_->height() + kMargin);
}

void CResizePropertySheet::AddPage(QWidget* page, const QString& title) {
  tabs_->addTab(page, title);
  // The page may have been marked changed before it had a sheet to tell.
  PageModifiedChanged();
}

bool CResizePropertySheet::ApplyChanges() {
  for (int i = 0; i < tabs_->count(); ++i) {
    auto* page = dynamic_cast<PropertySheetPage*>(tabs_->widget(i));
    if (page == nullptr || !page->IsModified()) continue;
    // Pages before the refusing one stay applied and unmarked, so the next attempt passes over
    // them and starts with the one that refused.
    if (!page->OnApply()) {
      tabs_->setCurrentIndex(i);
      return false;
    }
    page->SetModified(false);
  }
  return true;
}

void CResizePropertySheet::PageModifiedChanged() {
  bool modified = false;
  for (int i = 0; i < tabs_->count(); ++i) {
    auto* page = dynamic_cast<PropertySheetPage*>(tabs_->widget(i));
    modified = modified || (page != nullptr && page->IsModified());
  }
  buttons_->button(QDialogButtonBox::Apply)->setEnabled(modified);
}

void PropertySheetPage::SetModified(bool changed) {
  modified_ = changed;
  // The page's direct parent is a widget inside the tab widget, not the sheet, hence the climb. A
  // page outside a sheet just keeps its mark.
  for (QWidget* above = parentWidget(); above != nullptr; above = above->parentWidget()) {
    if (auto* sheet = dynamic_cast<CResizePropertySheet*>(above)) {
      sheet->PageModifiedChanged();
      return;
    }
  }
}

void CResizePropertySheet::OnInitDialog() {
  // Runs first, because the anchors below are measured from the size it records.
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
