// The Options sheet's Extensions, Local and Other pages.
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "app/policy/options_tab_dlg.h"
#include "app/policy/policy_controls.h"
#include "app/policy/policy_seams.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/utilities/file_dialogs.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/shell_utilities.h"
#include "platform/profile_settings.h"
#include "platform/sound.h"

namespace vaulder_app {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

void Balloon(QWidget* control, const char* title, const char* text, QWidget* parent) {
  vaulder_gui::ShowBalloonTip(control, QString::fromUtf8(title), QString::fromUtf8(text), parent,
                              QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
}

// The sound rows: label, combo, path edit, Test, Browse, built-in WAV.
struct SoundRow {
  const char* label;
  int combo, edit, test, browse, wav;
};
// The index is the sound's number throughout the page: 0 documents, 1 messages, 2 chats. It must
// match the order of LocalPageValues::sounds and of the array in OnInitDialog, because the loops
// pair them by index.
constexpr SoundRow kSoundRows[3] = {
    {"New Document:", kOptionsDocumentSound, kOptionsDocumentSoundPath, kOptionsDocumentSoundTest,
     kOptionsDocumentSoundBrowse, kOptionsWavNewDocument},
    {"New Message:", kOptionsMessageSound, kOptionsMessageSoundPath, kOptionsMessageSoundTest,
     kOptionsMessageSoundBrowse, kOptionsWavNewMessage},
    {"New Chat:", kOptionsChatSound, kOptionsChatSoundPath, kOptionsChatSoundTest,
     kOptionsChatSoundBrowse, kOptionsWavNewChat}};

// The streaming settings: label, edit id, range, unit, member of StreamingValues.
struct StreamingRow {
  const char* label;
  int id;
  int low, high;
  const char* unit;
  // Lets one row serve both directions: OnInitDialog reads the member into the spin box and Values
  // writes it back through the same pointer.
  int32_t StreamingValues::*member;
};
// The ranges go to QSpinBox, which clamps: a stored upload chunk of 8 would show as 16, and Values
// would then return 16. An empty unit means no suffix. The constructor's loop counts to 9, so a
// new row needs that number changed too.
constexpr StreamingRow kStreamingRows[9] = {
    {"Upload Chunk Size", kOptionsUploadChunkSize, 16, 1024, "KB",
     &StreamingValues::upload_chunk_kb},
    {"Download Chunk Size", kOptionsDownloadChunkSize, 16, 1024, "KB",
     &StreamingValues::download_chunk_kb},
    {"Upload Memory Limit", kOptionsUploadMemoryLimit, 1, 64, "MB",
     &StreamingValues::upload_memory_mb},
    {"Recon. Chunk Size", kOptionsReconChunkSize, 16, 1024, "KB", &StreamingValues::recon_chunk_kb},
    {"Recon. Memory Limit", kOptionsReconMemoryLimit, 1, 1024, "MB",
     &StreamingValues::recon_memory_mb},
    {"Delta Candidate", kOptionsDeltaCandidate, 1, 100, "%",
     &StreamingValues::delta_candidate_percent},
    {"Delta Key Size", kOptionsDeltaKeySize, 4, 10, "", &StreamingValues::delta_key_size},
    {"Delta Window Size", kOptionsDeltaWindowSize, 32, 1024, "KB",
     &StreamingValues::delta_window_kb},
    {"Delta Windows", kOptionsDeltaWindows, 1, 10, "", &StreamingValues::delta_windows}};

}  // namespace

// ---- Extensions ----

COptionsPageTrustList::COptionsPageTrustList(PageSheet& sheet, COptions& options,
                                             const COfficeOptions& policy, PolicyServices& services)
    : COptionsPropertyPage(sheet, options), policy_(policy), services_(services) {
  // Only builds the controls; OnInitDialog fills them from the options. Keep comes before Get for
  // an id, since the connections below look the buttons up by id.
  auto* layout = new QVBoxLayout(this);
  auto* only =
      Keep(kOptionsTrustedOnly, new QCheckBox(QStringLiteral("&Open safe extensions only")));
  layout->addWidget(only);
  auto* add_row = new QHBoxLayout;
  add_row->addWidget(
      Keep(kOptionsAddExtensionLabel, new QLabel(QStringLiteral("Add safe extension:"))));
  auto* edit = Keep(kOptionsAddExtensionEdit, new QLineEdit);
  add_row->addWidget(edit, 1);
  add_row->addWidget(Keep(kOptionsAddExtension, new QPushButton(QStringLiteral("&Add"))));
  layout->addLayout(add_row);
  auto* list = Keep(kOptionsExtensionList, new QTreeWidget);
  list->setHeaderLabels({QStringLiteral("Extension"), QStringLiteral("File Type")});
  list->setRootIsDecorated(false);
  list->setColumnWidth(0, 180);
  // The tree keeps rows sorted as they are added, and Values reads them in that shown order, not
  // in the order of adding.
  list->setSortingEnabled(true);
  list->sortByColumn(0, Qt::AscendingOrder);
  layout->addWidget(list, 1);
  auto* remove_row = new QHBoxLayout;
  remove_row->addStretch();
  remove_row->addWidget(Keep(kOptionsRemoveExtension, new QPushButton(QStringLiteral("&Remove"))));
  layout->addLayout(remove_row);
  connect(only, &QCheckBox::clicked, this, [this] { OnTrustedOnlyClicked(); });
  connect(Get<QPushButton>(kOptionsAddExtension), &QPushButton::clicked, this, [this] { OnAdd(); });
  // Lets eventFilter see the edit's key presses before the edit does.
  edit->installEventFilter(this);
  connect(Get<QPushButton>(kOptionsRemoveExtension), &QPushButton::clicked, this,
          [this] { OnRemove(); });
}

bool COptionsPageTrustList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Control(kOptionsAddExtensionEdit) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Qt::Key_Return is the main key, Qt::Key_Enter the keypad's. Returning true ends the key
    // press here, so Enter adds the extension and does not travel on to the edit or its parents.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OnAdd();
      return true;
    }
  }
  return COptionsPropertyPage::eventFilter(watched, event);
}

