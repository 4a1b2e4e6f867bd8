/*
 * Shows a document's notes as a tree of threads and lets the user write, answer, edit and remove
 * them in memory. The note array of the metadata object is the master copy: a tree item carries
 * its note's array index in Qt::UserRole, items_ leads from the index back to the item, and
 * ParentIndex ties a reply to its note. A command changes the metadata first, then the tree, then
 * marks the page modified. The note dialog uses the page's modified flag to decide whether OK has
 * anything to save, so the commands put the flag back after a cancel.
 */
#include "app/documents/properties/properties_notes.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "engine/base/fatal_error.h"
#include "engine/records/object_info.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/controls/combo_box_ex.h"
#include "gui_components/controls/read_only_field.h"
#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/help_request.h"
#include "platform/clock.h"

namespace vaulder_app {
namespace {

// The page and the note dialog store their placement in the same settings section, so they need
// different keys.
constexpr char kNotesPlacement[] = "Notes Dialog";
constexpr char kNotePlacement[] = "New Note Dialog";
// The position is the category number kept in the note, from 0 for General to 4 for Problem.
// Reordering the names would relabel existing notes, and a new one also needs the loop count and
// the clamp in CNewNoteDlg changed.
constexpr const char* kCategories[] = {"General", "Alert", "Info", "Question", "Problem"};

// The notes tree: a right click is the page's context menu.
class SapTreeCtrl final : public QTreeWidget {
 public:
  std::function<void(const QPoint&)> on_context_menu;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    // The menu's commands act on the selection, so the item under the pointer is made current
    // before the menu opens. Over empty space this handler leaves the selection alone.
    if (QTreeWidgetItem* item = itemAt(event->pos())) setCurrentItem(item);
    if (on_context_menu) on_context_menu(event->globalPos());
    event->accept();
  }
};

// Note strings are held as UTF-8, which is what fromStdString and toStdString convert from and to.
QString NoteText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The note dialog.

CNewNoteDlg::CNewNoteDlg(CDocResizeDialog& page, CNote& note, bool read_only)
    : CResizeDialog(&page, 0x30),
      RegisteredDialog(this, true),
      page_(page),
      note_(note),
      read_only_(read_only) {
  setWindowTitle(QStringLiteral("Vaulder - Note"));
  setModal(true);
  subject_ = new QLineEdit(this);
  text_ = new QPlainTextEdit(this);
  type_ = new vaulder_gui::CComboBoxEx(this);
  // The category number also goes in as item data, and accept() reads it back from there.
  for (int category = 0; category < 5; ++category) {
    type_->addItem(NoteCategoryIcon(category), QString::fromLatin1(kCategories[category]),
                   category);
  }
  time_ = new QLabel(this);
  by_ = new QLabel(this);
  // A creator's name is shown literally; by default a label would render text that looks like
  // markup.
  by_->setTextFormat(Qt::PlainText);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  ok_->setDefault(true);

  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Subject:"), this), 0, 0);
  layout->addWidget(subject_, 0, 1, 1, 3);
  layout->addWidget(text_, 1, 0, 1, 4);
  layout->addWidget(new QLabel(QStringLiteral("Type:"), this), 2, 0);
  layout->addWidget(type_, 2, 1);
  layout->addWidget(new QLabel(QStringLiteral("Modified:"), this), 3, 0);
  layout->addWidget(time_, 3, 1);
  layout->addWidget(new QLabel(QStringLiteral("By:"), this), 4, 0);
  layout->addWidget(by_, 4, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addWidget(help);
  layout->addLayout(buttons, 5, 0, 1, 4);
  layout->setRowStretch(1, 1);
  layout->setColumnStretch(3, 1);
  resize(420, 320);

  connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  // Edits are reported to the page, whose flag accept() checks. textChanged also fires when code
  // sets the text, which is why OnInitDialog suppresses the page while it fills; activated fires
  // only when the user picks an entry.
  connect(subject_, &QLineEdit::textChanged, &page_, [this] { page_.MarkModified(); });
  connect(text_, &QPlainTextEdit::textChanged, &page_, [this] { page_.MarkModified(); });
  connect(type_, &QComboBox::activated, &page_, [this] { page_.MarkModified(); });
}

void CNewNoteDlg::OnInitDialog() {
  // Held for the whole method, so that filling the fields does not mark the page as modified by
  // the user.
  SuppressScope suppress(page_);
  CResizeDialog::OnInitDialog();
  // A dialog closed by the registry during its start is left unfilled.
  if (vaulder_gui::KilledOnInit(*this)) return;
  subject_->setText(NoteText(note_.Subject));
  text_->setPlainText(NoteText(note_.Text));
  // A stored category outside the list still selects an entry: 7 shows as Problem and -1 as
  // General.
  type_->setCurrentIndex(std::clamp(note_.Category, 0, 4));
  time_->setText(NoteText(vaulder_gui::DateTimeString(note_.TimeWritten)));
  by_->setText(NoteText(note_.Creator));
  if (read_only_) {
    // Nothing can change, so nothing can be confirmed: Cancel closes, as on the pages.
    vaulder_gui::SetFieldReadOnly(subject_, true);
    vaulder_gui::SetFieldReadOnly(text_, true);
    type_->setEnabled(false);
    ok_->setEnabled(false);
    ok_->setDefault(false);
    // With OK disabled, Enter has to reach Cancel instead.
    cancel_->setDefault(true);
    cancel_->setFocus();
  }
  LoadPlacement(parentWidget(), vaulder_gui::kDialogSettingsSection, kNotePlacement);
}

void CNewNoteDlg::accept() {
  // The subject is checked before the modified flag, so an untouched new note with no subject gets
  // the balloon rather than a silent cancel. Only a truly empty text is refused; a single space
  // passes.
  if (subject_->text().isEmpty()) {
    vaulder_gui::ShowBalloonTip(subject_, QStringLiteral("Invalid Note Subject"),
                                QStringLiteral("Note subject cannot be empty"), this,
                                WarningIcon(this));
    subject_->setFocus();
    return;
  }
  // The flag is the page's, not the dialog's. If the page was already modified when the dialog
  // opened, OK saves even when nothing was typed here.
  if (!page_.IsModified()) {
    done(2);
    return;
  }
  // The fields go straight into the caller's note, which for an edit is the stored one. Creator
  // and TimeWritten are not changed here.
  note_.Subject = subject_->text().toStdString();
  note_.Text = text_->toPlainText().toStdString();
  note_.Category = type_->currentData().toInt();
  SavePlacement(vaulder_gui::kDialogSettingsSection, kNotePlacement);
  done(1);
}

// No question is asked and nothing needs undoing, because the note is written only in accept().
// The caller restores the page's modified flag.
void CNewNoteDlg::reject() {
  SavePlacement(vaulder_gui::kDialogSettingsSection, kNotePlacement);
  done(2);
}

// The page.

CDocNotesDlg::CDocNotesDlg(DocDialogParams& params)
    : CDocResizeDialog(params.parent),
      RegisteredDialog(this, true),
      params_(params),
      metadata_(PageMetadata(*params.info, "CDocNotesDlg::CDocNotesDlg")) {
  metadata_.SetHeader(&PageHeader(*params.info, "CDocNotesDlg::CDocNotesDlg"));
  setWindowTitle(QStringLiteral("Vaulder - Document Notes"));
  MakeBanner(QStringLiteral("Document notes"));
  MakeButtons();
  // The tree is created without a parent and becomes the page's child when its layout is added to
  // the page's layout below.
  auto* tree = new SapTreeCtrl;
  tree->on_context_menu = [this](const QPoint& at) { ShowContextMenu(at); };
  tree_ = tree;
  tree_->setColumnCount(3);
  tree_->setHeaderLabels(
      {QStringLiteral("Subject"), QStringLiteral("Created by"), QStringLiteral("Modified")});
  tree_->setIconSize(QSize(14, 14));
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  auto* side = new QVBoxLayout;
  side->addWidget(OkButton());
  side->addWidget(CancelButton());
  side->addWidget(HelpButton());
  side->addSpacing(12);
  // EnableButtons looks up these four ids without a null check, so each must stay in this table.
  // It also rewrites the Edit label.
  const std::pair<int, const char*> commands[] = {
      {kNew, "&New..."}, {kReply, "&Reply..."}, {kEdit, "&Edit..."}, {kRemove, "Remo&ve"}};
  for (auto [id, label] : commands) {
    auto* button = new QPushButton(QString::fromLatin1(label), this);
    buttons_.emplace_back(id, button);
    side->addWidget(button);
  }
  side->addStretch(1);
  auto* lists = new QVBoxLayout;
  lists->addWidget(tree_, 1);
  lists->addWidget(text_, 1);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(10, 6, 10, 10);
  body->addLayout(lists, 1);
  body->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Banner());
  layout->addLayout(body, 1);
  resize(560, 460);

  connect(Button(kNew), &QPushButton::clicked, this, [this] { NewNote(false); });
  connect(Button(kReply), &QPushButton::clicked, this, [this] { NewNote(true); });
  connect(Button(kEdit), &QPushButton::clicked, this, [this] { OnEdit(); });
  connect(Button(kRemove), &QPushButton::clicked, this, [this] { OnRemove(); });
  // EnableButtons fills the text box too, so a change of selection updates both the commands and
  // the text shown.
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { EnableButtons(); });
  // A double click also works on a note the user may not change; OnEdit then opens the dialog
  // read-only.
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { OnEdit(); });
}

