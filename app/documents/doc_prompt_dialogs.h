// The document workflows' questions: small modal dialogs that show the caller's texts, enable
// buttons by the caller's flags and end with the pressed button's id, which the caller
// switches on. Each is a popup of the registry: a lockout or a disconnect closes it with -2
// and the caller abandons its workflow.
//
// Result ids shared by several dialogs: 1 OK/Yes/Retry, 2 Cancel, 1131 No/Skip, 1132 Yes to
// All, 1148 Yes (export overwrite), 1150 No (export, incomplete version), 1471 No to All, 1220
// Keep, 1221 Abort, 1507 Abort Changes All, 1508 Keep Changes All.
#ifndef APP_DOCUMENTS_DOC_PROMPT_DIALOGS_H
#define APP_DOCUMENTS_DOC_PROMPT_DIALOGS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/core/prompt_result.h"
#include "app/widgets/flag_dialog.h"
#include "app/widgets/prompt_dialog.h"

class COptions;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QVBoxLayout;

namespace vaulder_gui {
class CComboBoxEx;
class VaulderImageList;
}  // namespace vaulder_gui

namespace vaulder_app {

class CDocInterface;

// The common results (kPromptOk, kPromptCancel) come from app/core/prompt_result.h.
enum DocPromptId : int {
  kPromptNo = 1131,
  kPromptYesToAll = 1132,
  kPromptExportYes = 1148,
  kPromptExportNo = 1150,
  kPromptNoToAll = 1471,
  kPromptKeep = 1220,
  kPromptAbort = 1221,
  kPromptAbortAll = 1507,
  kPromptKeepAll = 1508,
  kPromptView = 1127,
  kPromptEdit = 1276,
  kPromptAllDocuments = 1174,
  kPromptCurrentFolder = 1175,
  kPromptIgnore = 1181,
  kPromptSetFlag = 1200,
  kPromptClearFlag = 1241,
  kPromptDownloadOnly = 1302,
  kPromptMakeTrusted = 1331,
  kPromptExport = 1374,
  kPromptOpenWith = 1420,
};

// The name shown for a path: the text after its last '/'.
QString ShownFileName(const std::string& path);

// The common frame (the areas' prompt dialog), with the documents' Yes / Yes to All / No row.
class CDocPromptDialog : public CPromptDialog {
 protected:
  CDocPromptDialog(QWidget* parent, const QString& title) : CPromptDialog(parent, title) {}
  // Yes (1), Yes to All (1132, enabled with several), No (1131), Cancel.
  void AddYesAllNo(bool several);
};

// "Retry File" (1), "Skip File" (1131), Cancel: a file held open by its application.
class UndoCheckOutProblemDialog final : public CDocPromptDialog {
 public:
  UndoCheckOutProblemDialog(QWidget* parent, const std::string& path);
};
class CheckInProblemDialog final : public CDocPromptDialog {
 public:
  CheckInProblemDialog(QWidget* parent, const std::string& path);
};

// Yes (1), Yes to All (1132, with several), No (1131), Cancel.
class UndoCheckOutChangedFileDialog final : public CDocPromptDialog {
 public:
  UndoCheckOutChangedFileDialog(QWidget* parent, const std::string& path, bool several);
};
class OverrideLockConfirmDialog final : public CDocPromptDialog {
 public:
  OverrideLockConfirmDialog(QWidget* parent, const std::string& holder, const std::string& document,
                            bool several);
};
class DeleteConfirmDialog final : public CDocPromptDialog {
 public:
  DeleteConfirmDialog(QWidget* parent, const std::string& document, bool several, bool not_manager);
};

// Yes (1), Yes to All (1132), No (1150), No to All (1471), Cancel; the "all" pair with several.
class UndoCheckOutIncompleteVersionDialog final : public CDocPromptDialog {
 public:
  UndoCheckOutIncompleteVersionDialog(QWidget* parent, const std::string& text, bool several);
};
// Yes (1148), Yes to All (1132), No (1150), No to All (1471), Cancel.
class ExportOverwriteConfirmDialog final : public CDocPromptDialog {
 public:
  ExportOverwriteConfirmDialog(QWidget* parent, const std::string& path, bool several);
};

// "All" (1174), "Current Folder" (1175), Cancel.
class MarkAllReadDialog final : public CDocPromptDialog {
 public:
  explicit MarkAllReadDialog(QWidget* parent);
};

// Yes (1), Yes to All (1132, with several), No (1131), Cancel, and "Don't ask me this again".
// With the confirmation option off it answers 1132 unseen; Yes or Yes to All with the box
// ticked turns the option off (the options are marked changed).
class MarkHiddenDocConfirmDialog final : public CDocPromptDialog {
 public:
  MarkHiddenDocConfirmDialog(QWidget* parent, const std::string& path, bool several,
                             COptions* options);
  int RunModal() override;
  QCheckBox* DontAskBox() const { return dont_ask_; }
  // Set when the answer turned the confirmation off.
  bool OptionsChanged() const { return options_changed_; }

