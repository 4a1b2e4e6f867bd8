// Two transports on one loopback connection (one connecting, one serving the accepted
// socket) after the key exchange, with senders on several threads: every message arrives
// once and intact. Also run under ThreadSanitizer (see the README).
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "engine/serialization/byte_order.h"
#include "engine/transport/client.h"
#include "engine/transport/testing/key_exchange.h"
#include "engine/transport/testing/transport_test_support.h"
#include "platform/testing/loopback_listener.h"

namespace vaulder {

namespace transport_test {
namespace {

// Message of thread t, number i: u32 t, u32 i, then filler of a size that varies with both.
Bytes Numbered(uint32_t t, uint32_t i) {
  Bytes m = Incompressible(8 + (t * 7919 + i * 104729) % 20000, t * 1000 + i);
  byte_order::store_le32(m.data(), t);
  byte_order::store_le32(m.data() + 4, i);
  return m;
}

// Connects `connecting` to `accepting` through `listener`; both report the connection.
// `tune`, when given, sees the accepted socket before `accepting` takes it.
void ConnectPair(platform::testing::LoopbackListener& listener, RecordingClient& connecting,
                 RecordingClient& accepting, const std::function<void(int)>& tune = nullptr) {
  connecting.set_options(client::kNoProxy, "", 0, "", ObfuscatedString(), "127.0.0.1",
                         listener.port(), 30);
  ASSERT_TRUE(connecting.client_connect());
  const int fd = accept(listener.fd(), nullptr, nullptr);
  ASSERT_GE(fd, 0);
  if (tune) tune(fd);
  int error = 0;
  ASSERT_TRUE(accepting.client_accept(platform::AdoptConnectedSocket(fd, error)));
  ASSERT_TRUE(connecting.WaitConnected());
  ASSERT_TRUE(accepting.WaitConnected());
}

TEST(ClientThreadTest, SendersOnSeveralThreadsThroughAnEncryptedPair) {
  log_capture log;
  platform::testing::LoopbackListener listener;
  RecordingClient sender;
  RecordingClient receiver;
  ASSERT_NO_FATAL_FAILURE(ConnectPair(listener, sender, receiver));

  ExchangeSessionKey(sender, receiver, 0);
  EXPECT_EQ(sender.get_transport_security_level(), 0);
  EXPECT_EQ(receiver.get_transport_security_level(), 0);

  constexpr uint32_t kThreads = 4;
  constexpr uint32_t kPerThread = 40;
  std::atomic<bool> stop{false};
  std::thread progress([&] {
    while (!stop) {
      (void)sender.get_send_progress();
      sender.set_background_work_event();
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t i = 0; i < kPerThread; ++i) {
        const Bytes m = Numbered(t, i);
        EXPECT_TRUE(sender.send(m.data(), static_cast<uint32_t>(m.size())));
      }
    });
  }
  // The receiver answers each message from its own event thread.
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(receiver.WaitMessages(kThreads * kPerThread, std::chrono::seconds(60)));
  stop = true;
  progress.join();

  std::map<std::pair<uint32_t, uint32_t>, int> seen;
  for (const Bytes& m : receiver.messages()) {
    ASSERT_GE(m.size(), 8u);
    const uint32_t t = byte_order::load_le32(m.data());
    const uint32_t i = byte_order::load_le32(m.data() + 4);
    EXPECT_EQ(m, Numbered(t, i));
    ++seen[{t, i}];
  }
  EXPECT_EQ(seen.size(), kThreads * kPerThread);
  EXPECT_GT(sender.background_calls(), 0);
  // A close on one side is an unexpected end for the other.
  sender.request_close();
  bool unexpected = true;
  ASSERT_TRUE(sender.WaitDisconnected(unexpected));
  EXPECT_FALSE(unexpected);
  ASSERT_TRUE(receiver.WaitDisconnected(unexpected));
  EXPECT_TRUE(unexpected);
}

// A message longer than one send burst leaves whole before background work runs again: the
// upload driver's next step must not hold back the tail of the chunk the server waits for.
// The sender's socket buffer holds the whole message, so no write is ever refused here (a
// refused write lets background work run, as it should).
TEST(ClientThreadTest, BackgroundWorkWaitsForTheTailOfAMessageBeingSent) {
  // The first background call queues a message of 100 packages; the second records how much
  // of it the socket had taken by then. The hook is set before the sender's thread starts,
  // and what it uses outlives that thread.
  const Bytes message = Incompressible(100 * 4092, 77);
  std::atomic<int> calls{0};
  std::atomic<uint64_t> before{0};
  std::atomic<uint64_t> at_second{0};
  log_capture log;
  platform::testing::LoopbackListener listener;
  RecordingClient receiver;
  RecordingClient sender;
  sender.on_background_hook = [&](RecordingClient& self) {
    if (++calls == 1) {
      before = self.sent_total();
      EXPECT_TRUE(self.send(message.data(), static_cast<uint32_t>(message.size())));
    } else if (calls == 2) {
      at_second = self.sent_total();
    }
  };
  sender.set_background_rounds(2);

  ASSERT_NO_FATAL_FAILURE(ConnectPair(listener, receiver, sender, [](int fd) {
    const int room = 8 << 20;
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room), 0);
  }));
  ExchangeSessionKey(sender, receiver, 0);