void COptionsPageTrustList::AddRow(const std::string& extension) {
  QString type;
  // Without a known description the type is built from the extension, so "xyz" shows as "XYZ
  // File".
  if (!vaulder_gui::GetFileTypeDescription(Q(extension), type) || type.isEmpty()) {
    type = Q(extension).toUpper() + QStringLiteral(" File");
  }
  new QTreeWidgetItem(Get<QTreeWidget>(kOptionsExtensionList), QStringList{Q(extension), type});
}

void COptionsPageTrustList::OnInitDialog() {
  Get<QCheckBox>(kOptionsTrustedOnly)->setChecked(options_.OpenTrustedExtensionsOnly);
  for (const std::string& extension : options_.TrustedExtensions) AddRow(extension);
  EnableControls();
}

void COptionsPageTrustList::EnableControls() {
  const bool on = Get<QCheckBox>(kOptionsTrustedOnly)->isChecked();
  // The check box is left out of the list: disabled with the rest, it could not be switched on
  // again.
  for (int id : {kOptionsAddExtensionEdit, kOptionsAddExtension, kOptionsExtensionList,
                 kOptionsRemoveExtension, kOptionsAddExtensionLabel})
    Control(id)->setEnabled(on);
}

void COptionsPageTrustList::OnTrustedOnlyClicked() {
  auto* only = Get<QCheckBox>(kOptionsTrustedOnly);
  // The warning comes only when the box goes from on to off while the stored option is still on. A
  // result other than kPopupKilled lets the change stand.
  if (!only->isChecked() && options_.OpenTrustedExtensionsOnly &&
      services_.ShowWarningText(6, policy_, this) == vaulder_gui::kPopupKilled) {
    // The session is ending: nothing changes.
    only->setChecked(true);
    // EnableControls is not needed, as the list was enabled before the click and the box is
    // checked again. setChecked emits no clicked signal, so this handler does not run again.
    return;
  }
  EnableControls();
}