 protected:
  void OnButton(int id) override;

 private:
  COptions* options_;
  QCheckBox* dont_ask_;
  bool options_changed_ = false;
};

// A viewing copy changed on disk (or, in the file-exists form, a file of the same name):
// "Abort Changes" (1221), "Abort Changes All" (1507), "Keep Changes" (1220), "Keep Changes All"
// (1508), Cancel; the "All" pair only with `all_buttons`, Cancel (and Escape) only when
// allowed.
class CEditDocViewFileChangedDialog final : public CDocPromptDialog {
 public:
  CEditDocViewFileChangedDialog(QWidget* parent, const std::string& file_name, bool version_differs,
                                bool cancel_allowed, bool all_buttons, bool changed_form);
};
// "Abort File" (1221), "Keep File" (1220), Cancel.
class CEditDocFileExistsDialog final : public CDocPromptDialog {
 public:
  CEditDocFileExistsDialog(QWidget* parent, const std::string& document);
};

// "Download && <command>" (1), "Download Only" (1302), Cancel, with the download's size. With
// options given, the command allowed and the automatic download of small documents on, a
// download not above the option's limit answers 1 unseen.
class DownloadAndCommandPromptDialog final : public CDocPromptDialog {
 public:
  DownloadAndCommandPromptDialog(QWidget* parent, bool several, const std::string& participle,
                                 const std::string& command, bool command_allowed,
                                 const COptions* options, uint64_t size);
  int RunModal() override;
  // "%s bytes" up to 1,024, else "%s KB" in whole kilobytes.
  static QString SizeText(uint64_t size);

 private:
  bool silent_;
};

// View (1127), Edit (1276), Cancel: some share lists cannot be changed.
class SharingModePromptDialog final : public CDocPromptDialog {
 public:
  SharingModePromptDialog(QWidget* parent, int count);
};

// View (1127: answers 1) or Edit (1276: answers 0), Cancel (2), and "Use this as my default
// option". View and Edit are enabled as the document's own View and Edit commands are; with
// neither the dialog answers 2 unseen. The default box is enabled only online (the changed
// option has to reach the server).
class DoubleClickDialog final : public CDocPromptDialog {
 public:
  DoubleClickDialog(QWidget* parent, bool view_enabled, bool edit_enabled, bool default_enabled);
  // The View and Edit commands of `id` from its command mask, the default box online.
  DoubleClickDialog(QWidget* parent, CDocInterface& docs, uint64_t id);
  int RunModal() override;
  bool UseAsDefault() const;
  QCheckBox* DefaultBox() const { return default_; }

 private:
  QCheckBox* default_;
  bool any_enabled_;
};

// The auto-work level of View and Edit: "Do not automatically work with other files" (0),
// "Automatically work with other files in current folder" (1), "Automatically work with other
// files in current folder and subfolders" (2), Cancel, and "Use this as my default option"
// (enabled only online).
class OptionAutoWorkChoiceDialog final : public CDocPromptDialog {
 public:
  // The buttons' ids: kFirstChoice plus the level.
  static constexpr int kFirstChoice = 2000;
  OptionAutoWorkChoiceDialog(QWidget* parent, bool default_enabled);
  // The chosen level, -1 after Cancel, -2 when the registry closed it.
  int RunModal() override;
  bool Cancelled() const { return cancelled_; }
  bool UseAsDefault() const;
  QPushButton* Choice(int level) const { return Button(kFirstChoice + level); }
  QCheckBox* DefaultBox() const { return default_; }

 private:
  QCheckBox* default_;
  bool cancelled_ = false;
};

// "Make Trusted" (1331, when offered), "Open With..." (1420), "Export..." (1374), Cancel, with
// the type of the extension as the desktop describes it.
class UntrustedFileDialog final : public CDocPromptDialog {
 public:
  UntrustedFileDialog(QWidget* parent, const std::string& extension, bool offer_trust);
  // "<EXT> (<description>)"; without a description "<EXT> (<EXT> File)".
  static QString TypeText(const std::string& extension, const QString& description);
};

// The private flag of the selected documents: "Set Flag" (1200), "Clear Flag" (1241), Cancel.
class DocumentFlagDialog final : public CFlagDialog {
 public:
  DocumentFlagDialog(QWidget* parent, int32_t flag, const std::string& note, bool not_identical,
                     bool read_only);
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_PROMPT_DIALOGS_H
