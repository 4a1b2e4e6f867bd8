// Answers every create wizard that shows, as a person going through it: every 10 ms a visible
// CCreateWizDlg gets `root` as its root document folder, its e-mail notification left off,
// then Next and Finish. Header-only.
#ifndef APP_TESTING_CREATE_WIZARD_ANSWERER_H
#define APP_TESTING_CREATE_WIZARD_ANSWERER_H

#include <QApplication>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWizard>
#include <utility>

#include "app/documents/create/create_wiz_dlg.h"

namespace vaulder_app::testing {

class CreateWizardAnswerer {
 public:
  explicit CreateWizardAnswerer(QString root) : root_(std::move(root)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* wizard = dynamic_cast<CCreateWizDlg*>(widget);
        if (wizard == nullptr || !wizard->isVisible()) continue;
        ++wizards;
        title = wizard->windowTitle();
        wizard->NamesPage()->folder.edit->setText(root_);
        wizard->NamesPage()->email->setChecked(false);
        wizard->button(QWizard::NextButton)->click();
        wizard->button(QWizard::FinishButton)->click();
      }
    });
    timer_.start(10);
  }
  ~CreateWizardAnswerer() { timer_.stop(); }
  CreateWizardAnswerer(const CreateWizardAnswerer&) = delete;
  CreateWizardAnswerer& operator=(const CreateWizardAnswerer&) = delete;

  // How many wizards were answered, and the last one's title.
  int wizards = 0;
  QString title;

 private:
  QString root_;
  QTimer timer_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_CREATE_WIZARD_ANSWERER_H
