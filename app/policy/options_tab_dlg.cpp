/*
 * Builds the Documents, Messages, Chat and Security option pages from Qt widgets, moves their
 * values in and out, and assembles all seven pages into one modal sheet. On the four pages here,
 * the constructor creates the controls and registers them by id with Keep, OnInitDialog copies the
 * options record into them, and Values reads them back into a plain struct. Problem and
 * HarvestData work from that struct, so typing changes nothing in the record until a harvest.
 * Values reflects the record only after OnInitDialog has run; before that it reads the widgets'
 * construction defaults.
 */
#include "app/policy/options_tab_dlg.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QVBoxLayout>

#include "app/policy/policy_controls.h"
#include "app/policy/policy_seams.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"

namespace vaulder_app {
namespace {

// Q and S treat std::string as UTF-8 in both directions. Bytes that are not valid UTF-8 are
// replaced on the way into the edit, so such text would not come back unchanged.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The validator limits typing to 0 through 999999 but still lets the edit be left empty, and
// setText bypasses it altogether. Code that reads the edit must therefore cope with empty or
// out-of-range text, which is why the Values methods pass the number on as a string. The validator
// is a child of the edit and is deleted with it.
QLineEdit* NumberEdit() {
  auto* edit = new QLineEdit;
  edit->setValidator(new QIntValidator(0, 999999, edit));
  edit->setMaximumWidth(70);
  return edit;
}

// Stores the option value as each row's item data, so rows can be listed in an order that differs
// from their stored numbers. Select and Selected work on that data and not on the row index.
void Fill(QComboBox* combo, std::initializer_list<std::pair<const char*, int>> items) {
  for (const auto& [text, value] : items) combo->addItem(QString::fromUtf8(text), value);
}

// findData gives -1 for a value no row carries, and the first row is then chosen. The first row
// passed to Fill is thus also the fallback: a stored 7 in the Documents double-click combo shows
// "prompt for behavior", and Selected then returns 2.
void Select(QComboBox* combo, int value) {
  const int index = combo->findData(value);
  combo->setCurrentIndex(index < 0 ? 0 : index);
}

int Selected(const QComboBox* combo) { return combo->currentData().toInt(); }

// Adding the content to the layout makes it a child of the group. The group itself has no parent
// until the caller adds it to a page layout.
QGroupBox* Group(const char* title, QWidget* content) {
  auto* group = new QGroupBox(QString::fromUtf8(title));
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(content);
  return group;
}

}  // namespace

// Only fills the rows; the record's mode is selected later by the page's OnInitDialog. Values
// match row positions here, so an unknown mode falls back to 0, no balloons.
QComboBox* COptionsPropertyPage::BalloonCombo(int id) {
  auto* combo = Keep(id, new QComboBox);
  Fill(combo, {{"do not display notification balloons", 0},
               {"display notification balloons and prompt when closed", 1},
               {"display notification balloons", 2}});
  return combo;
}

// ---- Documents ----

COptionsPageDocuments::COptionsPageDocuments(PageSheet& sheet, COptions& options)
    : COptionsPropertyPage(sheet, options) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* double_click = Keep(kOptionsDoubleClick, new QComboBox);
  // Row order and stored values differ: a stored 0 selects the second row, "Edit". Reordering the
  // rows is harmless to saved options apart from the fallback row, but changing the numbers alters
  // what existing records mean.
  Fill(double_click, {{"prompt for behavior", 2}, {"Edit", 0}, {"View", 1}});
  form->addRow(QStringLiteral("Double-click in the main view defaults to: "), double_click);
  auto* other_files = Keep(kOptionsWorkWithOtherFiles, new QComboBox);
  Fill(other_files, {{"do not automatically work with other files", 0},
                     {"automatically work with files in current folder", 1},
                     {"automatically work with files in current folder and subfolders", 2},
                     {"prompt user for behavior", 3}});
  form->addRow(QStringLiteral("When editing or viewing a document:"), other_files);
  form->addRow(QStringLiteral("Number of recent documents to display:"),
               Keep(kOptionsRecentCount, NumberEdit()));
  auto* folder = Keep(kOptionsNewDocumentFolder, new QComboBox);
  Fill(folder,
       {{"(none)", 0}, {"file import directory", 1}, {"currently selected Vaulder folder", 2}});
  form->addRow(QStringLiteral("Document folder defaults to:"), folder);
  layout->addLayout(form);
  layout->addWidget(
      Keep(kOptionsShowCheckInOptions, new QCheckBox(QStringLiteral("Show check-in options"))));
  layout->addWidget(
      Keep(kOptionsDeletionPrompt, new QCheckBox(QStringLiteral("Show mark for deletion prompt"))));
  layout->addWidget(Group("System tray balloon notifications for created documents",
                          BalloonCombo(kOptionsCreatedDocumentBalloons)));
  layout->addWidget(Group("System tray balloon notifications for modified documents",
                          BalloonCombo(kOptionsModifiedDocumentBalloons)));
  layout->addWidget(Keep(kOptionsSecureDeleteImported,
                         new QCheckBox(QStringLiteral("Secure Delete imported file by default"))));
  layout->addStretch();
}

