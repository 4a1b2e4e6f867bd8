/*
 * Builds the list from which the user picks an application. Rows are added in the order of the
 * vector, so a row number is also an index into it. OK follows the current row, which OnInitDialog
 * sets to the first one.
 */
#include "gui_components/utilities/open_with_dialog.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vaulder_gui {

COpenWithDialog::COpenWithDialog(QWidget* parent, const QString& file, const QString& why,
                                 const std::vector<DesktopEntry>& applications)
    : VaulderDialog(parent),
      RegisteredDialog(this, true),
      list_(new QListWidget(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setWindowTitle(QStringLiteral("Vaulder - Open With"));
  auto* layout = new QVBoxLayout(this);
  if (!why.isEmpty()) {
    auto* reason = new QLabel(
        QStringLiteral("The default application could not open this file: %1.").arg(why), this);
    reason->setObjectName(QStringLiteral("reason"));
    reason->setWordWrap(true);
    layout->addWidget(reason);
  }
  layout->addWidget(new QLabel(
      QStringLiteral("Choose the program to open \"%1\":").arg(QFileInfo(file).fileName()), this));
  layout->addWidget(list_);
  layout->addWidget(buttons_);
  for (const DesktopEntry& application : applications) {
    auto* item = new QListWidgetItem(QString::fromStdString(application.name), list_);
    // A theme without this icon gives a null one, and the row then shows only the name.
    const QIcon icon = QIcon::fromTheme(QString::fromStdString(application.icon));
    if (!icon.isNull()) item->setIcon(icon);
  }
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  // The row is -1 when nothing is current, which disables OK.
  connect(list_, &QListWidget::currentRowChanged, this,
          [this](int row) { buttons_->button(QDialogButtonBox::Ok)->setEnabled(row >= 0); });
  // An empty list never sends currentRowChanged, so OK has to start out disabled.
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
  resize(360, 320);
}

void COpenWithDialog::OnInitDialog() {
  if (KilledOnInit(*this)) return;
  if (list_->count() > 0) list_->setCurrentRow(0);
}

}  // namespace vaulder_gui
