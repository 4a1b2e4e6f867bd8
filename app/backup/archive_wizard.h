// The archive wizard: saves chosen documents as a password-protected self-extracting archive
// on the local disk. The document area writes the newest version of each document into a
// temporary folder, runs the wizard with those files (RunArchiveWizard) and removes them when
// it has closed. Three pages: the archive's file name, its secret phrase, and the wait while
// a save thread builds the archive (self_extracting_archive.h).
#ifndef APP_BACKUP_ARCHIVE_WIZARD_H
#define APP_BACKUP_ARCHIVE_WIZARD_H

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/backup/archive_resources.h"
#include "app/backup/self_extracting_archive.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/controls/bmp_property_sheet.h"
#include "gui_components/controls/caps_button.h"
#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/secure_edit/secure_edit_ex.h"

namespace vaulder_gui {
class WarningOfficePolicy;
}

namespace vaulder_app {

class EnginePort;

// What the wizard asks of the document area that opened it. GUI thread only.
class ArchiveDocumentInterface {
 public:
  virtual ~ArchiveDocumentInterface() = default;
  // The logged-in user's name, for parameters that name nobody.
  virtual std::string GetUserName() = 0;
  // The session's engine, the source of the archive's random bytes; none after the session.
  // It stays usable until the wizard has closed (the end of a session kills the wizard
  // first, which waits for its save thread).
  virtual EnginePort* GetEnginePort() = 0;
  // Securely deletes one file; nothing happens when there is none.
  virtual void SecureDeleteFile(const std::string& path) = 0;
  // The office's policy in force for the read-me text; none: the default texts.
  virtual const vaulder_gui::WarningOfficePolicy* GetOfficePolicy() = 0;
};

// What the document area hands to the wizard.
struct ArchiveParameters {
  ArchiveDocumentInterface* documents = nullptr;  // not owned; required
  std::vector<std::string> files;                 // full paths, in order
  std::string user_name;                          // empty: the logged-in user
  QWidget* parent = nullptr;
  ExtractorProvider extractor = LoadEmbeddedExtractor;
};

class CArchiveWizard;

// The archive's file name and the documents it will hold.
class CArchivePageFileList final : public vaulder_gui::CbmpPropertyPageFixedSize {
 public:
  CArchivePageFileList(const std::vector<std::string>& files, CArchiveWizard* wizard);

  // Wizard buttons; the save dialog at once while no name is chosen.
  void OnSetActive();
  // The save dialog "New Archive File Name", proposing the edit's name or one made from the
  // first document's name.
  void OnBrowse();
  // Refuses an empty name (balloon); gives a name without the ".archive" ending that ending.
  bool validatePage() override;
  std::string ArchivePath() const { return name_->text().toStdString(); }

  // The proposal for a first document (its name after the last '/', cut before the first
  // dot, "%s.archive"), and the name Next keeps (".archive" added unless the name is longer
  // than the ending and ends in it, in small letters).
  static QString ProposedName(const std::string& first_file);
  static QString ArchiveName(const QString& chosen);

  QLineEdit* NameEdit() const { return name_; }
  QPushButton* BrowseButton() const { return browse_; }
  QTreeWidget* Documents() const { return documents_; }

 private:
  CArchiveWizard* wizard_;
  std::vector<std::string> files_;
  QLineEdit* name_;
  QPushButton* browse_;
  QTreeWidget* documents_;
  vaulder_gui::VaulderImageList images_{0};
};

// The secret phrase, typed twice.
class CArchivePagePassword final : public vaulder_gui::CbmpPropertyPageFixedSize {
 public:
  explicit CArchivePagePassword(CArchiveWizard* wizard);

  void OnSetActive();
  void OnReadMe();
  // An empty phrase is asked about; a confirmation that differs is refused (balloon, both
  // edits emptied).
  bool validatePage() override;
  const ObfuscatedString& Phrase() const { return phrase_; }

  vaulder_gui::CSecureEditEx* PhraseEdit() const { return phrase_edit_; }
  vaulder_gui::CSecureEditEx* ConfirmEdit() const { return confirm_edit_; }
  QCheckBox* Unmask() const { return unmask_; }
  vaulder_gui::CcapsButton* CapsLock() const { return caps_; }
  QPushButton* ReadMeButton() const { return read_me_; }