void COptionsPageDocuments::OnInitDialog() {
  Select(Get<QComboBox>(kOptionsDoubleClick), options_.DocumentDoubleClickAction);
  Select(Get<QComboBox>(kOptionsWorkWithOtherFiles), options_.WorkWithOtherFiles);
  // Plain "%d" formatting adds no digit grouping, so the text is in the form the edit's validator
  // accepts.
  Get<QLineEdit>(kOptionsRecentCount)
      ->setText(QString::asprintf("%d", options_.RecentDocumentCount));
  Select(Get<QComboBox>(kOptionsNewDocumentFolder), options_.NewDocumentFolder);
  Get<QCheckBox>(kOptionsShowCheckInOptions)->setChecked(options_.ShowCheckInOptions);
  Get<QCheckBox>(kOptionsDeletionPrompt)->setChecked(options_.ShowDocumentDeletionPrompt);
  Select(Get<QComboBox>(kOptionsCreatedDocumentBalloons), options_.CreatedDocumentBalloons);
  Select(Get<QComboBox>(kOptionsModifiedDocumentBalloons), options_.ModifiedDocumentBalloons);
  Get<QCheckBox>(kOptionsSecureDeleteImported)->setChecked(options_.SecureDeleteImportedFiles);
}

// Runs both for the page check and for the harvest, so it only reads controls. The recent count
// stays text so that ValidateDocumentsPage can judge an empty or unfinished entry.
DocumentsPageValues COptionsPageDocuments::Values() const {
  DocumentsPageValues values;
  values.double_click = Selected(Get<QComboBox>(kOptionsDoubleClick));
  values.work_with_other_files = Selected(Get<QComboBox>(kOptionsWorkWithOtherFiles));
  values.recent_count = S(Get<QLineEdit>(kOptionsRecentCount)->text());
  values.new_document_folder = Selected(Get<QComboBox>(kOptionsNewDocumentFolder));
  values.show_check_in_options = Get<QCheckBox>(kOptionsShowCheckInOptions)->isChecked();
  values.show_deletion_prompt = Get<QCheckBox>(kOptionsDeletionPrompt)->isChecked();
  values.created_balloons = Selected(Get<QComboBox>(kOptionsCreatedDocumentBalloons));
  values.modified_balloons = Selected(Get<QComboBox>(kOptionsModifiedDocumentBalloons));
  values.secure_delete_imported = Get<QCheckBox>(kOptionsSecureDeleteImported)->isChecked();
  return values;
}

// ---- Messages ----

