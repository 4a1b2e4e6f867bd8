/*
 * Builds a list of lines between two texts with one or two buttons, and turns each way of leaving
 * the dialog into a result code. The constructor creates the widgets and connects the buttons;
 * OnInitDialog later fills in the title, button labels and rows from the stored arguments.
 */
#include "gui_components/secure_delete/secure_delete_list_box_dlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace vaulder_gui {
namespace {

// 347 x 157 dialog units of the system's dialog font.
constexpr int kWidth = 520;
constexpr int kHeight = 255;

}  // namespace

SecureDeleteListBoxDlg::SecureDeleteListBoxDlg(QWidget* parent, const QString& title,
                                               const QString& text_above, const QString& text_below,
                                               const QStringList& lines, bool yes_no)
    : VaulderDialog(parent),
      RegisteredDialog(this, true),
      title_(title),
      lines_(lines),
      yes_no_(yes_no),
      above_(new QLabel(text_above, this)),
      list_(new QTreeWidget(this)),
      below_(new QLabel(text_below, this)),
      first_(new QPushButton(this)),
      second_(new QPushButton(this)) {
  setWindowTitle(QStringLiteral("Vaulder - Secure Delete"));
  above_->setWordWrap(true);
  below_->setWordWrap(true);
  // The texts and lines name files; none of them is markup.
  above_->setTextFormat(Qt::PlainText);
  below_->setTextFormat(Qt::PlainText);
  list_->setRootIsDecorated(false);
  // Lets the view measure one row for all, which holds because each row is given the same
  // single-column form.
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(first_);
  buttons->addWidget(second_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(above_);
  layout->addWidget(list_, 1);
  layout->addWidget(below_);
  layout->addLayout(buttons);
  connect(first_, &QPushButton::clicked, this, [this] { done(kSecureDeleteYes); });
  connect(second_, &QPushButton::clicked, this, [this] { done(kSecureDeleteNo); });
  resize(kWidth, kHeight);
}

void SecureDeleteListBoxDlg::OnInitDialog() {
  // When this returns true nothing below runs: the list stays empty and the buttons have no
  // labels.
  if (KilledOnInit(*this)) return;
  setWindowTitle(title_);
  if (yes_no_) {
    first_->setText(QStringLiteral("&Yes"));
    second_->setText(QStringLiteral("&No"));
  } else {
    first_->hide();
    second_->setText(QStringLiteral("OK"));
  }
  // Return therefore gives the answer that does not confirm.
  second_->setDefault(true);
  list_->setColumnCount(1);
  list_->setHeaderLabels({QStringLiteral("Text")});
  for (const QString& line : lines_) {
    auto* item = new QTreeWidgetItem(list_, {line});
    item->setToolTip(0, line);
  }
  // Must follow the loop, because the width is taken from the rows present.
  list_->resizeColumnToContents(0);
  if (below_->text().isEmpty()) below_->hide();
}

// QDialog's own reject ends with 0, which is kSecureDeleteYes here. Without this override, Escape
// or closing the window would count as a confirmation.
void SecureDeleteListBoxDlg::reject() { done(kSecureDeleteNo); }

}  // namespace vaulder_gui
