// VaulderArchive: the program at the start of every self-extracting archive. It takes no
// options; its own file, found through /proc/self/exe (the command line may hold a relative
// name or one found on the path), holds the archive at the program's own padded size.
// Exit code 0 after Quit, 1 after an error or a refused password prompt.
#include <QApplication>
#include <QFile>
#include <QTimer>

#include "archive_extractor/extractor_prompts.h"
#include "archive_extractor/extractor_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  vaulder::extractor::WidgetPrompts prompts;
  vaulder::extractor::ExtractorWindow window(self, vaulder::archive::kExtractorSize, prompts);
  if (!window.Initialise()) return 1;
  int code = 0;
  QObject::connect(&window, &QDialog::finished, &app, [&app, &code] { app.exit(code); });
  QTimer::singleShot(0, &window, [&window, &app, &code] {
    if (!window.OpenAndList()) {
      code = 1;
      window.reject();
      app.exit(1);
    }
  });
  window.show();
  return app.exec() == 0 ? code : 1;
}
