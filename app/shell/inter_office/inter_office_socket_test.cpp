// The inter-office sockets of two instances in one folder: the sender side runs on a thread of
// its own (it blocks as the real sender does) while the listeners answer on the test's event
// loop. Peers that never send, never accept or never answer hold neither the listener nor the
// asking side's GUI thread: its longest pause is measured meanwhile.
#include "app/shell/inter_office/inter_office_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/testing/silent_listener.h"
#include "gui_components/testing/gui_pause_probe.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using testing::SilentListener;
using vaulder_gui::GuiPauseProbe;

// A raw connection to `path` that has sent `bytes` and then stays silent.
int SilentPeer(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The caller closes the returned descriptor. The connect completes through the listener's
  // backlog, so the test thread can call this before the event loop has accepted anything.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    ADD_FAILURE() << "no connection to " << path;
  }
  return fd;
}

// Runs `work` on another thread while this one serves the listeners.
template <typename T>
T WhileServing(std::function<T()> work) {
  std::future<T> result = std::async(std::launch::async, std::move(work));
  // qWaitFor keeps this thread's event loop turning, which the listeners need in order to answer.
  // Running `work` here directly would block that loop, and each request would end at its deadline
  // instead.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      20000));
  return result.get();
}

// Gives each test an empty owner-only folder, named after the process so that test programs
// running at the same time do not share one.
class InterOfficeSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vaulder_inter_office_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    ASSERT_TRUE(PrepareInterOfficeSocketFolder(folder_.string()));
  }
  void TearDown() override { fs::remove_all(folder_); }

  // `pid` is only the ending of a name, so one process can play several instances. It need not
  // match a real process number.
  std::string Path(const std::string& pid) const {
    return (folder_ / (std::string(kInterOfficeSocketName) + "-" + pid)).string();
  }
  // The handlers read `accept` at each request, so a test can change its mind while the listener
  // runs. The atomic must outlive the listener that holds these handlers.
  InterOfficeListener::Handlers Handlers(const std::string& title, std::atomic<int>* accept) {
    InterOfficeListener::Handlers handlers;
    handlers.accept = [accept] { return accept->load(); };
    handlers.hand_over = [this, accept](const std::string& sender,
                                        const std::vector<uint8_t>& data) {
      // The same value steers accept and the taking itself: an instance that says no also leaves
      // the data alone.
      if (accept->load() != 1) return 0;
      received_.push_back(sender + ":" + std::string(data.begin(), data.end()));
      return 1;
    };
    handlers.title = [title] { return title; };
    handlers.dropped = [this, accept](const std::vector<uint8_t>& data) {
      if (accept->load() != 1) return 0;
      received_.push_back("dropped:" + std::string(data.begin(), data.end()));
      return 1;
    };
    return handlers;
  }

  fs::path folder_;
  // Filled by the handlers, which run on the thread that turns the event loop, so the tests read
  // it without a lock.
  std::vector<std::string> received_;
};

