/*
 * Gives the property dialogs their shared modified state and buttons, along with small painted
 * icons and message helpers. Edit signals hooked up by WatchEdits reach MarkModified, which sets
 * one flag and lets UpdateCaption bring the title and the OK button into line with it. While the
 * suppress flag is set, changes to that state are dropped rather than queued, so a page that must
 * report one afterwards has to do so itself. A page creates its controls first and calls
 * WatchEdits after them.
 */
#include "app/documents/properties/properties_page.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "engine/base/fatal_error.h"
#include "engine/records/object_info.h"
#include "gui_components/controls/banner_band.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

constexpr int kBannerHeight = 48;

}  // namespace

// An object of another type fails the cast just as a null one does, so both end in the fatal
// error. The returned reference carries no ownership and is good only as long as the header object
// lives.
VaulderDocument& PageHeader(vaulder_object_info& info, const char* where) {
  auto* header = dynamic_cast<VaulderDocument*>(info.get_header_object().get());
  if (header == nullptr) VAULDER_FATAL(where);
  return *header;
}

VaulderDocumentMetadata& PageMetadata(vaulder_object_info& info, const char* where) {
  auto* metadata = dynamic_cast<VaulderDocumentMetadata*>(info.get_metadata_object().get());
  if (metadata == nullptr) VAULDER_FATAL(where);
  return *metadata;
}

CDocResizeDialog::CDocResizeDialog(QWidget* parent) : CResizeDialog(parent, kResizeFlags) {
  setModal(true);
}

QAction* CDocResizeDialog::RunMenu(QMenu& menu, const QPoint& at) {
  return menu_runner ? menu_runner(menu, at) : menu.exec(at);
}

void CDocResizeDialog::MarkModified() {
  if (suppress_ || modified_) return;
  modified_ = true;
  UpdateCaption();
}

// Unlike MarkModified this can also clear the flag, which disables OK again.
void CDocResizeDialog::SetModifiedFlag(bool value) {
  if (suppress_ || modified_ == value) return;
  modified_ = value;
  UpdateCaption();
}

void CDocResizeDialog::UpdateCaption() {
  QString caption = windowTitle();
  // The old marker goes first so that repeated calls don't stack it: "Notes *" becomes "Notes",
  // then "Notes *" again if still modified.
  if (caption.endsWith(QStringLiteral(" *"))) caption.chop(2);
  if (modified_) caption += QStringLiteral(" *");
  // The caption may be updated before MakeButtons has run, when there is no OK button yet.
  if (ok_ != nullptr) ok_->setEnabled(modified_);
  setWindowTitle(caption);
}

void CDocResizeDialog::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  UpdateCaption();
}

void CDocResizeDialog::MakeBanner(const QString& subject) {
  banner_ = new vaulder_gui::CBannerBand(subject, kBannerHeight, this);
}

void CDocResizeDialog::MakeButtons() {
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  help_ = new QPushButton(QStringLiteral("Help"), this);
  connect(help_, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  ok_->setDefault(true);
  // accept() and reject() are virtual, so a page's own overrides run from these buttons.
  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

// The search is recursive but sees only controls that exist now; one added later stays unwatched.
// Text and date signals also fire when code sets a value, so pages fill their controls under the
// suppress flag.
void CDocResizeDialog::WatchEdits(QWidget* root) {
  for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
    // A spin box's own line edit reports through the date/time field below.
    if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) != nullptr) continue;
    connect(edit, &QLineEdit::textChanged, this, [this] { MarkModified(); });
  }
  for (QPlainTextEdit* edit : root->findChildren<QPlainTextEdit*>()) {
    connect(edit, &QPlainTextEdit::textChanged, this, [this] { MarkModified(); });
  }
  for (QComboBox* box : root->findChildren<QComboBox*>()) {
    // activated comes from the user's choice only, so setting the index from code doesn't mark the
    // page.
    connect(box, &QComboBox::activated, this, [this] { MarkModified(); });
  }
  for (QDateTimeEdit* edit : root->findChildren<QDateTimeEdit*>()) {
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] { MarkModified(); });
  }
}

bool CDocResizeDialog::ConfirmDiscard() {
  return !modified_ ||
         AskPropertiesYesNo(this, QStringLiteral("Are you sure you want to discard your changes?"));
}

void SetPlainLabel(QLabel* label, const std::string& text) {
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromStdString(text));
}

QIcon NoteCategoryIcon(int category) {
  static const QColor kColours[] = {QColor(90, 120, 170), QColor(210, 50, 40), QColor(40, 130, 200),
                                    QColor(120, 80, 180), QColor(220, 150, 20)};
  static const char* kMarks[] = {"", "!", "i", "?", "x"};
  // The bounds must match both tables above, which are indexed directly; an unknown category gets
  // a null icon.
  if (category < 0 || category > 4) return {};
  QPixmap image(14, 14);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kColours[category]);
  p.drawRoundedRect(QRectF(1, 1, 12, 12), 3, 3);
  p.setPen(Qt::white);
  QFont font;
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  // Category 0 shows two text-like lines instead of a character, so its empty entry in kMarks is
  // not drawn.
  if (category == 0) {
    p.drawLine(4, 5, 10, 5);
    p.drawLine(4, 8, 10, 8);
  } else {
    p.drawText(QRect(1, 1, 12, 12), Qt::AlignCenter, QString::fromLatin1(kMarks[category]));
  }
  return QIcon(image);
}

QIcon TaskStateIcon(int state) {
  if (state < 0 || state > 2) return {};
  QPixmap image(16, 16);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(state == 1 ? QColor(215, 60, 50) : Qt::white);
  // The half-pixel offset keeps the frame sharp: a pen of width 1 centred on 2.5 covers exactly 2
  // to 3.
  p.drawRect(QRectF(2.5, 2.5, 11, 11));
  if (state == 2) {
    p.setPen(QPen(QColor(20, 140, 40), 2));
    p.drawLine(QPointF(4.5, 8), QPointF(7, 11));
    p.drawLine(QPointF(7, 11), QPointF(12, 4.5));
  } else if (state == 1) {
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(8, 4.5), QPointF(8, 9));
    p.drawPoint(QPointF(8, 11.5));
  }
  return QIcon(image);
}

QIcon WarningIcon(QWidget* widget) {
  return widget->style()->standardIcon(QStyle::SP_MessageBoxWarning);
}

// Only an explicit Yes gives true; whatever else the box returns counts as No.
bool AskPropertiesYesNo(QWidget* parent, const QString& text) {
  return vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"), text,
                                          QMessageBox::Question,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ShowPageMessage(QWidget* parent, const QString& text, int icon) {
  vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"), text,
                                   static_cast<QMessageBox::Icon>(icon), QMessageBox::Ok);
}

}  // namespace vaulder_app
