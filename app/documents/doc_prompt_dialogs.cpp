/*
 * Builds the modal prompts of the documents area. Each constructor fills the common base dialog
 * with texts and with buttons that carry a `kPrompt` code, and `RunModal` hands the pressed code
 * back to the caller, who does the actual work. Some classes override `RunModal`, either to answer
 * from the user's options without showing anything or to turn the code into a choice number. The
 * same wording does not always carry the same code, so callers must compare with the codes of the
 * dialog they opened. Options are borrowed and may be null.
 */
#include "app/documents/doc_prompt_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "gui_components/controls/combo_box_ex.h"
#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

namespace {

// `fromStdString` reads the bytes as UTF-8, so the names and paths passed to these dialogs have to
// be in that encoding.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Keeps what follows the last slash: "/work/a.txt" gives "a.txt", and a name without a slash is
// returned whole. A path ending in a slash gives an empty text. Only the forward slash counts as a
// separator.
QString ShownFileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return Q(slash == std::string::npos ? path : path.substr(slash + 1));
}

// ---- Retry / Skip ------------------------------------------------------------------------------

UndoCheckOutProblemDialog::UndoCheckOutProblemDialog(QWidget* parent, const std::string& path)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Undo Check Out")) {
  AddText(QStringLiteral(
      "The following file cannot be unlocked because it is open its native application:"));
  AddText(ShownFileName(path));
  // Retry travels as `kPromptOk` and Skip as `kPromptNo`, so a caller must read OK as "try this
  // file again" and not as "go on".
  AddButton(kPromptOk, QStringLiteral("Retry File"));
  AddButton(kPromptNo, QStringLiteral("Skip File"));
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
}

CheckInProblemDialog::CheckInProblemDialog(QWidget* parent, const std::string& path)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Check In")) {
  AddText(QStringLiteral(
      "The following file cannot be checked in because it is open in its native application:"));
  AddText(ShownFileName(path));
  // Uses the same codes as the undo prompt above, so one retry loop can understand both.
  AddButton(kPromptOk, QStringLiteral("Retry File"));
  AddButton(kPromptNo, QStringLiteral("Skip File"));
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
}

// ---- Yes / Yes to All / No ---------------------------------------------------------------------

void CDocPromptDialog::AddYesAllNo(bool several) {
  // Yes is reported as `kPromptOk`; `MarkHiddenDocConfirmDialog::OnButton` depends on this when it
  // looks for agreement.
  AddButton(kPromptOk, QStringLiteral("&Yes"));
  // `several` tells whether more than one document is being handled, and it affects this button
  // alone.
  AddButton(kPromptYesToAll, QStringLiteral("Yes to &All"), several);
  AddButton(kPromptNo, QStringLiteral("&No"));
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
}

UndoCheckOutChangedFileDialog::UndoCheckOutChangedFileDialog(QWidget* parent,
                                                             const std::string& path, bool several)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Undo Check Out")) {
  AddText(ShownFileName(path));
  AddText(QStringLiteral("Are you sure you want to undo check-out for this file?"));
  AddYesAllNo(several);
}

// `holder` is the one who has the document checked out. `document` is shown as given, without
// being cut down to a file name, so the caller chooses its form.
OverrideLockConfirmDialog::OverrideLockConfirmDialog(QWidget* parent, const std::string& holder,
                                                     const std::string& document, bool several)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Override Check Out")) {
  AddText(QStringLiteral("This document is currently checked out by %1:").arg(Q(holder)));
  AddText(Q(document));
  AddText(QStringLiteral("Are you sure you want to override the lock on this file?"));
  AddYesAllNo(several);
}

// `not_manager` selects only the sentence about who loses the document. Nothing is deleted or
// checked here, so the caller has to pass the same permission that its delete will act on.
DeleteConfirmDialog::DeleteConfirmDialog(QWidget* parent, const std::string& document, bool several,
                                         bool not_manager)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Delete Document")) {
  AddText(QStringLiteral("Do you wish to permanently delete the following document?"));
  AddText(Q(document));
  AddText(not_manager ? QStringLiteral("You do not have Manager permissions for this document, "
                                       "so it will only be deleted for you.")
                      : QStringLiteral("You have Manager permissions for this document, so it "
                                       "will be deleted for everyone."));
  AddYesAllNo(several);
}

// ---- Yes / Yes to All / No / No to All ---------------------------------------------------------

