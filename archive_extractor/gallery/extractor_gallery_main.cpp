// Renders the extractor's windows to PNG files: the main window and the password dialog
// with and without the archive's user-interface block, and the progress dialog. The archives
// are written into a temporary folder with the library's writer. The block carries the
// backgrounds the client puts in every archive, as the application's gallery saved them into
// OUTDIR (archive_background_main.png, archive_background_password.png); without them the
// shots with the block are not made.
// Usage: vaulder_archive_extractor_gallery OUTDIR (scripts/screenshots.sh runs it after the
// application's gallery).
#include <sys/random.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

#include "archive_extractor/extractor_dialogs.h"
#include "archive_extractor/extractor_window.h"
#include "archive_format/file_archive.h"
#include "archive_format/ui_data.h"

namespace {

using namespace vaulder;

class NoPrompts final : public extractor::ExtractorPrompts {
 public:
  void ShowError(QWidget*, const QString& title, const QString& text) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
  }
  void ShowInformation(QWidget*, const QString& title, const QString& text) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
  }
  std::optional<QString> AskSavePath(QWidget*, const QString&) override { return std::nullopt; }
  int RunDialog(QDialog&) override { return QDialog::Rejected; }
  void Wait(int) override {}
};

// The client's background saved by the application's gallery, as the 8-bit bitmap file an
// archive carries; empty when it is not there.
std::vector<uint8_t> client_background(const QDir& out, const char* name) {
  QImage image(out.filePath(QString::fromLatin1(name)));
  if (image.isNull()) return {};
  image = image.convertToFormat(QImage::Format_Indexed8);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

constexpr int32_t kRectangles[archive::kUiRectangleValues] = {
    67, 98, 324, 95, 17,  257, 324, 90, 45, 369, 66,  21, 126, 369,
    66, 21, 48,  39, 195, 22,  168, 99, 65, 21,  242, 99, 65,  21};

QString write_archive(const QDir& folder, const QString& name, const std::vector<uint8_t>& main,
                      const std::vector<uint8_t>& password) {
  const bool with_block = !main.empty();
  archive::archive_callbacks c;
  c.random = [](uint8_t* data, std::size_t size) {
    return getrandom(data, size, 0) == static_cast<ssize_t>(size);
  };
  archive::file_archive writer(archive::posix_file_system(), std::move(c));
  // The description in the form the client writes it (its one date and time helper).
  writer.add_description("Created 14 Dec 2026 - 23:50");
  writer.add_description("by Ann Smith");
  writer.add_description("3 files");
  const char* const files[] = {"Budget 2027.xls", "Minutes.doc", "Site plan.pdf"};
  int size = 1000;
  for (const char* file : files) {
    QFile out(folder.filePath(QString::fromUtf8(file)));
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray(size, 'x'));
    size *= 37;
    writer.add_file(out.fileName().toStdString(), "");
  }
  std::vector<uint8_t> ui;
  if (with_block && !archive::build_ui_data(kRectangles, main, password, &ui)) {
    return {};
  }
  const std::vector<uint8_t> program(archive::kExtractorSize, 0);
  const QString path = folder.filePath(name);
  if (!writer.write_archive(path.toStdString(), program.data(), program.size(), ui.data(),
                            ui.size(), with_block, true, archive::plain_phrase(""), nullptr)) {
    return {};
  }
  return path;
}

bool save(QWidget& widget, const QDir& out, const QString& name) {
  widget.show();
  QApplication::processEvents();
  const bool ok = widget.grab().save(out.filePath(name));
  widget.hide();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  QTemporaryDir temp;
  NoPrompts prompts;
  bool ok = true;
  const std::vector<uint8_t> main_art = client_background(out, "archive_background_main.png");
  const std::vector<uint8_t> password_art =
      client_background(out, "archive_background_password.png");
  if (main_art.empty() || password_art.empty()) {
    std::fprintf(stderr,
                 "the client's archive backgrounds are not in %s: run the application's "
                 "gallery first; the shots with the block are left out\n",
                 qPrintable(out.path()));
  }
  for (const bool with_block : {false, true}) {
    if (with_block && (main_art.empty() || password_art.empty())) continue;
    const QString path =
        write_archive(QDir(temp.path()), with_block ? "Board papers.archive" : "plain.archive",
                      with_block ? main_art : std::vector<uint8_t>{},
                      with_block ? password_art : std::vector<uint8_t>{});
    extractor::ExtractorWindow window(path, archive::kExtractorSize, prompts);
    if (path.isEmpty() || !window.Initialise() || !window.OpenAndList()) return 1;
    window.Files().setCurrentItem(window.Files().topLevelItem(1));
    const QString suffix = with_block ? "with_block" : "without_block";
    ok = save(window, out, "extractor_main_" + suffix + ".png") && ok;
    QImage second;
    second.loadFromData(password_art.data(), static_cast<int>(password_art.size()), "BMP");
    extractor::PasswordDialog password(&window, with_block ? &second : nullptr, kRectangles);
    for (const char c : std::string("secret")) {
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(QLatin1Char(c)));
      QApplication::sendEvent(&password.Edit(), &key);
    }
    ok = save(password, out, "extractor_password_" + suffix + ".png") && ok;
    if (!with_block) {
      extractor::ProgressDialog progress(&window);
      progress.Progress("Site plan.pdf", 1, 0.4);
      ok = save(progress, out, "extractor_progress.png") && ok;
    }
  }
  return ok ? 0 : 1;
}
