// vaulder_gui_probe: a Qt generic plugin that the real Vaulder program loads at its start when
// QT_QPA_GENERIC_PLUGINS=vaulderguiprobe and QT_PLUGIN_PATH names the folder holding its
// generic/ folder (scripts/bench_gui_login.sh). It measures what a person waits for, from
// inside the program's GUI thread and without changing what the program does:
//
//   - types VAULDER_PROBE_PASSPHRASE into the connect dialog's focused field and clicks its
//     OK button; from that click until the document list shows its first rows ("login_ms");
//   - clicks "Recent Documents" and then "All Documents" in the folder tree
//     VAULDER_PROBE_SWITCHES times (default 3); from each click on "All Documents" until the
//     list holds VAULDER_PROBE_ROWS rows and its first and last rows show a name (the rows are
//     there at once and take their values as the fill reads them), or until its row count
//     has stood still for a second when that is not given ("all_documents_ms");
//   - the GUI thread's longest block during each step: a 5 ms timer of the GUI thread ticks
//     whenever the event loop runs, and the longest gap between two ticks (less the interval)
//     is the time the thread could not answer the window system; during the login each block
//     over 30 ms is noted with its end's time since OK;
//   - with VAULDER_PROBE_STACKS_MS=N, the GUI thread's stack on standard error whenever it has
//     not ticked for N ms during the login (addresses for addr2line in a Release build).
//
// Writes one line per figure to VAULDER_PROBE_OUT (standard error when not set) and "done" at
// the end; the program keeps running (the script ends it). The clicks are mouse events posted
// to the tree's viewport, as a click of the mouse arrives from the window system, and the
// connect dialog's OK is clicked from the event queue too: never from inside the timer's own
// handler, where Qt holds that timer back until the handler returns, so that a program
// answering its events inside a long step would still look blocked for the whole step.
// Message boxes that open after the login (a policy's welcome) are answered with their
// default button and named in the output.
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QGenericPlugin>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The stack sampler (VAULDER_PROBE_STACKS_MS): a watcher thread that, while the login runs,
// finds the GUI thread without a tick for that long and has it write its own stack to
// standard error from a signal handler, so that a block names its code. A diagnostic for
// finding blocks, not a figure: the samples themselves take the thread's time.
std::atomic<int64_t> g_last_tick_ns{0};
std::atomic<int64_t> g_login_start_ns{0};
std::atomic<bool> g_sampling{false};
pthread_t g_gui_thread;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void WriteStack(int) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  constexpr char kHead[] = "stack:\n";
  static_cast<void>(write(STDERR_FILENO, kHead, sizeof kHead - 1));
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

void WatchGuiThread(int64_t threshold_ms) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(threshold_ms / 2 + 1));
    if (!g_sampling.load()) continue;
    const int64_t now = SteadyNs();
    const int64_t gap_ms = (now - g_last_tick_ns.load()) / 1000000;
    if (gap_ms < threshold_ms) continue;
    char line[96];
    const int length = std::snprintf(
        line, sizeof line, "gui thread without a tick for %lld ms, %lld ms after OK\n",
        static_cast<long long>(gap_ms),
        static_cast<long long>((now - g_login_start_ns.load()) / 1000000));
    static_cast<void>(write(STDERR_FILENO, line, static_cast<size_t>(length)));
    pthread_kill(g_gui_thread, SIGUSR2);
    std::this_thread::sleep_for(std::chrono::milliseconds(threshold_ms));
  }
}

constexpr int kTickMs = 5;
// The list counts as settled once nothing blocked the GUI thread longer than this...
constexpr qint64 kQuietBlockMs = 50;
// Login blocks longer than this are named one by one.
constexpr qint64 kNotedBlockMs = 30;
// ... for this long, its row count unchanged.
constexpr qint64 kSettleMs = 1500;
constexpr qint64 kGiveUpMs = 15 * 60 * 1000;

QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

class Probe final : public QObject {
 public:
  Probe() {
    passphrase_ = Env("VAULDER_PROBE_PASSPHRASE");
    expected_rows_ = Env("VAULDER_PROBE_ROWS").toInt();
    switches_ = Env("VAULDER_PROBE_SWITCHES").isEmpty() ? 3 : Env("VAULDER_PROBE_SWITCHES").toInt();
    const QString out = Env("VAULDER_PROBE_OUT");
    if (!out.isEmpty()) out_ = std::fopen(out.toLocal8Bit().constData(), "w");
    if (out_ == nullptr) out_ = stderr;
    const int stacks_ms = Env("VAULDER_PROBE_STACKS_MS").toInt();
    if (stacks_ms > 0) {
      g_gui_thread = pthread_self();
      g_last_tick_ns = SteadyNs();
      std::signal(SIGUSR2, WriteStack);
      std::thread(WatchGuiThread, int64_t{stacks_ms}).detach();
    }
    clock_.start();
    last_tick_ = clock_.elapsed();
    timer_.setInterval(kTickMs);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    timer_.start();
  }