TEST_F(InterOfficeSocketTest, AnotherInstanceIsFoundAskedAndGivenTheCopyFolder) {
  std::atomic<int> own_accepts{1}, other_accepts{0};
  InterOfficeListener own(Path("100"), Handlers("Vaulder - user01 - Office A", &own_accepts));
  InterOfficeListener other(Path("200"), Handlers("Vaulder - user02 - Office B", &other_accepts));
  ASSERT_TRUE(own.Listen());
  ASSERT_TRUE(other.Listen());
  // A name left by an instance that ended without removing it.
  {
    // Closing a bound socket leaves its name in the folder, and this one never listened. The
    // listing therefore meets a real socket file to which connecting fails.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string path = Path("300");
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    close(stale);
  }

  const std::vector<InterOfficeInstance> found = WhileServing<std::vector<InterOfficeInstance>>(
      [&] { return FindInterOfficeInstances(folder_.string(), own.Path(), 2000); });
  ASSERT_EQ(found.size(), 1u) << "not itself, not the stale name";
  EXPECT_EQ(found[0].path, other.Path());
  EXPECT_EQ(found[0].title, "Vaulder - user02 - Office B");

  EXPECT_FALSE(WhileServing<bool>([&] { return AskInterOfficeAccept(other.Path(), 2000); }));
  // The zero at the end must arrive as well: data is carried by its length, not up to a
  // terminator.
  std::vector<uint8_t> payload = {'/', 't', 'm', 'p', '/', 'c', 'o', 'p', 'y', 0};
  EXPECT_FALSE(
      WhileServing<bool>([&] { return SendInterOfficeHandOver(other.Path(), payload, 2000); }));
  EXPECT_TRUE(received_.empty()) << "a refusing instance takes nothing";

  other_accepts = 1;
  EXPECT_TRUE(WhileServing<bool>([&] { return AskInterOfficeAccept(other.Path(), 2000); }));
  EXPECT_TRUE(
      WhileServing<bool>([&] { return SendInterOfficeHandOver(other.Path(), payload, 2000); }));
  ASSERT_EQ(received_.size(), 1u);
  // The sender is this process's own number, not the 100 or 200 of the file names, because it
  // comes from the connection's credentials.
  EXPECT_EQ(received_[0],
            "pid " + std::to_string(getpid()) + ":" + std::string(payload.begin(), payload.end()));

  // The instance documents were dragged from is asked to send them.
  const std::vector<uint8_t> drop = {'t', 0, 'p'};
  EXPECT_TRUE(WhileServing<bool>([&] { return SendInterOfficeDropped(other.Path(), drop, 2000); }));
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[1], "dropped:" + std::string(drop.begin(), drop.end()));
  // Switched back to refusing, to show that a drop follows the current value and not the earlier
  // yes.
  other_accepts = 0;
  EXPECT_FALSE(
      WhileServing<bool>([&] { return SendInterOfficeDropped(other.Path(), drop, 2000); }));

  // The bare name left above cannot be connected to, which counts as a plain no.
  EXPECT_FALSE(WhileServing<bool>([&] { return AskInterOfficeAccept(Path("300"), 2000); }));
}

TEST_F(InterOfficeSocketTest, MalformedOrOversizedRequestsAreRefused) {
  std::atomic<int> accepts{1};
  InterOfficeListener listener(Path("100"), Handlers("Vaulder", &accepts));
  ASSERT_TRUE(listener.Listen());
  // What a raw peer gets back for `request` (empty: the connection was dropped).
  auto raw = [&](std::vector<uint8_t> request) {
    // `request` is copied into the work because it runs on another thread. Plain blocking calls
    // are enough there, as this thread keeps serving.
    return WhileServing<std::vector<uint8_t>>([&, request] {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path, listener.Path().data(), listener.Path().size());
      std::vector<uint8_t> answer;
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
          send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        // Ends the sending half, so a request that is too short is met by an end of stream at once
        // rather than by the listener's one-second deadline. The answer can still come back.
        shutdown(fd, SHUT_WR);
        uint8_t buffer[16];
        ssize_t got;
        // Reads until the listener closes, so the result holds everything that was sent back, and
        // stays empty when there was no answer.
        while ((got = recv(fd, buffer, sizeof(buffer), 0)) > 0) {
          answer.insert(answer.end(), buffer, buffer + got);
        }
      }
      close(fd);
      return answer;
    });
  };
  // Longer than a hand-over may be: refused before any of it is read.
  EXPECT_EQ(raw({2, 0x01, 0x00, 0x01, 0x00}), std::vector<uint8_t>{0});
  // Shorter than it says: dropped without an answer.
  EXPECT_TRUE(raw({2, 10, 0, 0, 0, 'a', 'b'}).empty());
  // Kind 9 has no length, so it counts as whole after its single byte and reaches the default case
  // of Answer.
  EXPECT_TRUE(raw({9}).empty()) << "an unknown request";
  // Neither the oversized nor the cut-off request may have got as far as a handler.
  EXPECT_TRUE(received_.empty());
  // The listener still serves afterwards.
  EXPECT_EQ(raw({1}), std::vector<uint8_t>{1});
}

