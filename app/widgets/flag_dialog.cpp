/*
 * Builds a prompt with a colour list and a plain-text note, and reads the choice back as a flag
 * number and a string. List rows and flag numbers are tied by position, row 0 being flag 1. The
 * dialog stores nothing itself: the buttons carry result ids, and the getters read the controls'
 * current state.
 */
#include "app/widgets/flag_dialog.h"

#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>

#include "gui_components/controls/combo_box_ex.h"
#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

namespace {

// The five flag colours, in flag order (1 Red .. 5 Yellow), drawn over the lists' flag icon.
struct FlagColour {
  const char* name;
  QColor colour;
};
// The order is part of the meaning, since GetFlag derives the number from the row. Moving an entry
// would change which colour a flag number stands for.
const FlagColour kFlags[] = {{"Red", QColor(0xD0, 0x20, 0x20)},
                             {"Blue", QColor(0x20, 0x50, 0xD0)},
                             {"White", QColor(0xF4, 0xF4, 0xF4)},
                             {"Green", QColor(0x20, 0xA0, 0x30)},
                             {"Yellow", QColor(0xF0, 0xD0, 0x20)}};

QIcon TintedFlag(const QIcon& flag, const QColor& colour) {
  QPixmap pixmap = flag.pixmap(16, 16);
  QPainter painter(&pixmap);
  // SourceAtop keeps the icon's own transparency, so the fill colours only the flag's shape and
  // not the whole square.
  painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  painter.fillRect(pixmap.rect(), colour);
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

CFlagDialog::CFlagDialog(QWidget* parent, const QString& caption, const QString& notice,
                         int32_t flag, const std::string& note, bool mixed, bool read_only)
    : CPromptDialog(parent, caption),
      images_(std::make_unique<vaulder_gui::VaulderImageList>(0)),
      notice_(notice),
      mixed_(mixed),
      read_only_(read_only) {
  flag_box_ = new vaulder_gui::CComboBoxEx(this);
  flag_box_->SetImageList(images_.get());
  const QIcon base = images_->GetIcon(vaulder_gui::VaulderImageList::kIconFlag);
  for (const FlagColour& colour : kFlags) {
    const int image = images_->Add(TintedFlag(base, colour.colour));
    vaulder_gui::AddComboBoxExItem(*flag_box_, image, QString::fromLatin1(colour.name));
  }
  // 0 and 1 choose Red; above 5 nothing.
  flag_box_->setCurrentIndex(flag <= 1 ? 0 : (flag <= 5 ? flag - 1 : -1));
  AddText(QStringLiteral("Flag:"));
  AddWidget(flag_box_);
  AddText(QStringLiteral("Note:"));
  note_ = new QTextEdit(this);
  // Pasted formatting is dropped, in keeping with GetNote, which returns plain text only.
  note_->setAcceptRichText(false);
  note_->setPlainText(QString::fromStdString(note));
  note_->setMinimumHeight(80);
  AddWidget(note_);
  AddButton(kSetFlag, QStringLiteral("Set Flag"), !read_only);
  // A mixed selection can be cleared even when the flag passed in is 0.
  AddButton(kClearFlag, QStringLiteral("Clear Flag"), !read_only && (flag != 0 || mixed));
  QPushButton* cancel = AddButton(kPromptDialogCancel, QStringLiteral("Cancel"));
  if (read_only) {
    flag_box_->setEnabled(false);
    note_->setReadOnly(true);
    cancel->setFocus();
  }
}

// Defined here because the header only declares VaulderImageList, and unique_ptr needs the
// complete type to delete it.
CFlagDialog::~CFlagDialog() = default;

int32_t CFlagDialog::GetFlag() const {
  const int index = flag_box_->currentIndex();
  // No selection is row -1 and gives 0; row 2, White, gives 3.
  return index < 0 ? 0 : index + 1;
}

std::string CFlagDialog::GetNote() const { return note_->toPlainText().toStdString(); }

void CFlagDialog::showEvent(QShowEvent* event) {
  CPromptDialog::showEvent(event);
  if (explained_ || !mixed_ || read_only_ || !isVisible()) return;
  // Set before the message box opens, so another show event meanwhile cannot bring up a second
  // notice.
  explained_ = true;
  vaulder_gui::MessageBoxes().Show(this, QStringLiteral("Vaulder"), notice_,
                                   QMessageBox::Information, QMessageBox::Ok);
}

}  // namespace vaulder_app
