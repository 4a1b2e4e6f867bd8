// A chat window's log as it grows: BM_ChatLog_Append appends 10,000 lines (header and message
// lines alternating) through the window's log, which its pane shows, timing the first and the
// last 100 appends; counter vs_first_100 = first 100's time / last 100's time (0.5 or more: the
// last lines cost at most twice the first). rtf_ms is the time to write the whole log as RTF
// (under 200 ms asked).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>

#include "app/messages/chat_frame.h"
#include "app/messages/chat_interface.h"
#include "app/testing/recording_chat_seams.h"
#include "app/testing/users_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void BM_ChatLog_Append(benchmark::State& state) {
  using namespace vaulder_app;
  using namespace vaulder_app::testing;
  constexpr int kLines = 10000;
  constexpr int kMeasured = 100;
  double first = 0, last = 0, rtf = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RecordingChatCentral central;
    FakeChatEngine engine;
    for (const char* name : {"alice", "bob"}) {
      auto user = MakeUser(UserSpec(name));
      user->set_online(true);
      engine.users.push_back(std::move(user));
    }
    RecordingChatDialogs dialogs;
    RecordingChatLogFiler filer;
    CChatInterface chat(central, engine, engine, dialogs, filer);
    static_cast<void>(chat.Start());
    chat.ServerNotificationNewChat(1, "bob", {"alice", "bob"}, 3);
    CChatFrame* frame = chat.FindChatFrame(1);
    state.ResumeTiming();
    ChatLog& log = frame->Log();
    for (int i = 0; i < kLines; ++i) {
      const Clock::time_point start = Clock::now();
      log.AppendLine(i % 2 == 0 ? "bob says (10:00:00):"
                                : "A line of the conversation, number " + std::to_string(i),
                     i % 2 == 0);
      const Clock::duration took = Clock::now() - start;
      if (i < kMeasured) first += Milliseconds(took);
      if (i >= kLines - kMeasured) last += Milliseconds(took);
    }
    const Clock::time_point start = Clock::now();
    const std::string written = log.ToRtf();
    rtf += Milliseconds(Clock::now() - start);
    benchmark::DoNotOptimize(written.size());
    state.PauseTiming();
    chat.Stop();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["first_100_ms"] = first / runs;
  state.counters["last_100_ms"] = last / runs;
  state.counters["vs_first_100"] = last > 0 ? first / last : 0;
  state.counters["rtf_ms"] = rtf / runs;
}
BENCHMARK(BM_ChatLog_Append)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