UndoCheckOutIncompleteVersionDialog::UndoCheckOutIncompleteVersionDialog(QWidget* parent,
                                                                         const std::string& text,
                                                                         bool several)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Undo Check Out")) {
  AddText(QStringLiteral("The most recent version of the following document is not complete:"));
  AddText(Q(text));
  AddButton(kPromptOk, QStringLiteral("Yes"));
  AddButton(kPromptYesToAll, QStringLiteral("Yes to All"), several);
  // No is `kPromptExportNo` here, not the `kPromptNo` of `AddYesAllNo`, although Yes is still
  // `kPromptOk`. A caller that tests for `kPromptNo` would miss this answer.
  AddButton(kPromptExportNo, QStringLiteral("No"));
  AddButton(kPromptNoToAll, QStringLiteral("No to All"), several);
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
}

ExportOverwriteConfirmDialog::ExportOverwriteConfirmDialog(QWidget* parent, const std::string& path,
                                                           bool several)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Export")) {
  AddText(
      QStringLiteral("The following file exists and will be overwritten if you choose to "
                     "continue with the export:"));
  // Shows the full path, unlike the prompts that use `ShownFileName`, so the user can see in which
  // folder the file would be overwritten.
  AddText(Q(path));
  AddText(QStringLiteral("Do you wish to overwrite this file?"));
  // Both single answers have export codes of their own here: Yes is `kPromptExportYes` and not
  // `kPromptOk`. The answers for all files use the shared codes.
  AddButton(kPromptExportYes, QStringLiteral("&Yes"));
  AddButton(kPromptYesToAll, QStringLiteral("Yes to &All"), several);
  AddButton(kPromptExportNo, QStringLiteral("&No"));
  // The shortcut letter is the "o" because "N" already belongs to the No button.
  AddButton(kPromptNoToAll, QStringLiteral("N&o to All"), several);
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
}

// ---- Mark all read, mark for deletion ----------------------------------------------------------

MarkAllReadDialog::MarkAllReadDialog(QWidget* parent)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Mark All Read")) {
  AddText(
      QStringLiteral("Do you wish to mark all documents in you entire database as read,\nor "
                     "just the documents in the current folder?"));
  AddButton(kPromptAllDocuments, QStringLiteral("All"));
  AddButton(kPromptCurrentFolder, QStringLiteral("Current Folder"));
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
}

// `options` is not owned. With null the prompt is shown each time, and the check box has no
// effect.
MarkHiddenDocConfirmDialog::MarkHiddenDocConfirmDialog(QWidget* parent, const std::string& path,
                                                       bool several, COptions* options)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Mark for Deletion")), options_(options) {
  AddText(QStringLiteral("Are you sure you want to mark this document for deletion?"));
  AddText(ShownFileName(path));
  // Kept as a member because `OnButton` reads it when a button is pressed; as a child of the
  // dialog it is deleted by Qt.
  dont_ask_ = new QCheckBox(QStringLiteral("Don't ask me this again"), this);
  AddWidget(dont_ask_);
  AddYesAllNo(several);
}

// When the user has switched this question off, the answer is Yes to All without a window. That
// also happens for a single document, where `several` is false, so callers must accept this code
// in every case.
int MarkHiddenDocConfirmDialog::RunModal() {
  if (options_ != nullptr && !options_->ShowDocumentDeletionPrompt) return kPromptYesToAll;
  return CDocPromptDialog::RunModal();
}

void MarkHiddenDocConfirmDialog::OnButton(int id) {
  // The check box counts only together with Yes or Yes to All. With No or Cancel it is ignored, as
  // otherwise a refusal would turn into silent agreement the next time.
  if ((id == kPromptOk || id == kPromptYesToAll) && dont_ask_->isChecked() && options_ != nullptr) {
    options_->ShowDocumentDeletionPrompt = false;
    // The value and both change marks are set together, so code that looks at either mark learns
    // of the new setting.
    options_->Changed = true;
    options_changed_ = true;
  }
  // The base handles the press last, when the options already hold their new value.
  CDocPromptDialog::OnButton(id);
}

// ---- Changed viewing copies --------------------------------------------------------------------