  sender.set_background_work_event();
  ASSERT_TRUE(receiver.WaitMessages(1));
  EXPECT_EQ(receiver.messages()[0], message);
  ASSERT_EQ(calls.load(), 2);
  EXPECT_GT(at_second.load(), before.load() + message.size());
  EXPECT_EQ(at_second.load(), sender.sent_total());
}

// A handler that queues an answer and then works on for long (a page's merge) gets the answer
// out before its work when it asks for that: the peer has it while the handler still runs.
// Asked from any other thread, the call does nothing and the answer leaves as always.
TEST(ClientThreadTest, AnswerQueuedInAHandlerLeavesBeforeTheHandlerReturns) {
  log_capture log;
  platform::testing::LoopbackListener listener;
  RecordingClient asker;
  RecordingClient answerer;
  ASSERT_NO_FATAL_FAILURE(ConnectPair(listener, asker, answerer));

  const Bytes answer = Incompressible(3000, 7);
  std::atomic<int> arrived_during_work{-1};
  answerer.on_message_hook = [&](RecordingClient& self, const Bytes&) {
    EXPECT_TRUE(self.send(answer.data(), static_cast<uint32_t>(answer.size())));
    self.SendQueuedNow();
    // The long work: bounded, it ends as soon as the asker holds the answer.
    arrived_during_work = asker.WaitMessages(1, std::chrono::seconds(10)) ? 1 : 0;
  };
  const Bytes question = Incompressible(100, 3);
  answerer.SendQueuedNow();  // not the event thread: nothing happens
  ASSERT_TRUE(asker.send(question.data(), static_cast<uint32_t>(question.size())));
  ASSERT_TRUE(answerer.WaitMessages(1));
  EXPECT_EQ(arrived_during_work.load(), 1);
  ASSERT_TRUE(asker.WaitMessages(1));
  EXPECT_EQ(asker.messages().front(), answer);

  // Outside a handler the call is a no-op, and a queued message leaves at the next turn.
  answerer.on_message_hook = nullptr;
  ASSERT_TRUE(answerer.send(question.data(), static_cast<uint32_t>(question.size())));
  answerer.SendQueuedNow();
  ASSERT_TRUE(asker.WaitMessages(2));
  EXPECT_EQ(asker.messages().back(), question);
  EXPECT_EQ(asker.disconnects() + answerer.disconnects(), 0);
}

// A handler that works on for long reads the next messages' packages meanwhile when it asks
// for that: the bytes are read and opened during the handler, and the message they finish is
// handed up only after it, in order, before the ones behind it. Asked from any other thread,
// the call does nothing.
TEST(ClientThreadTest, MessagesReadAheadInAHandlerAreHandedUpAfterIt) {
  log_capture log;
  platform::testing::LoopbackListener listener;
  RecordingClient sender;
  RecordingClient reader;
  ASSERT_NO_FATAL_FAILURE(ConnectPair(listener, sender, reader));

  const Bytes first = Incompressible(100, 1);
  const Bytes large = Incompressible(300000, 2);  // many packages, more than one read
  const Bytes last = Incompressible(5000, 3);
  uint64_t read_in_handler = 0;
  bool handed_up_in_handler = true;
  reader.on_message_hook = [&](RecordingClient& self, const Bytes& message) {
    if (message != first) return;
    // The long work, bounded: it ends once the large message's bytes are in.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (self.received_total() < first.size() + large.size() &&
           std::chrono::steady_clock::now() < until) {
      self.ReadAheadNow();
    }
    read_in_handler = self.received_total();
    handed_up_in_handler = !self.messages().empty();
  };
  reader.ReadAheadNow();  // not the event thread: nothing happens
  // Two at first: the pieces of messages sent together may interleave, and a message is handed
  // up when its last piece is in.
  for (const Bytes* m : {&first, &large}) {
    ASSERT_TRUE(sender.send(m->data(), static_cast<uint32_t>(m->size())));
  }
  ASSERT_TRUE(reader.WaitMessages(2));
  EXPECT_GE(read_in_handler, first.size() + large.size());
  EXPECT_FALSE(handed_up_in_handler);
  ASSERT_TRUE(sender.send(last.data(), static_cast<uint32_t>(last.size())));
  ASSERT_TRUE(reader.WaitMessages(3));
  EXPECT_EQ(reader.messages(), (std::vector<Bytes>{first, large, last}));
  EXPECT_EQ(sender.disconnects() + reader.disconnects(), 0);
}

