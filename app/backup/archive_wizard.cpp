/*
 * Leads the user through three pages, the file name, the secret phrase and the save itself, and
 * writes the archive on a thread of its own. Each change of page calls the new page's OnSetActive,
 * which sets the buttons and on the last page starts the save; the first two pages check their
 * input in validatePage. SaveArchive gathers name, phrase, files and pictures into one
 * SaveParameters object, which the writing thread uses until it is joined. The outcome comes back
 * to the GUI thread as a queued call of OnSendComplete. Kill and the wait page's destructor both
 * raise the cancel flag and wait for the thread.
 */
#include "app/backup/archive_wizard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMetaObject>
#include <QStyle>
#include <QVBoxLayout>
#include <system_error>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/utilities/file_dialogs.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/warnings/warning_dialog.h"

namespace vaulder_app {
namespace {

using vaulder_gui::kPopupKilled;
using vaulder_gui::MessageBoxes;

const QString kArchiveEnding = QStringLiteral(".archive");
constexpr int kPasswordReadMeKind = 14;

// The file name of a path: what follows its last '/'.
QString LastElement(const std::string& path) {
  // Without a '/' lastIndexOf gives -1, so mid(0) returns the whole text; a path that ends in '/'
  // gives an empty name.
  const QString text = QString::fromStdString(path);
  return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

// Tells why a page refused Next and puts the focus on the control to be corrected.
void Balloon(QWidget* control, const char* title, const char* text, QWidget* parent) {
  vaulder_gui::ShowBalloonTip(control, QString::fromLatin1(title), QString::fromLatin1(text),
                              parent, control->style()->standardIcon(QStyle::SP_MessageBoxWarning));
  control->setFocus();
}

// The busy cursor for the length of a scope.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack and each destructor takes one off, so a copy would take
  // off one too many.
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

// ---- File list page ----------------------------------------------------------------------

CArchivePageFileList::CArchivePageFileList(const std::vector<std::string>& files,
                                           CArchiveWizard* wizard)
    : wizard_(wizard), files_(files) {
  bitmap_number = vaulder_gui::kBitmapArchiveFileList;
  auto* intro = new QLabel(
      QStringLiteral("This wizard will create a Vaulder Archive file containing your "
                     "document(s).  The encrypted and digitally signed Archive will be saved to "
                     "your local hard disk."),
      this);
  intro->setWordWrap(true);
  name_ = new QLineEdit(this);
  // Read-only, so the name changes only through the file dialog and through the ending that
  // validatePage adds.
  name_->setReadOnly(true);
  auto* name_label = new QLabel(QStringLiteral("Archive file name:"), this);
  name_label->setBuddy(name_);
  browse_ = new QPushButton(QStringLiteral("&Browse..."), this);
  documents_ = new QTreeWidget(this);
  documents_->setRootIsDecorated(false);
  documents_->setHeaderLabels({QStringLiteral("Document Name")});
  documents_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  documents_->header()->setStretchLastSection(true);
  documents_->setSelectionMode(QAbstractItemView::NoSelection);
  documents_->setIconSize(images_.ImageSize());
  auto* list_label =
      new QLabel(QStringLiteral("These documents will be included in the Archive:"), this);
  list_label->setBuddy(documents_);
  for (const std::string& file : files_) {
    const QString name = LastElement(file);
    auto* row = new QTreeWidgetItem(documents_, {name});
    row->setIcon(0, images_.GetIcon(images_.GetFileIconIndex(name, true, false)));
  }

  auto* name_row = new QHBoxLayout;
  name_row->addWidget(name_, 1);
  name_row->addWidget(browse_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addSpacing(8);
  layout->addWidget(name_label);
  layout->addLayout(name_row);
  layout->addSpacing(8);
  layout->addWidget(list_label);
  layout->addWidget(documents_, 1);
  connect(browse_, &QPushButton::clicked, this, &CArchivePageFileList::OnBrowse);
}

// Cuts at the first dot, not the last: "Board minutes.final.doc" gives "Board minutes.archive".
// Without a dot indexOf is -1 and left(-1) keeps the whole name. With no file at all the proposal
// is the bare ending.
QString CArchivePageFileList::ProposedName(const std::string& first_file) {
  const QString name = LastElement(first_file);
  return name.left(name.indexOf(QLatin1Char('.'))) + kArchiveEnding;
}

// Can be applied again without harm, as happens when the user goes Back and then Next: "a.archive"
// stays as it is. A text that is nothing but the ending does not count as having one, and the
// comparison respects case, so "a.ARCHIVE" gets the ending added.
QString CArchivePageFileList::ArchiveName(const QString& chosen) {
  if (chosen.size() > kArchiveEnding.size() && chosen.endsWith(kArchiveEnding)) return chosen;
  return chosen + kArchiveEnding;
}

void CArchivePageFileList::OnSetActive() {
  wizard_->SetButtons(CArchiveWizard::Buttons::kNextOnly);
  if (name_->text().isEmpty()) {
    // Queued, so that the change of page finishes before the dialog opens. After Back the name is
    // already filled and the user is not asked again.
    QMetaObject::invokeMethod(this, &CArchivePageFileList::OnBrowse, Qt::QueuedConnection);
  }
}

void CArchivePageFileList::OnBrowse() {
  // Posted at the first showing: a wizard killed before it was shown asks nothing.
  if (wizard_->GetKilled()) return;
  vaulder_gui::FileDialogRequest request;
  request.owner = this;
  request.title = QStringLiteral("New Archive File Name");
  request.filters = {QStringLiteral("Vaulder Archives (*.archive)"),
                     QStringLiteral("All Files (*)")};
  // A later Browse starts from the name already chosen; only the first one uses the proposal.
  request.initial_file = name_->text().isEmpty()
                             ? ProposedName(files_.empty() ? std::string() : files_.front())
                             : name_->text();
  request.save = true;
  const std::optional<QStringList> chosen = vaulder_gui::FileDialogs().RunFileDialog(request);
  // A cancelled dialog leaves the name as it was. At the first showing that is empty, and
  // validatePage then holds the page until the user browses again.
  if (chosen && !chosen->isEmpty()) name_->setText(chosen->front());
}

bool CArchivePageFileList::validatePage() {
  if (name_->text().isEmpty()) {
    Balloon(name_, "Invalid Archive Name", "The archive name cannot be empty", this);
    return false;
  }
  // The completed name goes back into the field, so what the user sees is the name with its
  // ending.
  name_->setText(ArchiveName(name_->text()));
  return true;
}

// ---- Password page -----------------------------------------------------------------------

CArchivePagePassword::CArchivePagePassword(CArchiveWizard* wizard) : wizard_(wizard) {
  bitmap_number = vaulder_gui::kBitmapArchivePassword;
  phrase_edit_ = new vaulder_gui::CSecureEditEx(this);
  confirm_edit_ = new vaulder_gui::CSecureEditEx(this);
  auto* phrase_label = new QLabel(
      QStringLiteral("Enter a secret phrase for the Archive (do not use your password):"), this);
  phrase_label->setWordWrap(true);
  phrase_label->setBuddy(phrase_edit_);
  auto* confirm_label = new QLabel(QStringLiteral("Confirm Secret Phrase:"), this);
  confirm_label->setBuddy(confirm_edit_);
  unmask_ = new QCheckBox(QStringLiteral("&Unmask"), this);
  caps_ = new vaulder_gui::CcapsButton(QStringLiteral("Caps Lock"), this);
  read_me_ = new QPushButton(QStringLiteral("&Read Me"), this);

  auto* boxes = new QHBoxLayout;
  boxes->addWidget(unmask_);
  boxes->addWidget(caps_);
  boxes->addStretch(1);
  boxes->addWidget(read_me_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(phrase_label);
  layout->addWidget(phrase_edit_);
  layout->addSpacing(8);
  layout->addWidget(confirm_label);
  layout->addWidget(confirm_edit_);
  layout->addSpacing(8);
  layout->addLayout(boxes);
  layout->addStretch(1);
  // One box switches both fields, so phrase and confirmation are masked or readable together.
  connect(unmask_, &QCheckBox::toggled, this, [this](bool checked) {
    phrase_edit_->SetUnmasked(checked);
    confirm_edit_->SetUnmasked(checked);
  });
  connect(read_me_, &QPushButton::clicked, this, &CArchivePagePassword::OnReadMe);
}

void CArchivePagePassword::OnSetActive() {
  wizard_->SetButtons(CArchiveWizard::Buttons::kBackAndNext);
}

void CArchivePagePassword::OnReadMe() {
  vaulder_gui::CWarningDlgNoHide dialog(kPasswordReadMeKind,
                                        wizard_->Parameters().documents->GetOfficePolicy(), this);
  if (dialog.exec() == kPopupKilled) return;
}

// An empty phrase is allowed, but only after a Yes. The comparison comes after that question, so
// an empty phrase with something in the confirmation is still refused.
bool CArchivePagePassword::validatePage() {
  ObfuscatedString phrase;
  ObfuscatedString confirmation;
  phrase_edit_->GetSecureText(phrase);
  confirm_edit_->GetSecureText(confirmation);
  if (phrase.GetLength() == 0) {
    const QMessageBox::StandardButton answer = MessageBoxes().Show(
        this, QStringLiteral("Vaulder"),
        QStringLiteral("Without a secret phrase, this archive is insecure.\nAre you sure you "
                       "don't want to set a secret phrase?"),
        QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
      // An answer that is neither Yes nor No keeps the page as well, but leaves the focus where it
      // is.
      if (answer == QMessageBox::No) phrase_edit_->setFocus();
      return false;
    }
  }
  if (ObfuscatedString::Compare(phrase, confirmation) != 0) {
    // Both fields are emptied, because a mismatch does not tell which of them was mistyped.
    phrase_edit_->ClearText();
    confirm_edit_->ClearText();
    Balloon(phrase_edit_, "Invalid Secret Phrase",
            "The secret phrase did not match the confirmation", this);
    return false;
  }
  // Reached only when both checks have passed, so a refused Next leaves the phrase accepted
  // earlier unchanged.
  phrase_ = phrase;
  return true;
}

// ---- Wait page ---------------------------------------------------------------------------

CArchivePageWait::CArchivePageWait(CArchiveWizard* wizard)
    : wizard_(wizard), documents_(wizard->Parameters().documents) {
  bitmap_number = vaulder_gui::kBitmapArchiveWait;
  status_ = new QLabel(QStringLiteral("Creating Archive..."), this);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  layout->addWidget(status_);
  layout->addWidget(progress_);
  layout->addStretch(2);
  timer_.setInterval(kTimerMs);
  connect(&timer_, &QTimer::timeout, this, &CArchivePageWait::OnTimer);
}

CArchivePageWait::~CArchivePageWait() {
  if (thread_.joinable()) {
    // The flag is raised before the join so that the writer can stop early. The join itself cannot
    // be left out: destroying a std::thread that is still joinable ends the whole process.
    save_->cancel = true;
    JoinThread();
  }
  // A wizard killed during the save: the archive the thread finished all the same goes. A
  // save that failed or was cancelled made nothing at the name; whatever is there is the
  // user's earlier file, which the writer kept, and stays.
  if (save_ != nullptr && save_->cancel && save_->success) {
    documents_->SecureDeleteFile(save_->job.output_path);
  }
}

// Shows the page as busy before the save starts and takes that back if the thread could not be
// started.
void CArchivePageWait::OnSetActive() {
  wizard_->SetButtons(CArchiveWizard::Buttons::kNone);
  saving_ = true;
  timer_.start();
  if (!SaveArchive()) {
    timer_.stop();
    saving_ = false;
    // This runs inside the wizard's currentIdChanged signal. Queueing the step back lets that
    // change of page finish before the next one begins.
    QMetaObject::invokeMethod(wizard_, &QWizard::back, Qt::QueuedConnection);
  }
}

void CArchivePageWait::OnTimer() {
  // The bar shows that work goes on, not how far it is: it climbs by 5 to 100, and the next step,
  // 105, is over the maximum and starts again at 0.
  const int next = progress_->value() + 5;
  progress_->setValue(next > progress_->maximum() ? progress_->minimum() : next);
}

bool CArchivePageWait::SaveArchive() {
  const BusyCursor busy;
  const ArchiveParameters& parameters = wizard_->Parameters();
  // Holds everything the thread touches, on the heap. The job points back into the same object, at
  // the phrase and the cancel flag, so the object must not move; moving the unique_ptr leaves its
  // address alone.
  auto save = std::make_unique<SaveParameters>();
  save->phrase = wizard_->PasswordPage()->Phrase();
  SelfExtractingArchiveJob& job = save->job;
  job.output_path = wizard_->FileListPage()->ArchivePath();
  job.user_name = wizard_->UserName();
  job.files = parameters.files;
  job.phrase = &save->phrase;
  job.cancel = &save->cancel;
  job.random = EngineRandomBytes(parameters.documents->GetEnginePort());
  job.extractor = parameters.extractor;
  // The pictures are fetched here because they may have to be drawn first, which belongs on the
  // GUI thread and not in the writer.
  job.main_background = ArchiveBackgroundFile(kArchiveMainBackground);
  job.password_background = ArchiveBackgroundFile(kArchivePasswordBackground);
  // `save` is empty after the move below, so the two lambdas hold this plain pointer. It stays
  // good until save_ lets go of the object, which happens only when no thread is running.
  SaveParameters* shared = save.get();
  // The list needs no lock: OnSendComplete reads it only after joining the thread.
  job.report = [shared](const std::string& text) { shared->errors.push_back(text); };
  // Stored before the thread starts, so that a cancel finds the flag to raise from the first
  // moment.
  save_ = std::move(save);
  try {
    thread_ = std::thread([this, shared] {
      shared->success = WriteSelfExtractingArchive(shared->job);
      // The page outlives the thread (it waits for it), so the call finds it; a call still
      // queued when the page goes is dropped with it.
      QMetaObject::invokeMethod(
          this, [this, success = shared->success] { OnSendComplete(success); },
          Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    vaulder::WriteLogLine("CArchivePageWait::SaveArchive: can't start save archive thread");
    MessageBoxes().Show(this, QStringLiteral("Vaulder"),
                        QStringLiteral("Error: Save Archive failed. Unable to start sending "
                                       "thread."),
                        QMessageBox::Warning, QMessageBox::Ok);
    // No thread ran, so the object is dropped: CancelAndWait and the destructor then find nothing
    // to cancel, and the next try starts afresh. The false makes OnSetActive go back a page.
    save_.reset();
    return false;
  }
  return true;
}

void CArchivePageWait::JoinThread() {
  // After a join the thread is no longer joinable, so OnSendComplete, CancelAndWait and the
  // destructor may each call this in turn.
  if (thread_.joinable()) thread_.join();
}

// Returns only once the writing thread has ended; the GUI thread stands still until the writer
// sees the flag or finishes. If no save was started there is nothing to wait for.
void CArchivePageWait::CancelAndWait() {
  if (save_ == nullptr) return;
  save_->cancel = true;
  JoinThread();
  saving_ = false;
}

void CArchivePageWait::OnSendComplete(bool success) {
  // After a kill the wizard is closing: nothing more is shown.
  if (save_ == nullptr || save_->cancel || done_) return;
  // Queueing this call is the last thing the thread does, so the join is short. It also makes the
  // error list complete and fit to read here.
  JoinThread();
  timer_.stop();
  for (const std::string& text : save_->errors) {
    MessageBoxes().Show(this, QStringLiteral("Error"), QString::fromStdString(text),
                        QMessageBox::Warning, QMessageBox::Ok);
  }
  saving_ = false;
  // Set after a failure as well: the page is finished either way and the text tells which. It has
  // to come before completeChanged below, and it turns away a second report.
  done_ = true;
  progress_->setValue(100);
  if (success) {
    status_->setText(QStringLiteral("Finished."));
  } else {
    status_->setText(QStringLiteral("Error: could not create Archive."));
    vaulder::WriteLogLine(
        "CArchivePageWait::OnSendComplete - SaveArchive failed: Archive creation failed");
  }
  // Makes QWizard ask the page again whether it is complete, which is what enables the Finish
  // button that the next line shows as "Close".
  emit completeChanged();
  wizard_->SetButtons(CArchiveWizard::Buttons::kCloseOnly);
}

// ---- The wizard --------------------------------------------------------------------------

CArchiveWizard::CArchiveWizard(ArchiveParameters parameters)
    : CbmpPropertySheetFixedSize(QString::fromLatin1(kCaption), parameters.parent),
      RegisteredPropertySheet(this),
      parameters_(std::move(parameters)) {
  // The wizard cannot do without this interface: it gives the user name, the policy for Read Me
  // and the engine port that the random bytes come from.
  if (parameters_.documents == nullptr) VAULDER_FATAL("CArchiveWizard::CArchiveWizard");
  user_name_ =
      parameters_.user_name.empty() ? parameters_.documents->GetUserName() : parameters_.user_name;
  // The pages are made after parameters_ is filled, because the wait page's constructor reads it
  // through the wizard. The order of addPage below is the order of the steps.
  file_list_ = new CArchivePageFileList(parameters_.files, this);
  password_ = new CArchivePagePassword(this);
  wait_ = new CArchivePageWait(this);
  addPage(file_list_);
  addPage(password_);
  addPage(wait_);
  // This signal also comes when the user goes Back, so a page sets its buttons again at each
  // showing.
  connect(this, &QWizard::currentIdChanged, this, &CArchiveWizard::OnPageShown);
}

CArchiveWizard::~CArchiveWizard() = default;

void CArchiveWizard::OnInitDialog() {
  if (vaulder_gui::KilledOnInit(*this)) return;
  CreateBitmapPane();
}

void CArchiveWizard::Kill() {
  // The writer is stopped first, since it works on data that belongs to the wait page; only then
  // is the sheet itself killed.
  wait_->CancelAndWait();
  RegisteredPropertySheet::Kill();
}

void CArchiveWizard::reject() {
  // Escape and the window's close button arrive here as well as Cancel. On the wait page they are
  // ignored, so none of them can leave a write that is still running.
  if (currentPage() == wait_) return;
  CbmpPropertySheetFixedSize::reject();
}

// Each state replaces the whole button row. Cancel's enabled state outlasts a change of layout, so
// the first two cases switch it on again: that is needed when a save could not start and the
// wizard goes back from kNone.
void CArchiveWizard::SetButtons(Buttons buttons) {
  switch (buttons) {
    case Buttons::kNextOnly:
      setButtonLayout({QWizard::Stretch, QWizard::NextButton, QWizard::CancelButton});
      button(QWizard::CancelButton)->setEnabled(true);
      break;
    case Buttons::kBackAndNext:
      setButtonLayout(
          {QWizard::Stretch, QWizard::BackButton, QWizard::NextButton, QWizard::CancelButton});
      button(QWizard::CancelButton)->setEnabled(true);
      break;
    case Buttons::kNone:
      setButtonLayout({QWizard::Stretch, QWizard::CancelButton});
      button(QWizard::CancelButton)->setEnabled(false);
      break;
    case Buttons::kCloseOnly:
      setButtonText(QWizard::FinishButton, QStringLiteral("Close"));
      setButtonLayout({QWizard::Stretch, QWizard::FinishButton});
      break;
  }
}

// An id without a page gives a null pointer, which matches none of the three, so nothing is
// called.
void CArchiveWizard::OnPageShown(int id) {
  QWizardPage* shown = page(id);
  if (shown == file_list_) {
    file_list_->OnSetActive();
  } else if (shown == password_) {
    password_->OnSetActive();
  } else if (shown == wait_) {
    wait_->OnSetActive();
  }
}

// The wizard lives for this one call, and its pages and any unfinished save are cleaned up before
// the caller goes on. The result is that of exec, QDialog::Accepted after Close.
int RunArchiveWizard(const ArchiveParameters& parameters) {
  CArchiveWizard wizard(parameters);
  return wizard.exec();
}

}  // namespace vaulder_app