 private:
  enum class Phase { kConnectDialog, kLogin, kSettleLogin, kRecent, kAll, kSettleAll, kDone };

  void Write(const char* name, double value) {
    std::fprintf(out_, "%s %.1f\n", name, value);
    std::fflush(out_);
  }
  void Note(const QString& text) {
    std::fprintf(out_, "# %s\n", text.toLocal8Bit().constData());
    std::fflush(out_);
  }

  void Tick() {
    g_last_tick_ns = SteadyNs();
    g_sampling = phase_ == Phase::kLogin || phase_ == Phase::kSettleLogin;
    const qint64 now = clock_.elapsed();
    const qint64 block = std::max<qint64>(0, now - last_tick_ - kTickMs);
    last_tick_ = now;
    longest_block_ = std::max(longest_block_, block);
    if (block > kQuietBlockMs) quiet_since_ = now;
    // Each long block of the login, with when it ended, shows where in the login it sits.
    if (block > kNotedBlockMs && (phase_ == Phase::kLogin || phase_ == Phase::kSettleLogin)) {
      Note(QString("login block %1 ms ending %2 ms after OK").arg(block).arg(now - step_start_));
    }
    if (now > kGiveUpMs && phase_ != Phase::kDone) {
      Note("gave up");
      Finish();
      return;
    }
    switch (phase_) {
      case Phase::kConnectDialog:
        return ConnectDialog(now);
      case Phase::kLogin:
        return Login(now);
      case Phase::kSettleLogin:
        return Settle(now, Phase::kRecent);
      case Phase::kRecent:
        return Settle(now, Phase::kAll);
      case Phase::kAll:
        return All(now);
      case Phase::kSettleAll:
        return Settle(now, Phase::kRecent);
      case Phase::kDone:
        return;
    }
  }