COptionsPageMessages::COptionsPageMessages(PageSheet& sheet, COptions& options)
    : COptionsPropertyPage(sheet, options) {
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* double_click = Keep(kOptionsDoubleClick, new QComboBox);
  // The id is the same as on the Documents page, but the numbers mean something else: 0 is "View"
  // here and "Edit" there. The two pages load from separate fields, MessageDoubleClickAction and
  // DocumentDoubleClickAction.
  Fill(double_click, {{"View", 0}, {"Reply", 1}, {"Reply All", 2}});
  form->addRow(QStringLiteral("Double-click in the main view defaults to: "), double_click);
  layout->addLayout(form);
  layout->addWidget(
      Keep(kOptionsMarkReadInPreview,
           new QCheckBox(QStringLiteral("Mark message read when shown in preview pane"))));
  auto* prefixes = new QGridLayout;
  prefixes->addWidget(new QLabel(QStringLiteral("Reply:")), 0, 0);
  prefixes->addWidget(
      Keep(kOptionsUseReplyPrefix, new QCheckBox(QStringLiteral("Use line prefix"))), 0, 1);
  prefixes->addWidget(Keep(kOptionsReplyPrefix, new QLineEdit), 0, 2);
  prefixes->addWidget(new QLabel(QStringLiteral("Forward:")), 1, 0);
  prefixes->addWidget(
      Keep(kOptionsUseForwardPrefix, new QCheckBox(QStringLiteral("Use line prefix"))), 1, 1);
  prefixes->addWidget(Keep(kOptionsForwardPrefix, new QLineEdit), 1, 2);
  prefixes->addWidget(Keep(kOptionsLineLengthLabel, new QLabel(QStringLiteral("Line length:"))), 2,
                      1);
  prefixes->addWidget(Keep(kOptionsLineLength, NumberEdit()), 2, 2);
  layout->addLayout(prefixes);
  layout->addWidget(
      Keep(kOptionsDeletionPrompt, new QCheckBox(QStringLiteral("Show mark for deletion prompt"))));
  layout->addWidget(Group("System tray notification balloons for new messages",
                          BalloonCombo(kOptionsNewMessageBalloons)));
  layout->addWidget(
      Keep(kOptionsMessageSpellCheck, new QCheckBox(QStringLiteral("Check spelling as you type"))));
  layout->addStretch();
  // QCheckBox::clicked fires on user action and not on setChecked, so loading the page does not
  // trigger this handler.
  for (int id : {kOptionsUseReplyPrefix, kOptionsUseForwardPrefix}) {
    connect(Get<QCheckBox>(id), &QCheckBox::clicked, this, [this] { ShowPrefixes(); });
  }
}

// Each prefix edit follows its own check box, while the line length and its label serve both
// prefixes. With reply off and forward on, the reply edit hides and the line length stays; with
// both off, the line length goes too.
void COptionsPageMessages::ShowPrefixes() {
  const bool reply = Get<QCheckBox>(kOptionsUseReplyPrefix)->isChecked();
  const bool forward = Get<QCheckBox>(kOptionsUseForwardPrefix)->isChecked();
  Get<QLineEdit>(kOptionsReplyPrefix)->setVisible(reply);
  Get<QLineEdit>(kOptionsForwardPrefix)->setVisible(forward);
  Get<QLineEdit>(kOptionsLineLength)->setVisible(reply || forward);
  Get<QLabel>(kOptionsLineLengthLabel)->setVisible(reply || forward);
}

void COptionsPageMessages::OnInitDialog() {
  Select(Get<QComboBox>(kOptionsDoubleClick), options_.MessageDoubleClickAction);
  Get<QCheckBox>(kOptionsMarkReadInPreview)->setChecked(options_.MarkReadInPreview);
  Get<QCheckBox>(kOptionsUseReplyPrefix)->setChecked(options_.UseReplyPrefix);
  Get<QLineEdit>(kOptionsReplyPrefix)->setText(Q(options_.GetReplyPrefix()));
  Get<QCheckBox>(kOptionsUseForwardPrefix)->setChecked(options_.UseForwardPrefix);
  Get<QLineEdit>(kOptionsForwardPrefix)->setText(Q(options_.GetForwardPrefix()));
  Get<QLineEdit>(kOptionsLineLength)->setText(QString::asprintf("%d", options_.LineLength));
  Get<QCheckBox>(kOptionsDeletionPrompt)->setChecked(options_.ShowMessageDeletionPrompt);
  Select(Get<QComboBox>(kOptionsNewMessageBalloons), options_.NewMessageBalloons);
  Get<QCheckBox>(kOptionsMessageSpellCheck)->setChecked(options_.MessageSpellCheck);
  // Must come after both prefix boxes are set, since setChecked does not reach the clicked
  // handler. Without this call the edits' visibility would not match the loaded boxes.
  ShowPrefixes();
}