QPushButton* CDocNotesDlg::Button(int id) const {
  for (const auto& [key, button] : buttons_) {
    if (key == id) return button;
  }
  return nullptr;
}

QTreeWidgetItem* CDocNotesDlg::ItemOf(int32_t index) const {
  // The root key -1 and an index with no item both give null, and FillTree places a note with
  // either as its parent at the top level.
  const auto found = items_.find(index);
  return found == items_.end() ? nullptr : found->second;
}

std::string CDocNotesDlg::UserName() const { return params_.host->GetCurrentUserName(); }

bool CDocNotesDlg::IsWritable() const {
  return !params_.read_only && params_.access != kAccessReader;
}

bool CDocNotesDlg::IsReadOnlyNote(QTreeWidgetItem* item) const {
  // No item counts as read-only. Manager access makes no difference here: a manager may remove
  // another user's note but not rewrite it.
  if (!IsWritable() || item == nullptr) return true;
  return metadata_.GetNoteCreator(item->data(0, Qt::UserRole).toInt()) != UserName();
}

QTreeWidgetItem* CDocNotesDlg::Selected() const {
  // This goes by the selection and not by the current item, because an item can stay current after
  // the selection is cleared.
  const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
  return selected.isEmpty() ? nullptr : selected.front();
}

void CDocNotesDlg::OnInitDialog() {
  CDocResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  // A viewport narrower than 300 pixels counts as 300, so each column starts at 100 or more.
  const int third = std::max(tree_->viewport()->width(), 300) / 3;
  for (int column = 0; column < 3; ++column) tree_->setColumnWidth(column, third);
  // With an empty note array no item is added or selected later, so this call sets the buttons and
  // their labels in that case.
  EnableButtons();
  FillTree();
  vaulder_gui::FitColumnsToContent(*tree_);
  // Selecting the first note fires itemSelectionChanged, which fills the text box.
  if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
  LoadPlacement(parentWidget(), vaulder_gui::kDialogSettingsSection, kNotesPlacement);
}