 private:
  CArchiveWizard* wizard_;
  vaulder_gui::CSecureEditEx* phrase_edit_;
  vaulder_gui::CSecureEditEx* confirm_edit_;
  QCheckBox* unmask_;
  vaulder_gui::CcapsButton* caps_;
  QPushButton* read_me_;
  ObfuscatedString phrase_;
};

// The wait while the save thread builds the archive; then Close.
class CArchivePageWait final : public vaulder_gui::CbmpPropertyPageFixedSize {
 public:
  static constexpr int kTimerMs = 250;

  explicit CArchivePageWait(CArchiveWizard* wizard);
  // Waits for a save thread still running (its cancel flag set); when the wizard was killed
  // during the save, the archive it finished is securely deleted.
  ~CArchivePageWait() override;

  // Starts the save; when it cannot start, the wizard goes back to the phrase.
  void OnSetActive();
  // Makes the save parameters and starts the save thread; false (and said) when it cannot.
  bool SaveArchive();
  // The save thread's end, on the GUI thread: the writer's errors, then the outcome.
  void OnSendComplete(bool success);
  // Kill during the save: sets the cancel flag and waits for the thread.
  void CancelAndWait();
  void OnTimer();

  bool Saving() const { return saving_; }
  bool isComplete() const override { return done_; }
  QLabel* Status() const { return status_; }
  QProgressBar* Progress() const { return progress_; }

 private:
  // Owned by the page from the start of the save until the page goes; the save thread reads
  // all of it, the GUI thread only sets `cancel` until the thread has ended.
  struct SaveParameters {
    SelfExtractingArchiveJob job;
    ObfuscatedString phrase;
    std::atomic<bool> cancel{false};
    std::vector<std::string> errors;  // written by the thread, read after it ended
    bool success = false;
  };
  void JoinThread();

  CArchiveWizard* wizard_;
  ArchiveDocumentInterface* documents_;  // outlives the wizard, whose members go before this
  QLabel* status_;
  QProgressBar* progress_;
  QTimer timer_;
  std::unique_ptr<SaveParameters> save_;
  std::thread thread_;
  bool saving_ = false;
  bool done_ = false;
};

// The wizard sheet, a registered popup: the end of a session closes it (-2), waiting for a
// save under way, which it cancels. GUI thread only.
class CArchiveWizard final : public vaulder_gui::CbmpPropertySheetFixedSize,
                             public vaulder_gui::RegisteredPropertySheet {
 public:
  static constexpr const char* kCaption = "Vaulder - Save Archive";

  explicit CArchiveWizard(ArchiveParameters parameters);
  ~CArchiveWizard() override;

  void Kill() override;
  // Cancel, Escape and closing the window do nothing while the archive is being saved.
  void reject() override;

  const ArchiveParameters& Parameters() const { return parameters_; }
  const std::string& UserName() const { return user_name_; }
  CArchivePageFileList* FileListPage() const { return file_list_; }
  CArchivePagePassword* PasswordPage() const { return password_; }
  CArchivePageWait* WaitPage() const { return wait_; }
  // The wizard's buttons for the page shown: Next (and Cancel), Back and Next (and Cancel),
  // all disabled while saving, then Close alone.
  enum class Buttons { kNextOnly, kBackAndNext, kNone, kCloseOnly };
  void SetButtons(Buttons buttons);

 protected:
  void OnInitDialog() override;

 private:
  void OnPageShown(int id);

  ArchiveParameters parameters_;
  std::string user_name_;
  CArchivePageFileList* file_list_;
  CArchivePagePassword* password_;
  CArchivePageWait* wait_;
};

// Runs the wizard modally over `parameters.parent`: its result, kPopupKilled (-2) when the end
// of the session closed it (the caller then abandons silently).
int RunArchiveWizard(const ArchiveParameters& parameters);

}  // namespace vaulder_app

#endif  // APP_BACKUP_ARCHIVE_WIZARD_H