  void ConnectDialog(qint64 now) {
    QDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(w);
      if (d != nullptr && d->isVisible() && d->windowTitle().contains("Connect")) dialog = d;
    }
    if (dialog == nullptr) {
      dialog_seen_ = 0;
      return;
    }
    if (dialog_seen_ == 0) dialog_seen_ = now;
    if (now - dialog_seen_ < 500) return;  // drawn and settled
    QWidget* field = dialog->focusWidget();
    QPushButton* ok = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
      if (b->isVisible() && (b->isDefault() || b->text().remove('&') == "OK")) ok = b;
    }
    if (field == nullptr || ok == nullptr) {
      Note("the connect dialog has no focused field or no OK button");
      Finish();
      return;
    }
    for (const QChar c : passphrase_) {
      const int key = c.isLetterOrNumber() ? c.toUpper().unicode()
                      : c == '-'           ? int(Qt::Key_Minus)
                                           : int(Qt::Key_unknown);
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
      QApplication::sendEvent(field, &release);
    }
    Note("connect dialog: typed the passphrase, OK clicked");
    g_login_start_ns = SteadyNs();
    g_sampling = true;  // the click's own handling is the first thing to watch
    StartStep(Phase::kLogin);
    QMetaObject::invokeMethod(ok, &QAbstractButton::click, Qt::QueuedConnection);
  }

  // The documents list: the shown tree view with the most columns that is not the folder tree.
  QTreeView* DocumentList() const {
    QTreeView* best = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
      auto* view = qobject_cast<QTreeView*>(w);
      if (view == nullptr || !view->isVisible() || view->model() == nullptr) continue;
      if (view == FolderTree()) continue;
      if (view->model()->columnCount() < 8) continue;
      if (best == nullptr || view->model()->columnCount() > best->model()->columnCount())
        best = view;
    }
    return best;
  }

  QTreeView* FolderTree() const {
    for (QWidget* w : QApplication::allWidgets()) {
      auto* view = qobject_cast<QTreeView*>(w);
      if (view != nullptr && view->isVisible() && view->model() != nullptr &&
          FindItem(view, "All Documents").isValid())
        return view;
    }
    return nullptr;
  }

  static QModelIndex FindItem(QTreeView* view, const QString& text) {
    QAbstractItemModel* model = view->model();
    if (model->rowCount() == 0) return {};
    // The tree may show a count after an item's name.
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, text, 1,
                                               Qt::MatchStartsWith | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
  }

  int Rows() const {
    QTreeView* list = DocumentList();
    return list == nullptr ? -1 : list->model()->rowCount();
  }

  // The list's first and last rows show a name: the rows it holds are filled in.
  bool EndsFilled() const {
    QTreeView* list = DocumentList();
    if (list == nullptr) return false;
    QAbstractItemModel* model = list->model();
    const int rows = model->rowCount();
    return rows > 0 && !model->index(0, 0).data(Qt::DisplayRole).toString().isEmpty() &&
           !model->index(rows - 1, 0).data(Qt::DisplayRole).toString().isEmpty();
  }

  void Login(qint64 now) {
    const int rows = Rows();
    if (rows <= 0) return;
    Write("login_ms", static_cast<double>(now - step_start_));
    Write("login_first_rows", rows);
    QTreeView* list = DocumentList();
    QStringList headers;
    for (int c = 0; c < std::min(3, list->model()->columnCount()); ++c)
      headers << list->model()->headerData(c, Qt::Horizontal).toString();
    Note("document list columns: " + headers.join(", "));
    phase_ = Phase::kSettleLogin;
    rows_ = rows;
    rows_since_ = now;
  }

  // Message boxes after the login are answered; the list's row count and the GUI thread
  // settle; then the step's figures and the next click.
  void Settle(qint64 now, Phase next) {
    if (AnswerMessageBox()) return;
    const int rows = Rows();
    if (rows != rows_) {
      rows_ = rows;
      rows_since_ = now;
    }
    if (now - rows_since_ < kSettleMs || now - quiet_since_ < kSettleMs) return;
    const qint64 settled_at = std::max(rows_since_, quiet_since_);
    if (phase_ == Phase::kSettleLogin) {
      Write("login_settled_ms", static_cast<double>(settled_at - step_start_));
      Write("login_rows", rows);
      Write("login_longest_block_ms", static_cast<double>(step_block_max()));
    } else if (phase_ == Phase::kRecent) {
      Write("recent_rows", rows);
    }
    if (next == Phase::kAll && switch_ >= switches_) {
      Finish();
      return;
    }
    Click(next == Phase::kRecent ? "Recent Documents" : "All Documents", next);
  }

  void All(qint64 now) {
    const int rows = Rows();
    if (rows != rows_) {
      rows_ = rows;
      rows_since_ = now;
    }
    const bool complete = expected_rows_ > 0 ? rows >= expected_rows_ && EndsFilled()
                                             : now - rows_since_ >= 1000 && rows > 0;
    if (!complete) return;
    const qint64 done_at = expected_rows_ > 0 ? now : rows_since_;
    ++switch_;
    const QByteArray n = QByteArray::number(switch_);
    Write(("all_documents_ms_" + n).constData(), static_cast<double>(done_at - step_start_));
    Write(("all_documents_longest_block_ms_" + n).constData(),
          static_cast<double>(step_block_max()));
    Write(("all_documents_rows_" + n).constData(), rows);
    rows_since_ = now;
    // Back to Recent once the list is quiet again, so that the next All Documents click
    // changes the list.
    phase_ = Phase::kSettleAll;
    quiet_since_ = now;
  }

  bool AnswerMessageBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return false;
    Note("answered a message box: " + box->windowTitle() + ": " + box->text().left(80));
    QAbstractButton* button = box->defaultButton();
    if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().first();
    if (button != nullptr) button->click();
    return true;
  }

  void Click(const char* text, Phase next) {
    QTreeView* tree = FolderTree();
    QModelIndex item = tree == nullptr ? QModelIndex() : FindItem(tree, text);
    // The user's options may hide "Recent Documents": any other documents filter takes the
    // list away from all documents just as well.
    for (const char* other :
         {"Unread Documents", "Locked By Me", "Flagged Documents", "Deleted Documents"}) {
      if (item.isValid() || tree == nullptr || next != Phase::kRecent) break;
      item = FindItem(tree, other);
      if (item.isValid()) Note(QString("no folder tree item ") + text + "; clicked " + other);
    }
    if (!item.isValid()) {
      Note(QString("no folder tree item ") + text);
      Finish();
      return;
    }
    tree->scrollTo(item);
    const QPoint at = tree->visualRect(item).center();
    const QPoint global = tree->viewport()->mapToGlobal(at);
    StartStep(next);
    rows_since_ = clock_.elapsed();
    QApplication::postEvent(tree->viewport(),
                            new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                            Qt::LeftButton, Qt::NoModifier));
    QApplication::postEvent(tree->viewport(),
                            new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                            Qt::NoButton, Qt::NoModifier));
  }

  void StartStep(Phase phase) {
    phase_ = phase;
    step_start_ = clock_.elapsed();
    longest_block_ = 0;
  }
  qint64 step_block_max() const { return longest_block_; }

  void Finish() {
    phase_ = Phase::kDone;
    timer_.stop();
    std::fprintf(out_, "done\n");
    std::fflush(out_);
  }

  QElapsedTimer clock_;
  QTimer timer_;
  std::FILE* out_ = nullptr;
  QString passphrase_;
  int expected_rows_ = 0;
  int switches_ = 3;
  int switch_ = 0;
  Phase phase_ = Phase::kConnectDialog;
  qint64 last_tick_ = 0;
  qint64 longest_block_ = 0;
  qint64 quiet_since_ = 0;
  qint64 step_start_ = 0;
  qint64 dialog_seen_ = 0;
  int rows_ = -1;
  qint64 rows_since_ = 0;
};

}  // namespace

class VaulderGuiProbePlugin final : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "gui_probe.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    if (key.compare("vaulderguiprobe", Qt::CaseInsensitive) != 0) return nullptr;
    return new Probe();
  }
};

#include "gui_probe.moc"