// Hidden edits keep their text, so the prefixes and line length are returned even when their check
// boxes are off. The use_ flags tell whether a prefix is in use.
MessagesPageValues COptionsPageMessages::Values() const {
  MessagesPageValues values;
  values.double_click = Selected(Get<QComboBox>(kOptionsDoubleClick));
  values.mark_read = Get<QCheckBox>(kOptionsMarkReadInPreview)->isChecked();
  values.use_reply_prefix = Get<QCheckBox>(kOptionsUseReplyPrefix)->isChecked();
  values.reply_prefix = S(Get<QLineEdit>(kOptionsReplyPrefix)->text());
  values.use_forward_prefix = Get<QCheckBox>(kOptionsUseForwardPrefix)->isChecked();
  values.forward_prefix = S(Get<QLineEdit>(kOptionsForwardPrefix)->text());
  values.line_length = S(Get<QLineEdit>(kOptionsLineLength)->text());
  values.show_deletion_prompt = Get<QCheckBox>(kOptionsDeletionPrompt)->isChecked();
  values.balloons = Selected(Get<QComboBox>(kOptionsNewMessageBalloons));
  values.spell_check = Get<QCheckBox>(kOptionsMessageSpellCheck)->isChecked();
  return values;
}

// ---- Chat ----

COptionsPageChat::COptionsPageChat(PageSheet& sheet, COptions& options)
    : COptionsPropertyPage(sheet, options) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Group("System tray balloon notifications for new chats",
                          BalloonCombo(kOptionsNewChatBalloons)));
  layout->addWidget(
      Keep(kOptionsChatSpellCheck, new QCheckBox(QStringLiteral("Check spelling as you type"))));
  layout->addStretch();
}

void COptionsPageChat::OnInitDialog() {
  Select(Get<QComboBox>(kOptionsNewChatBalloons), options_.NewChatBalloons);
  Get<QCheckBox>(kOptionsChatSpellCheck)->setChecked(options_.ChatSpellCheck);
}

ChatPageValues COptionsPageChat::Values() const {
  // The braces fill ChatPageValues by position, so the balloon mode and the spell-check flag must
  // stay in the order the struct declares them.
  return {Selected(Get<QComboBox>(kOptionsNewChatBalloons)),
          Get<QCheckBox>(kOptionsChatSpellCheck)->isChecked()};
}

// ---- Security ----

namespace {
// The position in this table is the key that ties three places together: the flags array in
// OnInitDialog, show_warnings in Values, and the grid. Index 5, for example, is Secure Delete in
// both the table and the flags. All entries are plain bools there, so the compiler would not
// notice two swapped rows; change the order everywhere or nowhere.
constexpr std::pair<int, const char*> kWarningBoxes[8] = {
    {kOptionsEditWarning, "Show Edit Warning"},
    {kOptionsViewWarning, "Show View Warning"},
    {kOptionsImportWarning, "Show Import Warning"},
    {kOptionsExportWarning, "Show Export Warning"},
    {kOptionsWorkWarning, "Show Work Warning"},
    {kOptionsSecureDeleteWarning, "Show Secure Delete Warning"},
    {kOptionsKeyTrustWarning, "Show Key Trust Level Warning"},
    {kOptionsEmailWarning, "Show Email Warning"}};
}  // namespace

// Keeps a reference to the policy, which must outlive the page because OnInitDialog and Values
// both read it.
COptionsPageSecurity::COptionsPageSecurity(PageSheet& sheet, COptions& options,
                                           const COfficeOptions& policy)
    : COptionsPropertyPage(sheet, options), policy_(policy) {
  auto* layout = new QVBoxLayout(this);
  auto* timeout = new QHBoxLayout;
  timeout->addWidget(
      Keep(kOptionsInactivityTimeout, new QCheckBox(QStringLiteral("Inactivity Timeout"))));
  timeout->addWidget(Keep(kOptionsInactivityMinutes, NumberEdit()));
  timeout->addWidget(new QLabel(QStringLiteral("minutes.")));
  timeout->addStretch();
  layout->addLayout(timeout);
  auto* warnings = new QGroupBox(QStringLiteral("Security Warnings"));
  auto* grid = new QGridLayout(warnings);
  for (int i = 0; i < 8; ++i) {
    // Fills two columns of four, top to bottom: index 5 lands at row 5 % 4 = 1, column 5 / 4 = 1,
    // beside the View warning at index 1.
    grid->addWidget(
        Keep(kWarningBoxes[i].first, new QCheckBox(QString::fromUtf8(kWarningBoxes[i].second))),
        i % 4, i / 4);
  }
  layout->addWidget(warnings);
  layout->addStretch();
}