TEST_F(InterOfficeSocketTest, AFolderOthersMayEnterIsNotUsed) {
  // Adds a single bit for the group, giving 0710: the right to enter is enough for a refusal, even
  // without reading or writing.
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec);
  EXPECT_FALSE(PrepareInterOfficeSocketFolder(folder_.string()));
  // Refused before the folder is walked, so no instance is asked. The empty own path excludes
  // nothing and is not the cause of the empty result.
  EXPECT_TRUE(FindInterOfficeInstances(folder_.string(), std::string(), 100).empty());
  fs::permissions(folder_, fs::perms::owner_all);
  EXPECT_TRUE(PrepareInterOfficeSocketFolder(folder_.string()));
  // A link in the folder's place is not followed.
  const fs::path link = folder_.string() + "-link";
  // Clears a link that an interrupted earlier run may have left, which would make creating it
  // fail.
  fs::remove(link);
  fs::create_directory_symlink(folder_, link);
  // The folder behind the link has just passed the same check, so it is the link itself that is
  // turned down.
  EXPECT_FALSE(PrepareInterOfficeSocketFolder(link.string()));
  fs::remove(link);
  // A relative name is rejected before mkdir, so nothing is made in the working directory.
  EXPECT_FALSE(PrepareInterOfficeSocketFolder("relative/folder"));
}