CEditDocViewFileChangedDialog::CEditDocViewFileChangedDialog(QWidget* parent,
                                                             const std::string& file_name,
                                                             bool version_differs,
                                                             bool cancel_allowed, bool all_buttons,
                                                             bool changed_form)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Edit Document")) {
  // `changed_form` switches two texts, this one and the question below: either a viewing copy was
  // modified, or some file of the same name is in the way. The buttons and their codes are the
  // same in both forms.
  AddText(changed_form ? QStringLiteral("The following document was previously opened for viewing "
                                        "and appears to have changed on disk: ")
                       : QStringLiteral("A file with the same name as this document already exists "
                                        "on disk:"));
  AddText(Q(file_name));
  AddText(changed_form ? QStringLiteral(
                             "Do you wish to abort or keep the changes which have been made to it?")
                       : QStringLiteral("Do you wish to abort or keep the file on disk?"));
  QLabel* differs = AddText(QStringLiteral(
      "Also note that the current version of this document is different than the one originally "
      "viewed."));
  // The label is always created and only hidden when the versions agree, so the order of the texts
  // does not depend on the flag.
  differs->setVisible(version_differs);
  AddButton(kPromptAbort, QStringLiteral("Abort Changes"));
  AddButton(kPromptAbortAll, QStringLiteral("Abort Changes All"), all_buttons);
  AddButton(kPromptKeep, QStringLiteral("Keep Changes"));
  AddButton(kPromptKeepAll, QStringLiteral("Keep Changes All"), all_buttons);
  AddButton(kPromptCancel, QStringLiteral("Cancel"), cancel_allowed);
}

CEditDocFileExistsDialog::CEditDocFileExistsDialog(QWidget* parent, const std::string& document)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Edit Document")) {
  AddText(QStringLiteral("A file with the same name as this document currently exists on disk:"));
  AddText(Q(document));
  AddText(QStringLiteral("Do you wish to abort the existing file, or keep and edit it?"));
  // Reuses the Abort and Keep codes of the dialog above under other labels, without the variants
  // for all files.
  AddButton(kPromptAbort, QStringLiteral("Abort File"));
  AddButton(kPromptKeep, QStringLiteral("Keep File"));
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
}

// ---- Download first ----------------------------------------------------------------------------

DownloadAndCommandPromptDialog::DownloadAndCommandPromptDialog(
    QWidget* parent, bool several, const std::string& participle, const std::string& command,
    bool command_allowed, const COptions* options, uint64_t size)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Download")) {
  // Both words are needed for the sentence and the button below, so an empty one is treated as a
  // programming error and not as something the user could cause.
  if (participle.empty() || command.empty()) {
    VAULDER_FATAL("DownloadAndCommandPromptDialog::DownloadAndCommandPromptDialog");
  }
  // Each `arg` fills the lowest-numbered marker still left, so the order of the calls matters. For
  // several documents and the participle "opened" the text is "You must download these documents
  // before they can be opened."
  AddText(QStringLiteral("You must download %1 before %2 can be %3.")
              .arg(several ? QStringLiteral("these documents") : QStringLiteral("this document"))
              .arg(several ? QStringLiteral("they") : QStringLiteral("it"))
              .arg(Q(participle)));
  AddText(SizeText(size));
  // In a Qt button text "&&" shows one ampersand, while a single one would mark a shortcut letter.
  // The command "Open" gives "Download & Open".
  AddButton(kPromptOk, QStringLiteral("Download && %1").arg(Q(command)), command_allowed);
  AddButton(kPromptDownloadOnly, QStringLiteral("Download Only"));
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
  // Decides once, at construction, whether the question can be skipped. The command must be
  // allowed, because the silent answer is to download and run it. The limit is inclusive and in
  // the same unit as `size`: with 5000, a size of 5000 is silent and 5001 asks. A negative limit
  // is raised to 0 before the cast; otherwise -1 would become a huge unsigned number and let any
  // size through.
  silent_ = options != nullptr && command_allowed && options->AutoDownloadEnabled &&
            size <= static_cast<uint64_t>(std::max(options->AutoDownloadLimit, 0));
}

// Sizes up to and including 1024 are shown in bytes. Above that the division drops the remainder,
// so 1025 and 2047 both read "1 KB".
QString DownloadAndCommandPromptDialog::SizeText(uint64_t size) {
  if (size <= 1024) return QStringLiteral("%1 bytes").arg(size);
  return QStringLiteral("%1 KB").arg(size / 1024);
}

int DownloadAndCommandPromptDialog::RunModal() {
  return silent_ ? kPromptOk : CDocPromptDialog::RunModal();
}

// `count` is the number of selected documents whose share lists can't be changed, not the size of
// the selection.
SharingModePromptDialog::SharingModePromptDialog(QWidget* parent, int count)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Sharing")) {
  AddText(QStringLiteral("You cannot change the share lists of %1 of the selected documents.")
              .arg(count));
  AddText(
      QStringLiteral("View shows their share lists; Edit changes the share lists of the "
                     "others."));
  AddButton(kPromptView, QStringLiteral("View"));
  AddButton(kPromptEdit, QStringLiteral("Edit"));
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
}