void CDocNotesDlg::FillTree() {
  // Clearing the tree deletes its items and leaves the pointers in items_ stale, so the map is
  // rebuilt along with it.
  tree_->clear();
  text_->clear();
  items_.clear();
  items_[-1] = nullptr;
  const auto& notes = metadata_.GetNotes();
  for (size_t i = 0; i < notes.size(); ++i) {
    const CNote& note = *notes[i];
    // ItemOf knows only the items made so far, so a note must come after its parent in the array.
    // Note 2 with ParentIndex 1 finds item 1; a parent further on would not be found and the reply
    // would land at the top level.
    QTreeWidgetItem* parent = ItemOf(note.ParentIndex);
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    SetNoteItem(note, item, static_cast<int32_t>(i));
  }
  tree_->expandAll();
}

void CDocNotesDlg::SetNoteItem(const CNote& note, QTreeWidgetItem* item, int32_t index) {
  item->setText(0, NoteText(note.Subject));
  item->setText(1, NoteText(note.Creator));
  item->setText(2, NoteText(vaulder_gui::DateTimeString(note.TimeWritten)));
  item->setData(0, Qt::UserRole, index);
  item->setIcon(0, NoteCategoryIcon(note.Category));
  items_[index] = item;
  // After an edit of the selected note this refreshes the text box, since the selection itself
  // does not change.
  EnableButtons();
}