// Threads lent to accepted connections, kept after their loops end; or none to lend.
class lender : public client::loop_threads {
 public:
  explicit lender(bool lends) : lends_(lends) {}
  ~lender() override {
    for (std::thread& thread : threads_) thread.join();
  }
  bool run(std::function<void()> loop) override {
    ++asked_;
    if (!lends_) return false;
    threads_.emplace_back([loop = std::move(loop)] { loop(); });
    return true;
  }
  int asked() const { return asked_; }

 private:
  const bool lends_;
  int asked_ = 0;
  std::vector<std::thread> threads_;
};

// A server's accepted connection works in the crypto manager its services share, whose session
// outlives the connection, on a thread lent to it: messages pass both ways, and once the
// connection ends its loop is waited for though the thread lives on. With no thread to lend,
// the connection is refused: client_accept answers false, nothing runs, and the peer sees the
// socket closed.
TEST(ClientThreadTest, AnAcceptedConnectionRunsOnALentThreadInASharedSession) {
  log_capture log;
  vaulder_crypto_manager shared(0);
  shared.initialize_session();
  const int32_t session = shared.get_session();
  lender threads(true);
  client::services services;
  services.shared_crypto_manager = &shared;
  services.accept_threads = &threads;
  platform::testing::LoopbackListener listener;
  RecordingClient connecting;
  {
    RecordingClient accepting(services);
    ASSERT_NO_FATAL_FAILURE(ConnectPair(listener, connecting, accepting));
    EXPECT_EQ(threads.asked(), 1);
    EXPECT_EQ(&accepting.get_crypto_manager(), &shared);
    const Bytes there = Numbered(1, 2);
    const Bytes back = Numbered(3, 4);
    ASSERT_TRUE(connecting.send(there.data(), static_cast<uint32_t>(there.size())));
    ASSERT_TRUE(accepting.WaitMessages(1));
    ASSERT_TRUE(accepting.send(back.data(), static_cast<uint32_t>(back.size())));
    ASSERT_TRUE(connecting.WaitMessages(1));
    EXPECT_EQ(accepting.messages(), std::vector<Bytes>{there});
    EXPECT_EQ(connecting.messages(), std::vector<Bytes>{back});
    connecting.request_close();
    bool unexpected = false;
    ASSERT_TRUE(accepting.WaitDisconnected(unexpected));
    accepting.wait_for_event_thread();
  }
  EXPECT_EQ(shared.get_session(), session);
  connecting.wait_for_event_thread();

  lender none(false);
  services.accept_threads = &none;
  RecordingClient refused(services);
  RecordingClient peer;
  peer.set_options(client::kNoProxy, "", 0, "", ObfuscatedString(), "127.0.0.1", listener.port(),
                   30);
  ASSERT_TRUE(peer.client_connect());
  const int fd = accept(listener.fd(), nullptr, nullptr);
  ASSERT_GE(fd, 0);
  int error = 0;
  EXPECT_FALSE(refused.client_accept(platform::AdoptConnectedSocket(fd, error)));
  EXPECT_EQ(none.asked(), 1);
  bool unexpected = false;
  ASSERT_TRUE(peer.WaitDisconnected(unexpected));
  EXPECT_TRUE(unexpected);
  EXPECT_EQ(refused.connects(), 0);
  EXPECT_EQ(refused.disconnects(), 0);
  EXPECT_TRUE(log.contains("client::client_accept: no thread for the connection"));
  EXPECT_EQ(shared.get_session(), session);
  shared.close_session();
}

}  // namespace
}  // namespace transport_test

}  // namespace vaulder
