#include "app/policy/sheet_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

#include "gui_components/balloon/balloon_help.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

SheetPage::SheetPage(PageSheet& sheet) : sheet_(sheet) {}

void SheetPage::EnsureInitialised() {
  if (initialised_) return;
  initialised_ = true;
  initialising_ = true;
  OnInitDialog();
  // The controls' own change notices of the filling are delivered by now or queued before
  // this, so none of them counts as the user's.
  QMetaObject::invokeMethod(
      this,
      [this] {
        initialising_ = false;
        OnInitialisationEnded();
      },
      Qt::QueuedConnection);
}

void SheetPage::showEvent(QShowEvent* event) {
  EnsureInitialised();
  QWidget::showEvent(event);
}

void SheetPage::MarkPageChanged() {
  // Controls set up before the page is filled (a spin's range) mark nothing either.
  if (!initialised_ || initialising_ || page_changed_) return;
  page_changed_ = true;
  sheet_.SetSheetChanged();
}

QWidget* SheetPage::Control(int id) const {
  for (const auto& [control_id, control] : controls_) {
    if (control_id == id) return control;
  }
  return nullptr;
}

QAbstractButton* SheetPage::KeepUnwatched(int id, QAbstractButton* button) {
  controls_.emplace_back(id, button);
  return button;
}

void SheetPage::Watch(QWidget* control) {
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    connect(button, &QAbstractButton::clicked, this, [this] { MarkPageChanged(); });
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    connect(edit, &QLineEdit::textChanged, this, [this] { MarkPageChanged(); });
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    connect(combo, &QComboBox::activated, this, [this] { MarkPageChanged(); });
  } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
    connect(spin, &QSpinBox::valueChanged, this, [this] { MarkPageChanged(); });
  }
}

bool SheetPage::Check(const PageCheck& problem) {
  last_problem_ = problem;
  if (!problem) return true;
  QWidget* control = Control(problem->control);
  if (problem->message_box) {
    vaulder_gui::MessageBoxes().Show(this, QStringLiteral("Vaulder"),
                                     QString::fromStdString(problem->text), QMessageBox::Warning,
                                     QMessageBox::Ok);
  } else if (control != nullptr) {
    vaulder_gui::ShowBalloonTip(control, QString::fromStdString(problem->title),
                                QString::fromStdString(problem->text), this,
                                QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
  }
  if (control != nullptr) control->setFocus();
  return false;
}

CheckedPropertySheet::CheckedPropertySheet(const QString& caption, QWidget* parent)
    : CResizePropertySheet(caption, parent), RegisteredPropertySheet(this) {
  buttons()->button(QDialogButtonBox::Apply)->hide();
  connect(tabs(), &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
}

void CheckedPropertySheet::AddPages(const std::vector<SheetPage*>& pages, QSize page_size) {
  pages_ = pages;
  for (SheetPage* page : pages) AddPage(page, page->Caption());
  constexpr int kMargin = 7;
  tabs()->resize(page_size);
  buttons()->move(tabs()->x() + tabs()->width() - buttons()->width(),
                  tabs()->y() + tabs()->height() + kMargin);
  resize(tabs()->width() + 2 * kMargin, buttons()->y() + buttons()->height() + kMargin);
}

void CheckedPropertySheet::AddHelpButton(std::function<void()> open) {
  QPushButton* help = buttons()->addButton(QDialogButtonBox::Help);
  connect(help, &QPushButton::clicked, this, [open = std::move(open)] { open(); });
  // Laying the box out again shows every button; the sheet has no Apply.
  buttons()->button(QDialogButtonBox::Apply)->hide();
  buttons()->adjustSize();
}

QPushButton* CheckedPropertySheet::OkButton() const {
  return buttons()->button(QDialogButtonBox::Ok);
}

void CheckedPropertySheet::OnInitDialog() {
  CResizePropertySheet::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  OkButton()->setEnabled(false);
}

void CheckedPropertySheet::SetSheetChanged() {
  changed_ = true;
  OkButton()->setEnabled(true);
  if (!windowTitle().endsWith(QStringLiteral(" *"))) {
    setWindowTitle(windowTitle() + QStringLiteral(" *"));
  }
}

void CheckedPropertySheet::Front(int index) {
  returning_ = true;
  tabs()->setCurrentIndex(index);
  current_tab_ = index;
  returning_ = false;
}

void CheckedPropertySheet::OnTabChanged(int index) {
  if (returning_) return;
  const int left = current_tab_;
  if (left >= 0 && left < static_cast<int>(pages_.size()) && pages_[left]->IsInitialised() &&
      pages_[left]->Problem()) {
    // The page that refused stays in front, pointing at its bad value.
    Front(left);
    pages_[left]->Validate();
    return;
  }
  current_tab_ = index;
}

void CheckedPropertySheet::accept() {
  const int active = tabs()->currentIndex();
  if (active >= 0 && pages_[active]->IsInitialised() && !pages_[active]->Validate()) return;
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (!pages_[i]->IsInitialised()) continue;
    if (pages_[i]->Problem()) {
      Front(static_cast<int>(i));
      pages_[i]->Validate();
      return;
    }
    pages_[i]->HarvestData();
  }
  CResizePropertySheet::accept();
}

void CheckedPropertySheet::reject() {
  if (changed_ &&
      vaulder_gui::MessageBoxes().Show(
          this, QStringLiteral("Vaulder"),
          QStringLiteral("Are you sure you want to discard your changes?"), QMessageBox::Question,
          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  CResizePropertySheet::reject();
}

}  // namespace vaulder_app