TEST_F(InterOfficeSocketTest, SilentPeersNeitherHoldTheListenerNorKeepOthersWaiting) {
  std::atomic<int> accepts{1};
  InterOfficeListener listener(Path("100"), Handlers("Vaulder", &accepts));
  ASSERT_TRUE(listener.Listen());
  GuiPauseProbe probe;
  // One sends nothing, one half a hand-over's length, one a hand-over shorter than it says.
  const std::vector<int> silent = {SilentPeer(listener.Path(), {}),
                                   SilentPeer(listener.Path(), {2, 10}),
                                   SilentPeer(listener.Path(), {2, 10, 0, 0, 0, 'a'})};
  // The connections are counted only once the event loop has accepted them, so the loop has to
  // turn before the number can be compared.
  ASSERT_TRUE(
      GuiPauseProbe::RunUntil([&] { return listener.WaitingPeers() == silent.size(); }, 5000));
  // Another instance is answered at once meanwhile.
  std::future<bool> asked =
      std::async(std::launch::async, [&] { return AskInterOfficeAccept(listener.Path(), 2000); });
  ASSERT_TRUE(GuiPauseProbe::RunUntil(
      [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5000));
  EXPECT_TRUE(asked.get());
  // The answered connection has left the set again, and the three silent ones remain. This relies
  // on the steps since their accept taking less than the one second each is given.
  EXPECT_EQ(listener.WaitingPeers(), silent.size());
  // A second after its connection each silent one is dropped.
  EXPECT_TRUE(GuiPauseProbe::RunUntil([&] { return listener.WaitingPeers() == 0; }, 5000));
  for (const int fd : silent) {
    pollfd closed = {fd, POLLIN, 0};
    ASSERT_EQ(poll(&closed, 1, 5000), 1) << "told at once";
    uint8_t byte = 0;
    // 0 is the end of the stream. An answer byte would give 1, and a connection still open with
    // nothing to read would give -1.
    EXPECT_EQ(recv(fd, &byte, 1, MSG_DONTWAIT), 0) << "closed without an answer";
    close(fd);
  }
  // Far below the one second that a silent peer is given: a listener that waited inside a read for
  // one of them would go over it.
  EXPECT_LT(probe.LongestPauseMs(), 100);
  EXPECT_TRUE(received_.empty());
}

TEST_F(InterOfficeSocketTest, TheListingAsksEveryInstanceAtOnce) {
  std::atomic<int> accepts{1};
  InterOfficeListener other(Path("200"), Handlers("Vaulder - user02 - Office B", &accepts));
  ASSERT_TRUE(other.Listen());
  SilentListener full(Path("301"), true);
  SilentListener silent_a(Path("302"), false);
  SilentListener silent_b(Path("303"), false);
  ASSERT_TRUE(full.Ready(true));
  ASSERT_TRUE(silent_a.Ready(false) && silent_b.Ready(false));
  // Asked together, the listing should take about one such span; the bound below leaves room for a
  // slow machine while still telling it from three in a row.
  constexpr int kTimeoutMs = 1000;
  QElapsedTimer clock;
  clock.start();
  const std::vector<InterOfficeInstance> found = WhileServing<std::vector<InterOfficeInstance>>(
      [&] { return FindInterOfficeInstances(folder_.string(), Path("100"), kTimeoutMs); });
  // Asked one after another, the three that never answer would take three deadlines.
  EXPECT_LT(clock.elapsed(), 3 * kTimeoutMs);
  // Only the instance that answered is listed. The others are left out without spoiling its title.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, other.Path());
  EXPECT_EQ(found[0].title, "Vaulder - user02 - Office B");
}

TEST_F(InterOfficeSocketTest, AGoneRequesterCancelsWhatItStillWaitsFor) {
  std::atomic<int> accepts{1};
  InterOfficeListener other(Path("200"), Handlers("Vaulder", &accepts));
  ASSERT_TRUE(other.Listen());
  SilentListener full(Path("301"), true);
  SilentListener silent(Path("302"), false);
  ASSERT_TRUE(full.Ready(true) && silent.Ready(false));
  // Declared ahead of the requester because the callbacks hold a reference to it.
  std::vector<std::string> outcomes;
  GuiPauseProbe probe;
  QElapsedTimer clock;
  clock.start();
  {
    InterOfficeRequests requests;
    // Builds one callback per target, so each entry shows which request ended and how.
    const auto note = [&outcomes](const std::string& who) {
      return [&outcomes, who](bool sent) { outcomes.push_back(who + (sent ? " sent" : " not")); };
    };
    const std::vector<uint8_t> drop = {'t', 0, 'p'};
    requests.SendDropped(other.Path(), drop, note("other"));
    requests.SendDropped(full.Path(), drop, note("full"));
    requests.SendDropped(silent.Path(), drop, note("silent"));
    // Still 3 even if the first answer is already in: a request leaves the count in Finished,
    // which needs the event loop to turn.
    EXPECT_EQ(requests.Running(), 3u);
    // Only the serving instance can bring an outcome this soon; the other two would need their
    // full deadline.
    ASSERT_TRUE(GuiPauseProbe::RunUntil([&] { return !outcomes.empty(); }, 5000));
    EXPECT_EQ(requests.Running(), 2u);
  }
  // The two that never answer were cancelled with their requester, well before their deadline.
  EXPECT_LT(clock.elapsed(), kInterOfficeAnswerMs);
  // Gives anything still queued the chance to run, so a callback that outlived its requester would
  // show up in the comparison below.
  QCoreApplication::processEvents();
  EXPECT_EQ(outcomes, std::vector<std::string>{"other sent"});
  // The zero byte is added as a string of length 1 because a plain literal would end at it and
  // lose the "p".
  EXPECT_EQ(received_, std::vector<std::string>{"dropped:t" + std::string(1, '\0') + "p"});
  EXPECT_LT(probe.LongestPauseMs(), 100);
}

TEST(InterOfficeSocketPathTest, OnlyAnotherInstancesSocketBesideThisOneIsEverAsked) {
  const std::string own = "/run/user/1000/Vaulder/VaulderAcceptInterOfficeExport-100";
  // None of these paths has to exist, as only the text is judged. The rows cover another folder, a
  // deeper level, a bare prefix with no ending, a different name and a detour through "..".
  const struct {
    std::string path;
    bool other;
  } cases[] = {
      {"/run/user/1000/Vaulder/VaulderAcceptInterOfficeExport-200", true},
      {own, false},
      {"/tmp/VaulderAcceptInterOfficeExport-200", false},
      {"/run/user/1000/Vaulder/sub/VaulderAcceptInterOfficeExport-200", false},
      {"/run/user/1000/Vaulder/VaulderAcceptInterOfficeExport-200/x", false},
      {"/run/user/1000/Vaulder/VaulderAcceptInterOfficeExport-", false},
      {"/run/user/1000/Vaulder/other-200", false},
      {"/run/user/1000/Vaulder/../Vaulder/VaulderAcceptInterOfficeExport-200", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOtherInstanceSocket(own, c.path), c.other) << c.path;
  // The first row is accepted with a real own path, so the refusal here comes from the empty one
  // alone.
  EXPECT_FALSE(IsOtherInstanceSocket("", cases[0].path)) << "an instance without a socket";
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