// Sets each command first by the rights on the page and then narrows it by the selected note. With
// a menu given, the entry with the same id receives the same state and label as the button.
void CDocNotesDlg::EnableButtons(QMenu* menu) {
  auto set = [this, menu](int id, bool enabled, const QString& text = QString()) {
    Button(id)->setEnabled(enabled);
    if (!text.isEmpty()) Button(id)->setText(text);
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
      if (action->data().toInt() != id) continue;
      action->setEnabled(enabled);
      // The button's short "&View.." is "&View..." in the menu.
      if (!text.isEmpty()) {
        action->setText(text.endsWith(QStringLiteral("...")) ? text : text + QLatin1Char('.'));
      }
    }
  };
  const bool writable = IsWritable();
  set(kNew, writable);
  set(kReply, writable);
  set(kRemove, writable);
  // On a page that is not writable the command reads View even with nothing selected. The current
  // enabled state is passed back in because only the label is meant to change at this point.
  if (!writable) set(kEdit, Button(kEdit)->isEnabled(), QStringLiteral("&View.."));
  QTreeWidgetItem* item = Selected();
  if (item == nullptr) {
    set(kEdit, false);
    set(kReply, false);
    set(kRemove, false);
    return;
  }
  set(kEdit, true);
  // The item's index must already exist in the metadata, or at() throws. NewNote therefore adds
  // the note before it creates and selects the item.
  text_->setPlainText(NoteText(
      metadata_.GetNotes().at(static_cast<size_t>(item->data(0, Qt::UserRole).toInt()))->Text));
  // For another user's note an author gets View with Remove off, and a manager gets View with
  // Remove on. For the user's own note Remove stays enabled from the calls above.
  if (IsReadOnlyNote(item)) {
    set(kEdit, true, QStringLiteral("&View..."));
    set(kRemove, writable && params_.access == kAccessManager);
  } else {
    set(kEdit, true, QStringLiteral("&Edit..."));
  }
}

void CDocNotesDlg::ShowContextMenu(const QPoint& at) {
  QMenu menu(this);
  const std::pair<int, const char*> items[] = {
      {kNew, "&New..."}, {kReply, "&Reply..."}, {kEdit, "&Edit..."}, {kRemove, "Re&move"}};
  for (auto [id, label] : items) menu.addAction(QString::fromLatin1(label))->setData(id);
  EnableButtons(&menu);
  QAction* chosen = RunMenu(menu, at);
  // Null means the menu was dismissed. The enabled check keeps a disabled command from running,
  // whichever action the menu runner returns.
  if (chosen == nullptr || !chosen->isEnabled()) return;
  switch (chosen->data().toInt()) {
    case kNew:
      NewNote(false);
      break;
    case kReply:
      NewNote(true);
      break;
    case kEdit:
      OnEdit();
      break;
    case kRemove:
      OnRemove();
      break;
    default:
      break;
  }
}