void COptionsPageTrustList::OnAdd() {
  auto* edit = Get<QLineEdit>(kOptionsAddExtensionEdit);
  const std::string extension = ExtensionToAdd(S(edit->text()));
  edit->clear();
  auto* list = Get<QTreeWidget>(kOptionsExtensionList);
  // An empty result, as from "name.", or an extension already in column 0 adds no row and leaves
  // the page unmarked. With "pdf" listed, typing "a.PDF" only empties the field.
  if (extension.empty() || !list->findItems(Q(extension), Qt::MatchExactly, 0).isEmpty()) return;
  AddRow(extension);
  MarkPageChanged();
}

void COptionsPageTrustList::OnRemove() {
  auto* list = Get<QTreeWidget>(kOptionsExtensionList);
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) return;
  // Deleting an item takes it out of its tree as well. The tree selects one row at a time by
  // default, so first() is the whole selection.
  delete selected.first();
  MarkPageChanged();
}

ExtensionsPageValues COptionsPageTrustList::Values() const {
  ExtensionsPageValues values;
  values.trusted_only = Get<QCheckBox>(kOptionsTrustedOnly)->isChecked();
  const auto* list = Get<QTreeWidget>(kOptionsExtensionList);
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    values.extensions.push_back(S(list->topLevelItem(i)->text(0)));
  }
  return values;
}

// ---- Local ----

COptionsPageLocal::COptionsPageLocal(PageSheet& sheet, COptions& options, PolicyServices& services)
    : COptionsPropertyPage(sheet, options), services_(services) {
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(QStringLiteral(
      "The settings on this page are kept on this computer for your user account only; they do "
      "not follow you to other computers."));
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* mail = new QGroupBox(QStringLiteral("Mail"));
  auto* mail_layout = new QGridLayout(mail);
  mail_layout->addWidget(
      Keep(kOptionsDesktopMail, new QRadioButton(QStringLiteral("Desktop mail program"))), 0, 0);
  mail_layout->addWidget(Keep(kOptionsSmtpMail, new QRadioButton(QStringLiteral("SMTP"))), 0, 1);
  mail_layout->addWidget(new QLabel(QStringLiteral("Outgoing mail server:")), 1, 0);
  mail_layout->addWidget(Keep(kOptionsSmtpServer, new QLineEdit), 1, 1, 1, 2);
  layout->addWidget(mail);
  auto* sounds = new QGroupBox(QStringLiteral("Sounds"));
  auto* grid = new QGridLayout(sounds);
  for (int i = 0; i < 3; ++i) {
    // Each sound takes two grid rows, 2 * i for the choice and 2 * i + 1 for the file: messages
    // (1) use rows 2 and 3.
    const SoundRow& row = kSoundRows[i];
    auto* combo = Keep(row.combo, new QComboBox);
    // The page reads and sets currentIndex as the selection number 0, 1 or 2, so the three items
    // must stand in exactly this order.
    combo->addItem(QStringLiteral("no sound"), 0);
    combo->addItem(QStringLiteral("play default sound"), 1);
    combo->addItem(QStringLiteral("play custom sound"), 2);
    grid->addWidget(new QLabel(QString::fromUtf8(row.label)), 2 * i, 0);
    grid->addWidget(combo, 2 * i, 1);
    grid->addWidget(KeepUnwatched(row.test, new QPushButton(QStringLiteral("Test"))), 2 * i, 2);
    grid->addWidget(new QLabel(QStringLiteral("Sound file (WAV):")), 2 * i + 1, 0);
    grid->addWidget(Keep(row.edit, new QLineEdit), 2 * i + 1, 1);
    grid->addWidget(KeepUnwatched(row.browse, new QPushButton(QStringLiteral("Browse..."))),
                    2 * i + 1, 2);
    // activated comes only from the user, not from setCurrentIndex, which is why OnInitDialog
    // calls EnableSound itself. i is captured by value because the loop variable is gone when the
    // signal comes.
    connect(combo, &QComboBox::activated, this, [this, i] { EnableSound(i); });
    connect(Get<QPushButton>(row.test), &QPushButton::clicked, this, [this, i] { OnTest(i); });
    connect(Get<QPushButton>(row.browse), &QPushButton::clicked, this, [this, i] { OnBrowse(i); });
  }
  layout->addWidget(sounds);
  auto* compare = new QGroupBox(QStringLiteral("Compare Command (e.g., meld %1 %2)"));
  auto* compare_layout = new QVBoxLayout(compare);
  compare_layout->addWidget(Keep(kOptionsCompareCommand, new QLineEdit));
  layout->addWidget(compare);
  layout->addStretch();
  // clicked comes from the button that was pressed, so both need the connection to switch the
  // server field on and off.
  for (int id : {kOptionsDesktopMail, kOptionsSmtpMail}) {
    connect(Get<QRadioButton>(id), &QRadioButton::clicked, this, [this] {
      Control(kOptionsSmtpServer)->setEnabled(Get<QRadioButton>(kOptionsSmtpMail)->isChecked());
    });
  }
}

