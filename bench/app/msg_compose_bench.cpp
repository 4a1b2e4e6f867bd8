// The message window over an office of 1,000 users (the message interface over its test
// doubles: the user list, the filters and the central interface in memory).
//   BM_MsgCompose_Open: a new compose window opened and shown, then closed. The peer is a plain
//     QMainWindow with a toolbar, a recipients QLineEdit completing over the same 1,000 names
//     (QCompleter), a subject line and a QPlainTextEdit body, shown and closed the same way
//     (counter vs_qmainwindow = its time / ours).
//   BM_MsgReply_Quote250k: a reply to a message whose body is 250,000 characters of text (words
//     of mixed lengths, lines of up to 200 characters, some letters outside ASCII): the body
//     quoted and wrapped at 70 columns, the compose window shown with it, then closed. The peer
//     shows the same body in a QPlainTextEdit of a plain window with "> " put before every line
//     (QString split and join, no wrapping) (counter vs_qplaintextedit).
//
//   build/bench/bench/vaulder_app_bench --benchmark_filter=Msg
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/messages/msg_interface.h"
#include "app/messages/msg_main_frame.h"
#include "app/records/msg_state.h"
#include "app/testing/recording_msg_seams.h"
#include "app/testing/users_fixtures.h"
#include "compare_with_openssl.h"
#include "platform/profile_settings.h"

namespace {

using vaulder_app::CMsgInterface;
using vaulder_app::CMsgMainFrame;

constexpr int kUsers = 1000;
constexpr size_t kBodyCharacters = 250000;
constexpr uint64_t kOriginalId = 77;

// 250,000 characters (code points) of words, some with letters outside ASCII, in lines of
// up to 200 characters.
std::string LongBody() {
  static const char* const kWords[] = {"the",        "quarterly", "figures", "Zürich",
                                       "naïve",      "a",         "résumé",  "documents",
                                       "Ærøskøbing", "of",        "shared",  "office"};
  std::mt19937 random(7);
  std::string body;
  size_t characters = 0, line = 0;
  while (characters < kBodyCharacters) {
    const std::string word = kWords[random() % std::size(kWords)];
    const size_t length = QString::fromStdString(word).size();
    if (line + length + 1 > 200) {
      body += '\n';
      ++characters;
      line = 0;
    } else if (line > 0) {
      body += ' ';
      ++characters;
      ++line;
    }
    body += word;
    characters += length;
    line += length;
  }
  return body;
}

struct Area {
  vaulder_app::testing::FakeMsgEngine engine;
  vaulder_app::testing::RecordingMsgCentral central;
  vaulder_app::testing::MemoryMsgFilters filters;
  vaulder_app::testing::RecordingMsgDialogs dialogs;
  platform::InMemoryProfileSettings settings;
  std::unique_ptr<CMsgInterface> msg;
  QStringList names;
  Area() {
    std::unique_ptr<vaulder_user_info> office = vaulder_app::testing::MakeOffice(kUsers, 20);
    for (const auto& user : office->get_users()) {
      engine.users.push_back(user->clone());
      engine.full_names[user->get_username()] = user->get_full_name();
      names.append(QString::fromStdString(user->get_username()));
    }
    auto& original = engine.Add(kOriginalId, names[1].toStdString(),
                                {names[0].toStdString(), names[2].toStdString()}, "Long one");
    original.metadata.Body = LongBody();
    msg = std::make_unique<CMsgInterface>(central, engine, engine, engine, filters, dialogs);
    msg->SetSettings(&settings);
    static_cast<void>(msg->Start(vaulder_app::MsgSessionStart{}));
  }
  ~Area() {
    msg->Stop();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void CloseAll() {
    for (MsgStateWindow* window : msg->GetStateObject().Windows()) {
      static_cast<CMsgMainFrame*>(window)->CloseFrame();
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    central.queued.clear();
  }
};

Area& TheArea() {
  static Area area;
  return area;
}

// The peer's window: a toolbar, two lines and a body, shown, then gone.
void PeerWindow(const QStringList& names, const QString& body) {
  QMainWindow window;
  window.addToolBar("Message")->addAction("Send");
  auto* client = new QWidget(&window);
  auto* layout = new QVBoxLayout(client);
  auto* recipients = new QLineEdit(client);
  auto* completer = new QCompleter(names, recipients);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  recipients->setCompleter(completer);
  layout->addWidget(recipients);
  layout->addWidget(new QLineEdit(client));
  auto* text = new QPlainTextEdit(client);
  text->setPlainText(body);
  layout->addWidget(text);
  window.setCentralWidget(client);
  window.resize(700, 500);
  window.show();
  QApplication::processEvents();
  benchmark::DoNotOptimize(text->document()->blockCount());
}

void BM_MsgCompose_Open(benchmark::State& state) {
  Area& area = TheArea();
  vaulder_bench::compare_with_peer(
      state, 0,
      [&] {
        if (!area.msg->ComposeNewMessage({})) state.SkipWithError("no compose window");
        QApplication::processEvents();
        area.CloseAll();
      },
      [&] { PeerWindow(area.names, QString()); }, "vs_qmainwindow");
}
BENCHMARK(BM_MsgCompose_Open)->Unit(benchmark::kMillisecond);

void BM_MsgReply_Quote250k(benchmark::State& state) {
  Area& area = TheArea();
  const QString body = QString::fromStdString(area.engine.objects[kOriginalId].metadata.Body);
  vaulder_bench::compare_with_peer(
      state, 0,
      [&] {
        if (!area.msg->ReplyMessage(kOriginalId, false)) state.SkipWithError("no reply window");
        QApplication::processEvents();
        area.CloseAll();
      },
      [&] {
        QStringList lines = body.split('\n');
        for (QString& line : lines) line.prepend("> ");
        PeerWindow(area.names, lines.join('\n'));
      },
      "vs_qplaintextedit");
}
BENCHMARK(BM_MsgReply_Quote250k)->Unit(benchmark::kMillisecond);

}  // namespace