// A positive office maximum forces the timeout on: with a maximum of 30 and the user's timeout
// off, the box is ticked and greyed out. With 0 or less, the box follows the user's option and can
// be changed. The minutes edit stays enabled in both cases, so the number can still be edited
// under a forced timeout.
void COptionsPageSecurity::OnInitDialog() {
  auto* box = Get<QCheckBox>(kOptionsInactivityTimeout);
  const int32_t max = policy_.MaxInactivityMinutes;
  box->setChecked(max > 0 || options_.InactivityTimeoutEnabled);
  box->setEnabled(max <= 0);
  Get<QLineEdit>(kOptionsInactivityMinutes)
      ->setText(QString::number(ShownInactivityMinutes(options_, max)));
  const bool flags[8] = {options_.ShowEditWarning,     options_.ShowViewWarning,
                         options_.ShowImportWarning,   options_.ShowExportWarning,
                         options_.ShowWorkWarning,     options_.ShowSecureDeleteWarning,
                         options_.ShowKeyTrustWarning, options_.ShowEmailWarning};
  for (int i = 0; i < 8; ++i) {
    auto* warning = Get<QCheckBox>(kWarningBoxes[i].first);
    // An office that does not let users switch warnings off shows them all on.
    warning->setChecked(policy_.AllowWarningSuppression ? flags[i] : true);
    // Disabling a box leaves its tick in place, so Values reports all eight warnings as on when
    // the office forbids suppression.
    warning->setEnabled(policy_.AllowWarningSuppression);
  }
}

SecurityPageValues COptionsPageSecurity::Values() const {
  SecurityPageValues values;
  values.timeout = Get<QCheckBox>(kOptionsInactivityTimeout)->isChecked();
  values.minutes = S(Get<QLineEdit>(kOptionsInactivityMinutes)->text());
  // The office limit travels with the entered values, so ValidateSecurityPage and
  // HarvestSecurityPage receive it without needing the policy object.
  values.max_minutes = policy_.MaxInactivityMinutes;
  for (int i = 0; i < 8; ++i) {
    values.show_warnings[i] = Get<QCheckBox>(kWarningBoxes[i].first)->isChecked();
  }
  return values;
}

// ---- The sheet ----

COptionsTabDlg::COptionsTabDlg(COptions& options, const COfficeOptions& policy,
                               PolicyServices& services, QWidget* parent)
    : CheckedPropertySheet(QStringLiteral("Vaulder - Options"), parent) {
  // Array order is what Page(index) exposes and the order handed to AddPages. The array is filled
  // only after all seven constructors have returned, so a page constructor must not call Page on
  // the sheet it is given.
  pages_ = {new COptionsPageDocuments(*this, options),
            new COptionsPageMessages(*this, options),
            new COptionsPageChat(*this, options),
            new COptionsPageSecurity(*this, options, policy),
            new COptionsPageTrustList(*this, options, policy, services),
            new COptionsPageLocal(*this, options, services),
            new COptionsPageOther(*this, options)};
  // The handler holds a reference to the caller's services, which must stay alive as long as the
  // sheet can be used.
  AddHelpButton([&services] { services.OpenHelp(); });
  // An array of derived pointers does not convert to a vector of SheetPage pointers, so the
  // iterator pair converts them one by one.
  AddPages(std::vector<SheetPage*>(pages_.begin(), pages_.end()), QSize(600, 560));
}

// exec blocks until the sheet closes, so the references passed in need to last only for this call.
// QDialog::Rejected is 0 and becomes 2; other results pass through unchanged, so 1 stays 1 and -2
// stays -2.
int DoOptionsDlg(COptions& options, const COfficeOptions& policy, PolicyServices& services,
                 QWidget* parent) {
  COptionsTabDlg sheet(options, policy, services, parent);
  const int result = sheet.exec();
  return result == QDialog::Rejected ? 2 : result;
}

}  // namespace vaulder_app
