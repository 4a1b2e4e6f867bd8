/*
 * Shows an archive's contents and saves single entries, with one reader_ serving from the header
 * to the extraction. Initialise() comes first and fills header_, the pictures and the rectangles;
 * OpenAndList() depends on them, and Extract() on the rows it lists. The reader answers a failure
 * with false and gives the reason through the error callback, which ends in a message box. During
 * an extraction a worker uses the reader while the GUI thread runs the progress dialog.
 */
#include "archive_extractor/extractor_window.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "archive_format/entry_file_name.h"

namespace vaulder::extractor {
namespace {

// Runs `call` on the GUI thread: now when already there, else queued behind what waits.
template <class Call>
void OnGuiThread(QObject* context, Call call) {
  // Called directly, an error of open() is shown before the next password dialog. A queued call
  // runs later, so it must hold what it needs by value; Qt drops it if `context` is destroyed
  // first.
  if (QThread::currentThread() == context->thread()) {
    call();
  } else {
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
  }
}

// Caches by extension, case aside: "A.TXT" and "b.txt" share ".txt", and names without a dot share
// one entry. The style's plain file icon stands in when the theme has neither the type's icon nor
// its generic one.
QIcon IconFor(const QString& name) {
  static QMap<QString, QIcon> cache;
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
  auto found = cache.find(extension);
  if (found != cache.end()) return *found;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  cache.insert(extension, icon);
  return icon;
}

}  // namespace

// Adding 1023 before the shift rounds up: 1025 + 1023 = 2048 gives 2 KB, while 0 stays 0 KB.
QString SizeText(uint64_t size) {
  return QStringLiteral("%1 KB").arg(static_cast<qulonglong>((size + 1023) >> 10));
}

ExtractorWindow::ExtractorWindow(const QString& archive_path, uint64_t offset,
                                 ExtractorPrompts& prompts)
    : archive_path_(archive_path), offset_(offset), prompts_(prompts) {
  setWindowTitle(QStringLiteral("Vaulder Archive"));
  description_label_ = new QLabel(QStringLiteral("Description:"), this);
  descriptions_ = new QListWidget(this);
  descriptions_->setSelectionMode(QAbstractItemView::NoSelection);
  files_label_ = new QLabel(QStringLiteral("Files:"), this);
  files_ = new QTreeWidget(this);
  files_->setColumnCount(2);
  files_->setHeaderHidden(true);
  files_->setRootIsDecorated(false);
  files_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The size column 75 wide at the right, the name taking the rest of the list's width
  // (less the scroll bar when it shows), whatever the list's size when it is laid out.
  files_->header()->setStretchLastSection(false);
  files_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  files_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  files_->header()->resizeSection(1, 75);
  extract_ = new QPushButton(QStringLiteral("E&xtract"), this);
  quit_ = new QPushButton(QStringLiteral("&Quit"), this);
  connect(extract_, &QPushButton::clicked, this, &ExtractorWindow::Extract);
  connect(quit_, &QPushButton::clicked, this, &QDialog::accept);

  archive::archive_callbacks callbacks;
  callbacks.error = [this](int kind, const std::string& text) { ReportError(kind, text); };
  // May run on the extraction thread, so the name is copied into a string here and progress_ is
  // read only on the GUI thread. A call that arrives after the dialog has gone finds progress_
  // empty.
  callbacks.progress = [this](const std::string& name, int show, double done) {
    const QString text = QString::fromUtf8(archive::entry_file_name(name).c_str());
    OnGuiThread(this, [this, text, show, done] {
      if (progress_) progress_->Progress(text, show, done);
    });
  };
  reader_ =
      std::make_unique<archive::file_archive>(archive::posix_file_system(), std::move(callbacks));
}

ExtractorWindow::~ExtractorWindow() = default;

void ExtractorWindow::ShowArchiveError(const QString& text) {
  prompts_.ShowError(nullptr, QStringLiteral("Archive Error"), text);
}

void ExtractorWindow::ReportError(int, const std::string& text) {
  const QString message = QString::fromUtf8(text.c_str());
  OnGuiThread(this,
              [this, message] { prompts_.ShowError(this, QStringLiteral("Error"), message); });
}

bool ExtractorWindow::Initialise() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool read = reader_->read_header(archive_path_.toStdString(), offset_, &header_);
  QApplication::restoreOverrideCursor();
  // Nothing is shown here, as the reader has already reported the failure through the error
  // callback.
  if (!read) return false;
  if (!header_.has_user_interface) {
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(extract_);
    buttons->addWidget(quit_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(description_label_);
    layout->addWidget(descriptions_);
    layout->addWidget(files_label_);
    layout->addWidget(files_);
    layout->addLayout(buttons);
    resize(420, 440);
    return true;
  }
  if (!ReadUserInterface(header_.user_interface)) {
    ShowArchiveError(QStringLiteral("Error getting UI data."));
    return false;
  }
  description_label_->hide();
  files_label_->hide();
  auto* picture = new QLabel(this);
  picture->setPixmap(QPixmap::fromImage(main_picture_));
  picture->setGeometry(0, 0, main_picture_.width(), main_picture_.height());
  picture->lower();
  setFixedSize(main_picture_.size());
  setWindowTitle(QFileInfo(archive_path_).fileName());
  // In the order of the rectangles: Extract, at index 2, takes values 8 to 11. Values 16 to 27
  // belong to the password dialog.
  QWidget* controls[] = {descriptions_, files_, extract_, quit_};
  for (int i = 0; i < 4; ++i) {
    const int32_t* r = rectangles_ + 4 * i;
    controls[i]->setGeometry(r[0], r[1], r[2], r[3]);
  }
  return true;
}

// Keeps copies of what is needed later: the rectangles, and both pictures decoded into images with
// pixels of their own, so `file` can serve twice. Undecodable data gives a null image, hence the
// last check.
bool ExtractorWindow::ReadUserInterface(const archive::secure_bytes& block) {
  archive::ui_data_view view;
  std::string error;
  if (!archive::read_ui_data(block.data(), block.size(), &view, &error)) return false;
  std::copy(view.rectangles, view.rectangles + archive::kUiRectangleValues, rectangles_);
  std::vector<uint8_t> file;
  if (!archive::packed_bitmap_file(view.main_bitmap, view.main_size, &file)) return false;
  main_picture_ = QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
  if (!archive::packed_bitmap_file(view.second_bitmap, view.second_size, &file)) return false;
  second_picture_ = QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
  return !main_picture_.isNull() && !second_picture_.isNull();
}

bool ExtractorWindow::OpenAndList() {
  if (header_.no_secret_phrase) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = reader_->open(archive::plain_phrase(""));
    QApplication::restoreOverrideCursor();
    if (!opened) {
      ShowArchiveError(
          QStringLiteral("There was an error retrieving the data.\nThe Archive may have been "
                         "corrupted."));
      return false;
    }
  } else {
    // Each round asks in a new dialog. When open() fails, its error is shown through the callback
    // and the loop asks again; refusing the dialog is the way out without a listing.
    for (;;) {
      PasswordDialog dialog(this, header_.has_user_interface ? &second_picture_ : nullptr,
                            rectangles_);
      if (prompts_.RunDialog(dialog) != QDialog::Accepted) return false;
      MaskedString phrase;
      phrase.Assign(dialog.Edit().Phrase());
      // Cleared only after the phrase has been taken, or open() would get an empty one.
      dialog.Edit().ClearPhrase();
      QApplication::setOverrideCursor(Qt::WaitCursor);
      const bool opened = reader_->open(phrase);
      QApplication::restoreOverrideCursor();
      if (opened) break;
    }
  }
  return ListContents();
}