void CDocNotesDlg::NewNote(bool reply) {
  if (!IsWritable()) return;
  QTreeWidgetItem* parent = reply ? Selected() : nullptr;
  if (reply && parent == nullptr) return;
  // Read before a reply marks the page below, so that a cancel can bring back the state from
  // before the command.
  const bool was_modified = IsModified();
  auto note = std::make_unique<CNote>();
  note->Creator = UserName();
  // The time is taken when the dialog opens, not when OK is pressed.
  note->TimeWritten = (params_.clock != nullptr ? *params_.clock : platform::SystemClock()).Now();
  note->Category = 0;
  if (reply) {
    const QString subject = parent->text(0);
    // A subject that already starts with "Re:" in any case is kept, so prefixes do not pile up:
    // "RE: deeper" stays, "Budget" becomes "Re: Budget". "Regards" gets the prefix, because its
    // first three letters are "Reg".
    note->Subject = subject.left(3).compare(QStringLiteral("Re:"), Qt::CaseInsensitive) == 0
                        ? subject.toStdString()
                        : "Re: " + subject.toStdString();
    // A reply starts with a usable subject, so OK without typing must save it. Without this mark
    // accept() would treat that as a cancel.
    MarkModified();
  }
  CNewNoteDlg dialog(*this, *note, false);
  const int result = RunChild(dialog);
  // The registry closed the dialog, so the page is left untouched; the unsaved note is freed with
  // its unique_ptr.
  if (result == vaulder_gui::kPopupKilled) return;
  if (result != 1) {
    if (!IsSuppressed()) SetModifiedFlag(was_modified);
    return;
  }
  note->ParentIndex = reply ? parent->data(0, Qt::UserRole).toInt() : -1;
  // Taken before the move, which empties the pointer but does not move the note itself.
  const CNote& stored = *note;
  const int32_t index = metadata_.AddNote(std::move(note));
  auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  SetNoteItem(stored, item, index);
  tree_->scrollToItem(item);
  tree_->setCurrentItem(item);
  MarkModified();
}

void CDocNotesDlg::OnEdit() {
  QTreeWidgetItem* item = Selected();
  if (item == nullptr) return;
  const int32_t index = item->data(0, Qt::UserRole).toInt();
  const auto& notes = metadata_.GetNotes();
  // An index outside the array means the tree and the metadata have drifted apart, and editing
  // would hit the wrong note.
  if (index < 0 || static_cast<size_t>(index) >= notes.size())
    VAULDER_FATAL("CDocNotesDlg::OnEdit");
  CNote& note = *notes[static_cast<size_t>(index)];
  const bool was_modified = IsModified();
  CNewNoteDlg dialog(*this, note, IsReadOnlyNote(item));
  const int result = RunChild(dialog);
  // A dialog closed by the registry returns neither 1 nor 2, so the page is then left as it is.
  if (result == 1) {
    // The dialog has already written into this stored note, so the same object is passed back at
    // its own index.
    metadata_.ReplaceNote(&note, index);
    SetNoteItem(note, item, index);
    MarkModified();
  } else if (result == 2) {
    if (!IsSuppressed()) SetModifiedFlag(was_modified);
  }
}

void CDocNotesDlg::CollectReplies(QTreeWidgetItem* item, std::vector<int32_t>& out) const {
  const int32_t index = item->data(0, Qt::UserRole).toInt();
  // The walk goes depth first and may meet indices out of order. For replies 1 and 5 to note 0,
  // with 7 below 1, it visits 0, 1, 7, 5; inserting at the lower bound yields 0, 1, 5, 7.
  out.insert(std::lower_bound(out.begin(), out.end(), index), index);
  for (int i = 0; i < item->childCount(); ++i) CollectReplies(item->child(i), out);
}

void CDocNotesDlg::OnRemove() {
  QTreeWidgetItem* item = Selected();
  if (item == nullptr) return;
  if (!AskPropertiesYesNo(
          this, item->childCount() > 0
                    ? QStringLiteral("Do you wish to remove this note and all replies to it?")
                    : QStringLiteral("Do you wish to remove this note?"))) {
    return;
  }
  std::vector<int32_t> indices;
  CollectReplies(item, indices);
  const std::string user = UserName();
  // Removing a note shifts the ones behind it, so the highest index goes first. Starting with 0
  // out of 0, 1, 2 would turn the other two into 0 and 1 and the next removals would miss.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) metadata_.RemoveNote(*it, user);
  // The remaining notes have new indices, so the indices stored in the items and in items_ are no
  // longer valid and the tree is built again.
  FillTree();
  MarkModified();
  // FillTree selects nothing, so Edit, Reply and Remove stay off until a note is picked.
  EnableButtons();
}

void CDocNotesDlg::accept() {
  SavePlacement(vaulder_gui::kDialogSettingsSection, kNotesPlacement);
  done(1);
}

void CDocNotesDlg::reject() {
  // Declining to discard keeps the page open and stores no placement.
  if (!ConfirmDiscard()) return;
  SavePlacement(vaulder_gui::kDialogSettingsSection, kNotesPlacement);
  done(2);
}

}  // namespace vaulder_app
