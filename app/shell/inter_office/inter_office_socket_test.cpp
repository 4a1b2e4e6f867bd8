// The inter-office sockets of two instances in one folder: the sender side runs on a thread of
// its own (it blocks as the real sender does) while the listeners answer on the test's event
// loop.
#include "app/shell/inter_office/inter_office_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// Runs `work` on another thread while this one serves the listeners.
template <typename T>
T WhileServing(std::function<T()> work) {
  std::future<T> result = std::async(std::launch::async, std::move(work));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      20000));
  return result.get();
}

class InterOfficeSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vaulder_inter_office_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    ASSERT_TRUE(PrepareInterOfficeSocketFolder(folder_.string()));
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string& pid) const {
    return (folder_ / (std::string(kInterOfficeSocketName) + "-" + pid)).string();
  }
  InterOfficeListener::Handlers Handlers(const std::string& title, std::atomic<int>* accept) {
    InterOfficeListener::Handlers handlers;
    handlers.accept = [accept] { return accept->load(); };
    handlers.hand_over = [this, accept](const std::string& sender,
                                        const std::vector<uint8_t>& data) {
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
  std::vector<uint8_t> payload = {'/', 't', 'm', 'p', '/', 'c', 'o', 'p', 'y', 0};
  EXPECT_FALSE(
      WhileServing<bool>([&] { return SendInterOfficeHandOver(other.Path(), payload, 2000); }));
  EXPECT_TRUE(received_.empty()) << "a refusing instance takes nothing";

  other_accepts = 1;
  EXPECT_TRUE(WhileServing<bool>([&] { return AskInterOfficeAccept(other.Path(), 2000); }));
  EXPECT_TRUE(
      WhileServing<bool>([&] { return SendInterOfficeHandOver(other.Path(), payload, 2000); }));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0],
            "pid " + std::to_string(getpid()) + ":" + std::string(payload.begin(), payload.end()));

  // The instance documents were dragged from is asked to send them.
  const std::vector<uint8_t> drop = {'t', 0, 'p'};
  EXPECT_TRUE(WhileServing<bool>([&] { return SendInterOfficeDropped(other.Path(), drop, 2000); }));
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[1], "dropped:" + std::string(drop.begin(), drop.end()));
  other_accepts = 0;
  EXPECT_FALSE(
      WhileServing<bool>([&] { return SendInterOfficeDropped(other.Path(), drop, 2000); }));

  EXPECT_FALSE(WhileServing<bool>([&] { return AskInterOfficeAccept(Path("300"), 2000); }));
}

TEST_F(InterOfficeSocketTest, MalformedOrOversizedRequestsAreRefused) {
  std::atomic<int> accepts{1};
  InterOfficeListener listener(Path("100"), Handlers("Vaulder", &accepts));
  ASSERT_TRUE(listener.Listen());
  // What a raw peer gets back for `request` (empty: the connection was dropped).
  auto raw = [&](std::vector<uint8_t> request) {
    return WhileServing<std::vector<uint8_t>>([&, request] {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path, listener.Path().data(), listener.Path().size());
      std::vector<uint8_t> answer;
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
          send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        shutdown(fd, SHUT_WR);
        uint8_t buffer[16];
        ssize_t got;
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
  EXPECT_TRUE(raw({9}).empty()) << "an unknown request";
  EXPECT_TRUE(received_.empty());
  // The listener still serves afterwards.
  EXPECT_EQ(raw({1}), std::vector<uint8_t>{1});
}

TEST_F(InterOfficeSocketTest, AFolderOthersMayEnterIsNotUsed) {
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_exec);
  EXPECT_FALSE(PrepareInterOfficeSocketFolder(folder_.string()));
  EXPECT_TRUE(FindInterOfficeInstances(folder_.string(), std::string(), 100).empty());
  fs::permissions(folder_, fs::perms::owner_all);
  EXPECT_TRUE(PrepareInterOfficeSocketFolder(folder_.string()));
  // A link in the folder's place is not followed.
  const fs::path link = folder_.string() + "-link";
  fs::remove(link);
  fs::create_directory_symlink(folder_, link);
  EXPECT_FALSE(PrepareInterOfficeSocketFolder(link.string()));
  fs::remove(link);
  EXPECT_FALSE(PrepareInterOfficeSocketFolder("relative/folder"));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
