// Renders the extractor's windows to PNG files: the main window and the password dialog
// with and without the archive's user-interface block, and the progress dialog. The archives
// are written into a temporary folder with the library's writer; the backgrounds are drawn
// here, as stand-ins for the client's.
// Usage: vaulder_archive_extractor_gallery OUTDIR (scripts/screenshots.sh runs it).
#include <sys/random.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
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
  std::optional<QString> AskSavePath(QWidget*, const QString&) override { return std::nullopt; }
  int RunDialog(QDialog&) override { return QDialog::Rejected; }
  void Wait(int) override {}
};

std::vector<uint8_t> background(int width, int height, const QString& title) {
  QImage image(width, height, QImage::Format_RGB888);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 0, height);
  gradient.setColorAt(0, QColor(0x1f, 0x3a, 0x5f));
  gradient.setColorAt(1, QColor(0xd8, 0xe4, 0xf0));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPointSize(14);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(12, 8, width - 24, 30), Qt::AlignLeft | Qt::AlignVCenter, title);
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

constexpr int32_t kRectangles[archive::kUiRectangleValues] = {
    67, 98, 324, 95, 17,  257, 324, 90, 45, 369, 66,  21, 126, 369,
    66, 21, 48,  39, 195, 22,  168, 99, 65, 21,  242, 99, 65,  21};

QString write_archive(const QDir& folder, const QString& name, bool with_block) {
  archive::archive_callbacks c;
  c.random = [](uint8_t* data, std::size_t size) {
    return getrandom(data, size, 0) == static_cast<ssize_t>(size);
  };
  archive::file_archive writer(archive::posix_file_system(), std::move(c));
  writer.add_description("Created 12/14/26 - 23:50:00");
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
  if (with_block && !archive::build_ui_data(kRectangles, background(416, 445, "Vaulder Archive"),
                                            background(322, 127, "Secret phrase"), &ui)) {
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
  for (const bool with_block : {false, true}) {
    const QString path = write_archive(
        QDir(temp.path()), with_block ? "Board papers.archive" : "plain.archive", with_block);
    extractor::ExtractorWindow window(path, archive::kExtractorSize, prompts);
    if (path.isEmpty() || !window.Initialise() || !window.OpenAndList()) return 1;
    window.Files().setCurrentItem(window.Files().topLevelItem(1));
    const QString suffix = with_block ? "with_block" : "without_block";
    ok = save(window, out, "extractor_main_" + suffix + ".png") && ok;
    QImage second;
    const std::vector<uint8_t> picture = background(322, 127, "Secret phrase");
    second.loadFromData(picture.data(), static_cast<int>(picture.size()), "BMP");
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