void COptionsPageLocal::OnInitDialog() {
  // Any transport other than 0 shows as SMTP; HarvestLocalPage stores 1 for it.
  Get<QRadioButton>(options_.EmailTransport == 0 ? kOptionsDesktopMail : kOptionsSmtpMail)
      ->setChecked(true);
  Get<QLineEdit>(kOptionsSmtpServer)->setText(Q(options_.SmtpServer));
  Control(kOptionsSmtpServer)->setEnabled(options_.EmailTransport != 0);
  const SoundValues sounds[3] = {SoundOf(options_.DocumentUseSound, options_.DocumentSoundPath),
                                 SoundOf(options_.MessageUseSound, options_.MessageSoundPath),
                                 SoundOf(options_.ChatUseSound, options_.ChatSoundPath)};
  for (int i = 0; i < 3; ++i) {
    Get<QComboBox>(kSoundRows[i].combo)->setCurrentIndex(sounds[i].selection);
    // For no sound the stored path is not shown, so the edit stays empty; HarvestSound leaves the
    // stored path alone in that case.
    if (sounds[i].selection == 2) Get<QLineEdit>(kSoundRows[i].edit)->setText(Q(sounds[i].path));
    EnableSound(i);
  }
  Get<QLineEdit>(kOptionsCompareCommand)->setText(Q(options_.CompareCommand));
}

void COptionsPageLocal::EnableSound(int sound) {
  const SoundRow& row = kSoundRows[sound];
  const int selection = Get<QComboBox>(row.combo)->currentIndex();
  Control(row.test)->setEnabled(selection != 0);
  Control(row.edit)->setEnabled(selection == 2);
  Control(row.browse)->setEnabled(selection == 2);
}

// Plays what the row shows now, not what is stored, so a sound can be tried before it is saved.
// Selection 1 reads the built-in WAV from the Qt resources into memory; selection 2 hands over the
// path.
void COptionsPageLocal::OnTest(int sound) {
  const SoundRow& row = kSoundRows[sound];
  const int selection = Get<QComboBox>(row.combo)->currentIndex();
  bool played = false;
  if (selection == 1) {
    QFile wav(QStringLiteral(":/vaulder/wav/%1.wav").arg(row.wav));
    if (wav.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = wav.readAll();
      played = services_.Sound().PlayData(std::string_view(bytes.constData(), bytes.size()));
    }
  } else if (selection == 2) {
    const QString path = Get<QLineEdit>(row.edit)->text();
    // An empty path gets a balloon at the edit and returns, so the general failure message below
    // does not appear for it.
    if (path.isEmpty()) {
      Balloon(Control(row.edit), "Invalid Filename",
              "You must specify a filename for the sound in order to play it", this);
      return;
    }
    played = services_.Sound().PlayFile(S(path));
  } else {
    return;
  }
  // Reached for selections 1 and 2 only. A built-in WAV that cannot be opened leaves played false
  // and ends here too.
  if (!played) {
    vaulder_gui::MessageBoxes().Show(
        this, QStringLiteral("Vaulder"),
        QStringLiteral("Unable to play sound.\n\n") + Q(services_.Sound().LastFailure()),
        QMessageBox::Warning, QMessageBox::Ok);
  }
}

