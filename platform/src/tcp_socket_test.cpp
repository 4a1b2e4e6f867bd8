/*
 * Exercises the sockets over real loopback connections, along with address lookup, the
 * fault-injecting socket fakes, the manual reset event and the fake clock. Since the sockets do
 * not block, the tests poll the descriptor before they expect a connect, data or a close to have
 * happened. The connection tests accept a connect that finishes at once as well as one still in
 * progress, because the kernel may do either.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/manual_reset_event.h"
#include "platform/monotonic_clock.h"
#include "platform/testing/faulty_sockets.h"
#include "platform/testing/loopback_listener.h"

namespace platform {
namespace {

using Listener = testing::LoopbackListener;

// Waits up to five seconds. poll also reports errors and hang-ups that were not asked for, so true
// means something happened, not that it succeeded; a refused connect returns true here and
// ConnectResult tells the rest.
bool WaitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, 5000) == 1;
}

TEST(TcpSocketTest, ConnectsSendsAndReceivesOverLoopback) {
  Listener listener;
  int error = 0;
  std::unique_ptr<TcpSocket> client = LinuxSockets().Create(error);
  ASSERT_NE(client, nullptr);
  uint32_t loopback = 0;
  ASSERT_TRUE(ParseDottedIpv4("127.0.0.1", loopback));
  const int started = client->Connect(loopback, listener.port());
  ASSERT_TRUE(started == 0 || started == EINPROGRESS) << started;
  ASSERT_TRUE(WaitFor(client->Descriptor(), POLLOUT));
  EXPECT_EQ(client->ConnectResult(), 0);
  // accept returns a blocking descriptor here; adopting it is what makes the Receive below answer
  // EAGAIN instead of hanging.
  std::unique_ptr<TcpSocket> server =
      AdoptConnectedSocket(accept(listener.fd(), nullptr, nullptr), error);
  ASSERT_NE(server, nullptr);

  uint8_t buffer[8] = {};
  EXPECT_EQ(server->Receive(buffer, sizeof(buffer), error), -1);
  EXPECT_EQ(error, EAGAIN);  // non-blocking: nothing waiting
  const uint8_t hello[] = {'h', 'i'};
  EXPECT_EQ(client->Send(hello, 2, error), 2);
  ASSERT_TRUE(WaitFor(server->Descriptor(), POLLIN));
  EXPECT_EQ(server->Receive(buffer, sizeof(buffer), error), 2);
  client.reset();
  ASSERT_TRUE(WaitFor(server->Descriptor(), POLLIN));
  EXPECT_EQ(server->Receive(buffer, sizeof(buffer), error), 0);  // the peer closed
  // No SIGPIPE on a send to a closed peer: the error comes back instead.
  long sent = 0;
  // The first send after the close can still succeed, since the kernel merely queues the bytes.
  // The peer's reset arrives afterwards and makes a later send fail, hence the loop.
  for (int i = 0; i < 100 && sent >= 0; ++i) sent = server->Send(hello, 2, error);
  EXPECT_EQ(sent, -1);
  EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
}

TEST(TcpSocketTest, RefusedConnectReportsTheError) {
  uint16_t port = 0;
  {
    Listener closed;  // a port nobody listens on once this closes
    port = closed.port();
  }
  int error = 0;
  std::unique_ptr<TcpSocket> client = LinuxSockets().Create(error);
  uint32_t loopback = htonl(INADDR_LOOPBACK);
  const int started = client->Connect(loopback, port);
  // Loopback may refuse at once or through the pending connect, so both routes must lead to
  // ECONNREFUSED.
  if (started == EINPROGRESS) {
    ASSERT_TRUE(WaitFor(client->Descriptor(), POLLOUT));
    EXPECT_EQ(client->ConnectResult(), ECONNREFUSED);
  } else {
    EXPECT_EQ(started, ECONNREFUSED);
  }
}

TEST(TcpSocketTest, ResolverAndDottedParse) {
  uint32_t address = 0;
  EXPECT_EQ(SystemResolver().ResolveIpv4("localhost", address), 0);
  EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
  // The .invalid top-level domain is reserved and never resolves.
  EXPECT_NE(SystemResolver().ResolveIpv4("no-such-host.invalid", address), 0);
  // A host name, a missing part, a part above 255 and a trailing space must each be turned down.
  for (const char* text : {"localhost", "1.2.3", "256.1.1.1", "", "1.2.3.4 "}) {
    EXPECT_FALSE(ParseDottedIpv4(text, address)) << text;
  }
  ASSERT_TRUE(ParseDottedIpv4("10.1.2.3", address));
  EXPECT_EQ(address, htonl(0x0A010203));
}

TEST(TcpSocketTest, FaultySocketsInjectAtTheChosenCall) {
  Listener listener;
  testing::SocketFaults faults;
  // With one byte per send and a failure at the third call, sending three bytes gives 1, 1 and
  // then -1.
  faults.max_send = 1;
  faults.fail_send_at = 3;
  faults.send_error = ECONNRESET;
  testing::FaultySockets sockets(faults);
  int error = 0;
  std::unique_ptr<TcpSocket> client = sockets.Create(error);
  ASSERT_NE(client, nullptr);
  const int started = client->Connect(htonl(INADDR_LOOPBACK), listener.port());
  ASSERT_TRUE(started == 0 || started == EINPROGRESS);
  ASSERT_TRUE(WaitFor(client->Descriptor(), POLLOUT));
  const uint8_t bytes[] = {1, 2, 3};
  EXPECT_EQ(client->Send(bytes, 3, error), 1);
  EXPECT_EQ(client->Send(bytes, 3, error), 1);
  EXPECT_EQ(client->Send(bytes, 3, error), -1);
  EXPECT_EQ(error, ECONNRESET);
  // The failed send is counted too.
  EXPECT_EQ(sockets.counters().sends.load(), 3);

  testing::SocketFaults refuse;
  refuse.create_error = EMFILE;
  testing::FaultySockets none(refuse);
  EXPECT_EQ(none.Create(error), nullptr);
  EXPECT_EQ(error, EMFILE);

  testing::TableResolver resolver;
  resolver.Add("server", 0x0100007F);
  uint32_t address = 0;
  EXPECT_EQ(resolver.ResolveIpv4("server", address), 0);
  EXPECT_EQ(address, 0x0100007Fu);
  EXPECT_EQ(resolver.ResolveIpv4("other", address), EAI_NONAME);
}

TEST(ManualResetEventTest, StaysSetUntilReset) {
  ManualResetEvent event;
  ASSERT_TRUE(event.Valid());
  EXPECT_FALSE(event.IsSet());
  event.Set();
  // The second Set adds nothing: the single Reset below must clear the event, which a counting
  // semaphore would not do.
  event.Set();
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.IsSet());  // looking does not consume it
  event.Reset();
  EXPECT_FALSE(event.IsSet());
  event.Reset();  // resetting a clear event is harmless
  EXPECT_FALSE(event.IsSet());
}

TEST(MonotonicClockTest, FakeClockWakesWatchers) {
  FakeMonotonicClock clock(500);
  ManualResetEvent moved;
  clock.Watch(&moved);
  EXPECT_EQ(clock.NowMilliseconds(), 500);
  clock.Advance(250);
  EXPECT_EQ(clock.NowMilliseconds(), 750);
  EXPECT_TRUE(moved.IsSet());
  // Cleared before Unwatch so that the last Advance would show up if the event were still being
  // watched.
  moved.Reset();
  clock.Unwatch(&moved);
  clock.Advance(1);
  EXPECT_FALSE(moved.IsSet());
  const int64_t a = SystemMonotonicClock().NowMilliseconds();
  // Two readings may fall in the same millisecond, so equal values must pass.
  EXPECT_LE(a, SystemMonotonicClock().NowMilliseconds());
}

}  // namespace
}  // namespace platform
