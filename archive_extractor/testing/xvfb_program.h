// Runs a program's windows on a private Xvfb server and drives them with xdotool, for the
// tests of the real archive program (the extractor's, and the client's end to end). Usable
// only when both are installed (Available()); Start() then finds a free display.
#ifndef ARCHIVE_EXTRACTOR_TESTING_XVFB_PROGRAM_H
#define ARCHIVE_EXTRACTOR_TESTING_XVFB_PROGRAM_H

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>

namespace vaulder::extractor_testing {

class XvfbDisplay {
 public:
  XvfbDisplay() = default;
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;
  ~XvfbDisplay() {
    if (server_) {
      server_->terminate();
      server_->waitForFinished(5000);
    }
  }

  static bool Available() {
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
  }

  // Starts Xvfb on the first free display from :90; false when none started within 5 s.
  bool Start() {
    for (int n = 90; n < 200 && display_.isEmpty(); ++n) {
      if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
      server_ = std::make_unique<QProcess>();
      server_->start(
          QStringLiteral("Xvfb"),
          {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
           QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      for (int i = 0; i < 100 && server_->state() != QProcess::NotRunning; ++i) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
          display_ = QStringLiteral(":%1").arg(n);
          break;
        }
        QThread::msleep(50);
      }
      if (display_.isEmpty()) server_.reset();
    }
    return !display_.isEmpty();
  }

  // The environment of a program on this display (without the sanitizers' options: the
  // program is built without them).
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    return env;
  }

  // xdotool with `arguments`; its output, or empty after 20 s.
  QString Xdotool(const QStringList& arguments) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(20000)) {
      tool.kill();
      tool.waitForFinished();
      return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
  }

  // Waits for a visible window whose name matches the regular expression `pattern`; its id,
  // or empty.
  QString FindWindowMatching(const QString& pattern) const {
    const QString id =
        Xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                 QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern});
    return id.section(QLatin1Char('\n'), 0, 0);
  }
  // The same for the name `title` exactly.
  QString FindWindow(const QString& title) const {
    return FindWindowMatching(QStringLiteral("^") + title + QStringLiteral("$"));
  }

  // Gives `window` the keyboard, then types `keys` into it (xdotool key names).
  void Keys(const QString& window, const QStringList& keys) const {
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    Xdotool(QStringList{QStringLiteral("key")} + keys);
  }
  void Type(const QString& window, const QString& text) const {
    Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    Xdotool({QStringLiteral("type"), text});
  }
  // A left click at (x, y) of the window.
  void Click(const QString& window, int x, int y) const {
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
             QString::number(y)});
    Xdotool({QStringLiteral("click"), QStringLiteral("1")});
  }

  // Starts `program` at `path` in `folder` (empty: the test's) and waits for a window named
  // `title`; its id, or empty.
  QString StartAndFind(QProcess& program, const QString& path, const QString& title,
                       const QString& folder = QString()) const {
    program.setProcessEnvironment(Environment());
    if (!folder.isEmpty()) program.setWorkingDirectory(folder);
    program.start(path, {});
    if (!program.waitForStarted(10000)) return {};
    return FindWindow(title);
  }

  // Waits up to 20 s for `program` to end, else kills it.
  static void Finish(QProcess& program) {
    if (!program.waitForFinished(20000)) {
      program.kill();
      program.waitForFinished();
    }
  }

 private:
  QString display_;
  std::unique_ptr<QProcess> server_;
};

}  // namespace vaulder::extractor_testing

#endif  // ARCHIVE_EXTRACTOR_TESTING_XVFB_PROGRAM_H