bool ExtractorWindow::ListContents() {
  for (std::size_t i = 0; i < reader_->get_description_count(); ++i) {
    descriptions_->addItem(QString::fromUtf8(reader_->get_description(i).c_str()));
  }
  for (std::size_t i = 0; i < reader_->get_entry_count(); ++i) {
    const archive::archive_entry& entry = reader_->get_entry(i);
    const QString name = QString::fromUtf8(archive::entry_file_name(entry.name).c_str());
    auto* item = new QTreeWidgetItem(files_, {name, SizeText(entry.file_size)});
    item->setIcon(0, IconFor(name));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // The row carries its entry's index, so Extract() finds the entry without relying on the shown
    // name or the row's position.
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
  }
  return true;
}

void ExtractorWindow::Extract() {
  QTreeWidgetItem* item = files_->currentItem();
  // In Qt an item can be current without being selected; that counts as no choice.
  if (item == nullptr || !item->isSelected()) return;
  const auto index = static_cast<std::size_t>(item->data(0, Qt::UserRole).toULongLong());
  const auto path = prompts_.AskSavePath(this, item->text(0));
  if (!path) return;
  // A failed or cancelled extraction has said what it had to say.
  if (!ExtractWithProgress(index, *path)) return;
  const QFileInfo saved(*path);
  prompts_.ShowInformation(
      this, QStringLiteral("Vaulder Archive"),
      QStringLiteral("1 file was extracted to %1:\n\n%2")
          .arg(QDir::toNativeSeparators(saved.absolutePath()), saved.fileName()));
}

// Returns what the worker reports, not how the dialog ended: a Cancel that comes after the file
// was completed still gives true. The worker uses locals by reference, so nothing may return
// before the join.
bool ExtractorWindow::ExtractWithProgress(std::size_t index, const QString& path) {
  ProgressDialog dialog(this);
  progress_ = &dialog;
  std::atomic<bool> cancel{false};
  std::atomic<bool> result{false};
  QPointer<ProgressDialog> finish_target(&dialog);
  std::thread worker([&, index, target = path.toStdString()] {
    result = reader_->extract_entry(&cancel, index, target);
    // Posted after the result is stored. The call holds its own QPointer copy, since it may run
    // when this method has returned and the dialog is gone.
    QMetaObject::invokeMethod(
        this,
        [finish_target] {
          if (finish_target) finish_target->Finish();
        },
        Qt::QueuedConnection);
  });
  // 1048575 bytes still wait, 1048576 do not. With WidgetPrompts this thread sleeps, and the
  // worker's queued calls are handled once the dialog's loop runs.
  if (reader_->get_entry(index).file_size < 1048576) prompts_.Wait(1000);
  prompts_.RunDialog(dialog);
  // Asks the worker to stop after a Cancel; after a normal end extract_entry() has already
  // returned. The worker's calls to this thread are queued, not blocking, so the join cannot wait
  // on itself.
  cancel = true;
  worker.join();
  progress_ = nullptr;
  // The thread's end may still be queued; it finds no dialog then.
  return result;
}

}  // namespace vaulder::extractor