// ---- Choices with a default
// ----------------------------------------------------------------------

DoubleClickDialog::DoubleClickDialog(QWidget* parent)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Double-Click")) {
  AddText(QStringLiteral("Choose your document double-click behavior:"));
  default_ = new QCheckBox(QStringLiteral("Use this as my default option"), this);
  AddWidget(default_);
  AddButton(kPromptView, QStringLiteral("View"));
  AddButton(kPromptEdit, QStringLiteral("Edit"));
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
}

// Translates the two choices into numbers, 1 for View and 0 for Edit, and passes other results on
// unchanged. Zero is therefore a real choice here and must not be tested for as a failure.
int DoubleClickDialog::RunModal() {
  const int pressed = CDocPromptDialog::RunModal();
  if (pressed == kPromptView) return 1;
  if (pressed == kPromptEdit) return 0;
  return pressed;
}

// Reports the box whichever button ended the dialog, so a caller should look at the result of
// `RunModal` first.
bool DoubleClickDialog::UseAsDefault() const { return default_->isChecked(); }

OptionAutoWorkChoiceDialog::OptionAutoWorkChoiceDialog(QWidget* parent)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Automatic Work")) {
  AddText(QStringLiteral("Which other documents should be brought up to date in the work folder?"));
  // The position in this array is the level that `RunModal` returns, so reordering the labels
  // would change what a choice means.
  const QString labels[3] = {QStringLiteral("None"), QStringLiteral("The current folder"),
                             QStringLiteral("The current folder and its subfolders")};
  for (int level = 0; level < 3; ++level) {
    choices_[level] = new QRadioButton(labels[level], this);
    AddWidget(choices_[level]);
  }
  // "None" is preselected, so pressing OK without choosing gives level 0.
  choices_[0]->setChecked(true);
  default_ = new QCheckBox(QStringLiteral("Use this as my default option"), this);
  AddWidget(default_);
  AddButton(kPromptOk, QStringLiteral("OK"));
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
}

// Returns the chosen level, 0 to 2, after OK. Otherwise `cancelled_` is set and the result is -1,
// except that `kPopupKilled` is passed through so the caller can tell a popup that was killed from
// a user who cancelled.
int OptionAutoWorkChoiceDialog::RunModal() {
  const int pressed = CDocPromptDialog::RunModal();
  if (pressed != kPromptOk) {
    cancelled_ = true;
    return pressed == vaulder_gui::kPopupKilled ? pressed : -1;
  }
  for (int level = 0; level < 3; ++level) {
    if (choices_[level]->isChecked()) return level;
  }
  return 0;
}

bool OptionAutoWorkChoiceDialog::UseAsDefault() const { return default_->isChecked(); }

UntrustedFileDialog::UntrustedFileDialog(QWidget* parent, const std::string& extension,
                                         bool offer_trust)
    : CDocPromptDialog(parent, QStringLiteral("Vaulder - Untrusted File Type")) {
  AddText(QStringLiteral("Documents of the following type are not trusted to open directly:"));
  // No description is given, so the type line falls back to the extension itself.
  AddText(TypeText(extension, QString()));
  AddButton(kPromptMakeTrusted, QStringLiteral("Make Trusted"), offer_trust);
  AddButton(kPromptOpenWith, QStringLiteral("Open With..."));
  AddButton(kPromptExport, QStringLiteral("Export..."));
  AddButton(kPromptCancel, QStringLiteral("Cancel"));
}

// An empty description is replaced by one made from the extension: "abc" gives "abc (ABC File)",
// while "txt" with the description "Text Document" gives "txt (Text Document)".
QString UntrustedFileDialog::TypeText(const std::string& extension, const QString& description) {
  const QString shown =
      description.isEmpty() ? QStringLiteral("%1 File").arg(Q(extension).toUpper()) : description;
  // The form of `arg` with two texts replaces both markers in one pass, so a percent sign and
  // digit inside the extension are not taken for a marker.
  return QStringLiteral("%1 (%2)").arg(Q(extension), shown);
}

// ---- The private flag
// ----------------------------------------------------------------------------

DocumentFlagDialog::DocumentFlagDialog(QWidget* parent, int32_t flag, const std::string& note,
                                       bool not_identical, bool read_only)
    : CFlagDialog(parent, QStringLiteral("Vaulder - Private Document Flag"),
                  QStringLiteral("You have selected multiple documents which have non-identical "
                                 "flag data.\n\nThe data you enter here will be applied to all "
                                 "selected documents.\n"),
                  flag, note, not_identical, read_only) {}

}  // namespace vaulder_app