void COptionsPageLocal::OnBrowse(int sound) {
  vaulder_gui::FileDialogRequest request;
  request.owner = this;
  request.title = QStringLiteral("Please select a WAV sound file");
  request.filters = vaulder_gui::BuildFileDialogFilters({QStringLiteral("wav")});
  request.default_suffix = QStringLiteral("wav");
  request.initial_file = Get<QLineEdit>(kSoundRows[sound].edit)->text();
  const std::optional<QStringList> chosen = vaulder_gui::FileDialogs().RunFileDialog(request);
  // No value or an empty list means no choice was made, and the path in the edit stays.
  if (chosen && !chosen->isEmpty())
    Get<QLineEdit>(kSoundRows[sound].edit)->setText(chosen->first());
}

LocalPageValues COptionsPageLocal::Values() const {
  LocalPageValues values;
  values.smtp = !Get<QRadioButton>(kOptionsDesktopMail)->isChecked();
  // The server field may hold text while desktop mail is chosen; it is passed on anyway, and
  // ValidateLocalPage looks at it only when smtp is true.
  values.smtp_server = S(Get<QLineEdit>(kOptionsSmtpServer)->text());
  for (int i = 0; i < 3; ++i) {
    // The path goes along whatever the selection; HarvestSound uses it only for a custom sound.
    values.sounds[i] = {Get<QComboBox>(kSoundRows[i].combo)->currentIndex(),
                        S(Get<QLineEdit>(kSoundRows[i].edit)->text())};
  }
  values.compare_command = S(Get<QLineEdit>(kOptionsCompareCommand)->text());
  return values;
}

// ---- Other ----

COptionsPageOther::COptionsPageOther(PageSheet& sheet, COptions& options)
    : COptionsPropertyPage(sheet, options) {
  auto* layout = new QVBoxLayout(this);
  auto* download = new QHBoxLayout;
  download->addWidget(
      Keep(kOptionsAutoDownload, new QCheckBox(QStringLiteral("Download items smaller than"))));
  auto* limit = Keep(kOptionsAutoDownloadLimit, new QSpinBox);
  // In KB, while the record holds bytes: OnInitDialog divides by 1024 and HarvestOtherPage
  // multiplies by it, so 262144 shows as 256.
  limit->setRange(1, 1024);
  limit->setSuffix(QStringLiteral(" KB"));
  download->addWidget(limit);
  download->addStretch();
  layout->addLayout(download);
  auto* filters = Keep(kOptionsFilterList, new QTreeWidget);
  filters->setHeaderLabels({QStringLiteral("Filter Name")});
  filters->setRootIsDecorated(false);
  layout->addWidget(filters, 1);
  layout->addWidget(
      Keep(kOptionsShowFilterCounts, new QCheckBox(QStringLiteral("Show filter counts"))));
  auto* balloons =
      new QGroupBox(QStringLiteral("System tray notification balloons for online users"));
  (new QVBoxLayout(balloons))->addWidget(BalloonCombo(kOptionsOnlineUserBalloons));
  layout->addWidget(balloons);
  auto* streaming = new QGroupBox(QStringLiteral("Streaming Settings"));
  Keep(kOptionsStreamingGroup, streaming);
  auto* grid = new QGridLayout(streaming);
  for (int i = 0; i < 9; ++i) {
    const StreamingRow& row = kStreamingRows[i];
    auto* spin = Keep(row.id, new QSpinBox);
    spin->setRange(row.low, row.high);
    if (*row.unit) spin->setSuffix(QStringLiteral(" ") + QString::fromUtf8(row.unit));
    // Five rows to a column, each entry taking a label cell and a spin cell. Entry 6 (Delta Key
    // Size) lands in grid row 1, columns 2 and 3.
    grid->addWidget(new QLabel(QString::fromUtf8(row.label)), i % 5, 2 * (i / 5));
    grid->addWidget(spin, i % 5, 2 * (i / 5) + 1);
    // valueChanged also fires when OnInitDialog calls setValue, so OnStreamingChanged has to tell
    // loading from a user's change.
    connect(spin, &QSpinBox::valueChanged, this, [this, spin] { OnStreamingChanged(spin); });
  }
  layout->addWidget(streaming);
  connect(Get<QCheckBox>(kOptionsAutoDownload), &QCheckBox::clicked, this, [this] {
    Control(kOptionsAutoDownloadLimit)
        ->setEnabled(Get<QCheckBox>(kOptionsAutoDownload)->isChecked());
  });
  connect(filters, &QTreeWidget::itemChanged, this, [this] {
    // itemChanged fires for any change to an item's data, so the handler compares the sets.
    // Clicking a box off and on again brings the stored set back, and the second click does not
    // mark the page.
    if (HiddenFiltersDiffer(UncheckedFilters(), options_.HiddenFilters)) MarkPageChanged();
  });
}

