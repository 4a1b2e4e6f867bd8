// BM_Smtp_Send: a message with a 20 MB attachment composed and sent to the SMTP sink (aiosmtpd
// on 127.0.0.1, discarding what it receives), against Python's smtplib composing (email
// package) and sending the same message to the same sink in the same run. Counter vs_smtplib:
// smtplib's time per message divided by ours.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "app/mail/mime_message.h"
#include "app/mail/smtp.h"
#include "app/mail/testing/smtp_sink.h"

namespace {

using vaulder::CMailMessage;
using vaulder::CMIMEMessage;
using vaulder::CSMTP;

constexpr size_t kAttachmentBytes = 20 * 1000 * 1000;

// Seconds smtplib takes for `count` messages, or a negative value when the peer failed.
double SmtplibSeconds(uint16_t port, const std::string& path, int count) {
  const std::string command = vaulder::transport_test::FindProgram("python3") + " " +
                              VAULDER_SMTP_SINK_SCRIPT + " send " + std::to_string(port) + " '" +
                              path + "' " + std::to_string(count);
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  double seconds = -1;
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  return pclose(pipe) == 0 ? seconds : -1;
}

void BM_Smtp_Send(benchmark::State& state) {
  vaulder::mail_test::SmtpSink sink;
  if (!sink.Start()) {
    state.SkipWithError("the SMTP sink (python3-aiosmtpd) did not start");
    return;
  }
  sink.Script("discard yes\n");
  const std::string path = (sink.folder() / "report.bin").string();
  {
    std::string bytes(kAttachmentBytes, '\0');
    std::mt19937_64 random(7);
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const uint64_t word = random();
      std::memcpy(&bytes[i], &word, 8);
    }
    std::ofstream(path, std::ios::binary) << bytes;
  }
  const std::string server = "127.0.0.1:" + std::to_string(sink.port());
  int64_t messages = 0;
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CMIMEMessage message;
    message.SetSender("Alice Example", "alice@example.com");
    message.AddAddressee("bob@example.com", "", CMailMessage::kTo);
    message.SetSubject("Weekly report");
    message.SetBody("The report is attached.\r\n");
    message.AddPart(path, "", CMIMEMessage::kAppOctetStream);
    CSMTP smtp(server, 25);
    if (!smtp.OpenSession() || !smtp.PrepareMessage(message) || !smtp.TransmitMessage(message)) {
      state.SkipWithError(("sending failed: " + smtp.GetLastError()).c_str());
      return;
    }
    smtp.CloseSession();
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++messages;
  }
  const double peer = SmtplibSeconds(sink.port(), path, static_cast<int>(messages));
  if (peer <= 0) {
    state.SkipWithError("the smtplib peer failed");
    return;
  }
  state.counters["vs_smtplib"] = peer / ours;
  state.SetBytesProcessed(messages * static_cast<int64_t>(kAttachmentBytes));
}
// Each sending takes seconds (the sink reads line by line): a few are enough.
BENCHMARK(BM_Smtp_Send)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
