// TerminationSignals: SIGTERM and SIGHUP as a Qt signal on the GUI thread. The handler only
// writes the signal's number into a self-pipe (all a handler may safely do); a socket notifier
// on the pipe's read end hands it to the event loop. One instance per process.
#ifndef APP_SHELL_TERMINATION_SIGNALS_H
#define APP_SHELL_TERMINATION_SIGNALS_H

#include <QObject>

class QSocketNotifier;

namespace vaulder_app {

class TerminationSignals final : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(QObject* parent = nullptr);
  // Restores the default actions and closes the pipe.
  ~TerminationSignals() override;

  // False when the pipe or a handler could not be set up (nothing is left installed).
  [[nodiscard]] bool Install();

 signals:
  void Received(int signal_number);

 private:
  void OnReadable();

  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_TERMINATION_SIGNALS_H