void COptionsPageOther::OnInitDialog() {
  Get<QCheckBox>(kOptionsAutoDownload)->setChecked(options_.AutoDownloadEnabled);
  Get<QSpinBox>(kOptionsAutoDownloadLimit)->setValue(options_.AutoDownloadLimit / 1024);
  Control(kOptionsAutoDownloadLimit)->setEnabled(options_.AutoDownloadEnabled);
  auto* filters = Get<QTreeWidget>(kOptionsFilterList);
  for (const FilterRow& filter : kOptionFilters) {
    auto* row = new QTreeWidgetItem(filters, QStringList{QString::fromUtf8(filter.name)});
    // The id travels with the row, so UncheckedFilters needs no lookup by name or position.
    row->setData(0, Qt::UserRole, filter.id);
    row->setCheckState(0, options_.IsFilterHidden(filter.id) ? Qt::Unchecked : Qt::Checked);
  }
  Get<QCheckBox>(kOptionsShowFilterCounts)->setChecked(options_.ShowFilterCounts);
  const int balloon =
      Get<QComboBox>(kOptionsOnlineUserBalloons)->findData(options_.OnlineUserBalloons);
  // findData gives -1 for a stored value the combo does not offer; the first entry is then shown.
  Get<QComboBox>(kOptionsOnlineUserBalloons)->setCurrentIndex(balloon < 0 ? 0 : balloon);
  const StreamingValues streaming = StreamingValuesOf(options_);
  for (const StreamingRow& row : kStreamingRows) {
    Get<QSpinBox>(row.id)->setValue(streaming.*row.member);
  }
  // A setting that is missing, or is anything but exactly "true", hides the group. Hidden spin
  // boxes keep the values loaded above, and Values reads them all the same.
  streaming_shown_ = vaulder_gui::ApplicationProfile()
                         .GetProfileString("Main Window Settings", "Show Streaming Settings")
                         .value_or("false") == "true";
  Control(kOptionsStreamingGroup)->setVisible(streaming_shown_);
  Control(kOptionsStreamingGroup)->setEnabled(streaming_shown_);
}

void COptionsPageOther::OnStreamingChanged(QWidget* edit) {
  // The balloon appears for one change only, as the flag is cleared before it is shown. A change
  // while IsInitialising holds returns before that and does not use the balloon up.
  if (!reconnect_armed_ || IsInitialising()) return;
  reconnect_armed_ = false;
  ++reconnect_balloons_;
  Balloon(edit, "Reconnect to Vaulder",
          "You will have to reconnect to Vaulder for this change to take effect.", this);
}

std::vector<uint32_t> COptionsPageOther::UncheckedFilters() const {
  std::vector<uint32_t> unchecked;
  const auto* filters = Get<QTreeWidget>(kOptionsFilterList);
  for (int i = 0; i < filters->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = filters->topLevelItem(i);
    if (row->checkState(0) == Qt::Unchecked)
      unchecked.push_back(row->data(0, Qt::UserRole).toUInt());
  }
  return unchecked;
}

OtherPageValues COptionsPageOther::Values() const {
  OtherPageValues values;
  values.auto_download = Get<QCheckBox>(kOptionsAutoDownload)->isChecked();
  values.auto_download_kb = Get<QSpinBox>(kOptionsAutoDownloadLimit)->value();
  values.hidden_filters = UncheckedFilters();
  values.show_filter_counts = Get<QCheckBox>(kOptionsShowFilterCounts)->isChecked();
  // Reads the item's data, the same value OnInitDialog looks up with findData, not the position in
  // the list.
  values.online_balloons = Get<QComboBox>(kOptionsOnlineUserBalloons)->currentData().toInt();
  for (const StreamingRow& row : kStreamingRows) {
    values.streaming.*row.member = Get<QSpinBox>(row.id)->value();
  }
  return values;
}

}  // namespace vaulder_app
