// Key signing end to end: one in-process test server over an office whose members have not
// signed each other's keys, and three engine clients behind the engine port, logged in as the
// Security Officer A (user01), B (user02) and C (user03). C signs A transitively in the key
// signing dialog, A signs B, each array goes to the server as action 5 sends it; C hears of
// A's signature (notice 38, users changed) and then trusts B indirectly. The fingerprint the
// port gives is checked against the test's own from the key set's digest, and the on-demand
// dialog runs over B's two untrusted members.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <QApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/core/engine_port.h"
#include "app/records/office_options.h"
#include "app/testing/logged_in_office.h"
#include "app/testing/users_fixtures.h"
#include "app/users/fingerprint_dialog.h"
#include "app/users/key_signing_dialogs.h"
#include "app/users/users_seams.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/objects/key_fingerprint.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder::client_testing::event_recorder;
using vaulder::client_testing::eventually;
using vaulder::test_peer::office;

// The central interface of one member's session as the users area sees it.
class PortCentral final : public UsersCentral {
 public:
  PortCentral(EnginePort& port, std::string user) : engine_(port), user_(std::move(user)) {
    options_.Configured = true;
    options_.SecurityLevel = 0;
  }
  const COfficeOptions& GetOfficeOptions() override { return options_; }
  std::string GetUserName() override { return user_; }
  void DebugLog(const std::string&) override {}
  void ShowWarningDialog(int32_t, QWidget*) override {}
  UsersKeysPort& Engine() override { return engine_; }

 private:
  UsersKeysPort& engine_;
  COfficeOptions options_;
  std::string user_;
};

// A logged-in member (its port and recorder the suite's office's) with its central interface.
struct Member {
  std::string name;
  event_recorder* recorder = nullptr;
  EnginePort* port = nullptr;
  std::unique_ptr<PortCentral> central;
};

class KeySigningServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::LoggedInOfficeOptions options;
    options.office.user_count = 3;
    options.office.object_count = 0;
    options.office.with_key_set_signatures = false;
    options.folder = "vaulder_key_signing_server_test";
    login_ = new testing::LoggedInOffice(std::move(options));
    ASSERT_EQ(login_->failure(), "");
    office_ = &login_->office();
    members_ = new std::vector<Member>(3);
    for (size_t i = 0; i < 3; ++i) {
      Member& m = (*members_)[i];
      m.name = login_->member(i).name;
      m.recorder = login_->member(i).recorder.get();
      m.port = login_->member(i).port.get();
      m.central = std::make_unique<PortCentral>(*m.port, m.name);
    }
  }
  static void TearDownTestSuite() {
    delete members_;
    delete login_;
  }

 protected:
  KeySigningServerTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
  }
  ~KeySigningServerTest() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  static Member& A() { return (*members_)[0]; }
  static Member& B() { return (*members_)[1]; }
  static Member& C() { return (*members_)[2]; }

  // The member's list of the office's users with trust calculated from the member.
  static std::unique_ptr<vaulder_user_info> Users(Member& m) {
    std::unique_ptr<vaulder_user_info> users;
    EXPECT_TRUE(m.port->get_user_info(users));
    EXPECT_TRUE(m.port->calculate_trust(*users));
    return users;
  }
  // Sends the array as the pump sends action 5 and waits for the answer.
  static int32_t Send(Member& m, const SignatureArray& signatures) {
    int32_t id = -1;
    if (!m.port->request_set_user_key_signatures(signatures, id)) return -1;
    int32_t code = 0;
    eventually([&] {
      for (const vaulder::engine_event& e : m.recorder->events()) {
        if ((e.code == vaulder::kEventRequestSucceeded || e.code == vaulder::kEventRequestFailed) &&
            e.parameter == id) {
          code = e.code;
          return true;
        }
      }
      return false;
    });
    return code;
  }
  // Signatures by `signer` on the server's record of `user`'s current key set.
  static int ServerSignaturesBy(const std::string& user, const std::string& signer) {
    std::unique_ptr<vaulder_user> record = office_->find_user(user);
    const vaulder_key_set& current = record->get_key_set(record->get_key_set_count() - 1);
    int count = 0;
    for (const auto& signature : current.get_signatures()) {
      if (signature->get_signer_name() == signer) ++count;
    }
    return count;
  }
  static void Select(CKeySigningDialog& dialog, const std::string& name) {
    ASSERT_TRUE(dialog.Tree()->SelectNode(dialog.Tree()->tree().FindUserNode(name)));
  }

  static testing::LoggedInOffice* login_;
  static office* office_;
  static std::vector<Member>* members_;

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  testing::RecordingUsersDialogs dialogs_;
};

testing::LoggedInOffice* KeySigningServerTest::login_ = nullptr;
office* KeySigningServerTest::office_ = nullptr;
std::vector<Member>* KeySigningServerTest::members_ = nullptr;

TEST_F(KeySigningServerTest, TheFingerprintIsTheDigestsSha1InGroupsAndWords) {
  auto users = Users(C());
  vaulder_user& a = *users->lookup(A().name, true);
  const vaulder_key_set& key_set = a.get_key_set(a.get_key_set_count() - 1);
  std::string hex, words;
  ASSERT_TRUE(C().port->get_key_set_fingerprint(key_set, hex, words));

  vaulder_crypto_manager manager(0);
  manager.initialize_session();
  ClearBuffer digest;
  key_set.get_digest(manager, office_->level(), digest);
  uint8_t sha1[SHA_DIGEST_LENGTH];
  SHA1(digest.GetData(), digest.GetSize(), sha1);
  std::string own_hex, own_words;
  for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", sha1[i]);
    if (i != 0 && i % 4 == 0) own_hex += ' ';
    own_hex += two;
    own_words += (i != 0 ? " " : "") + std::string(vaulder::KeyFingerprintWord(sha1[i]));
  }
  EXPECT_EQ(hex, own_hex);
  EXPECT_EQ(words, own_words);

  // The sheet shows them as they are.
  CFingerprintDialog sheet(a, nullptr, *C().central);
  sheet.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet.KeyPage()->Field(1163)->text().toStdString(), own_hex);
  EXPECT_EQ(sheet.KeyPage()->Words()->toPlainText().toStdString(), own_words);
  EXPECT_EQ(sheet.KeyPage()->Field(1158)->text(), "1");
  EXPECT_EQ(sheet.TrustPage()->Level()->text(), "Untrusted");
}

TEST_F(KeySigningServerTest, SignaturesReachTheServerAndTrustFollowsThem) {
  // C signs the Security Officer A transitively, twice: one record, A's image at once.
  auto c_users = Users(C());
  ASSERT_EQ(c_users->lookup(A().name, true)->get_trust_path().level, 1);
  SignatureArray c_signatures;
  {
    CKeySigningDialog dialog(c_users.get(), *C().central, C().name, office_->name(), c_signatures);
    dialog.show();
    QCoreApplication::processEvents();
    const UsersTreeNode* a_node = dialog.Tree()->tree().FindUserNode(A().name);
    EXPECT_EQ(a_node->image, kImageUntrusted);
    dialogs_.transitive = true;
    for (int i = 0; i < 2; ++i) {
      Select(dialog, A().name);
      dialog.Button(32784)->click();
    }
    EXPECT_EQ(dialog.Tree()->tree().FindUserNode(A().name)->image, kImageFullyTrusted);
    EXPECT_EQ(dialog.Tree()->tree().FindUserNode(B().name)->image, kImageUntrusted);
    dialog.Button(1)->click();
    EXPECT_EQ(dialog.result(), kIdOk);
  }
  ASSERT_EQ(c_signatures.size(), 1u);
  EXPECT_EQ(c_signatures[0]->user_name, A().name);
  EXPECT_EQ(c_signatures[0]->signature.get_kind(), 2);
  C().recorder->clear();
  ASSERT_EQ(Send(C(), c_signatures), vaulder::kEventRequestSucceeded);
  EXPECT_EQ(ServerSignaturesBy(A().name, C().name), 1);

  // A signs B (not an officer: an ordinary signature) through the same logic.
  auto a_users = Users(A());
  SignatureArray a_signatures;
  KeySigning signing(*a_users, *A().central, A().name, a_signatures);
  dialogs_.transitive = false;
  ASSERT_EQ(signing.SignKey(*a_users->lookup(B().name, true), nullptr), SignOutcome::kSigned);
  EXPECT_EQ(a_users->lookup(B().name, true)->get_trust_path().level, 3);
  ASSERT_EQ(Send(A(), a_signatures), vaulder::kEventRequestSucceeded);
  EXPECT_EQ(ServerSignaturesBy(B().name, A().name), 1);

  // C hears of A's change and now trusts B indirectly, through A.
  ASSERT_TRUE(C().recorder->wait_for(vaulder::kEventUsersChanged, 30));
  ASSERT_TRUE(eventually([&] {
    auto users = Users(C());
    return users->lookup(B().name, true)->get_trust_path().level == 2;
  }));
  auto after = Users(C());
  EXPECT_EQ(after->lookup(A().name, true)->get_trust_path().level, 3);
}

TEST_F(KeySigningServerTest, OnDemandOverTwoUntrustedMembers) {
  // B trusts nobody but itself: A and C are untrusted to B.
  auto b_users = Users(B());
  vaulder_object_share_list list;
  list.set_permissions(A().name, kPermissionAuthor);
  list.set_permissions(B().name, kPermissionManager);
  list.set_permissions(C().name, kPermissionReader);
  ASSERT_EQ(list.get_trust_level(*b_users), 1);
  {
    // Cancel after signing leaves both the list and the array as they were.
    SignatureArray signatures;
    CKeySigningOnDemandDialog dialog(*B().central, *b_users, true, list, signatures);
    dialog.show();
    dialog.Tree()->SelectNode(dialog.Tree()->tree().FindUserNode(A().name));
    dialog.Button(32784)->click();
    EXPECT_EQ(dialog.signing().own_signatures().size(), 1u);
    dialog.Button(2)->click();
    EXPECT_TRUE(signatures.empty());
    EXPECT_EQ(list.get_share_count(), 3);
  }
  SignatureArray signatures;
  std::vector<std::string> removed;
  CKeySigningOnDemandDialog dialog(*B().central, *b_users, true, list, signatures, nullptr,
                                   &removed);
  dialog.show();
  QCoreApplication::processEvents();
  dialog.Tree()->SelectNode(dialog.Tree()->tree().FindUserNode(A().name));
  dialog.Button(32784)->click();
  EXPECT_FALSE(dialog.Button(1)->isEnabled());
  dialog.Tree()->SelectNode(dialog.Tree()->tree().FindUserNode(C().name));
  boxes_.SetNextAnswer(QMessageBox::Yes);
  dialog.Button(1063)->click();
  ASSERT_TRUE(dialog.Button(1)->isEnabled());
  dialog.Button(1)->click();
  EXPECT_EQ(dialog.result(), kIdOk);
  EXPECT_EQ(list.get_share_count(), 2);
  EXPECT_FALSE(list.is_shared_with(C().name));
  ASSERT_EQ(signatures.size(), 1u);
  EXPECT_EQ(signatures[0]->user_name, A().name);
  EXPECT_EQ(removed, std::vector<std::string>{C().name});
  // The caller's own user list was not signed in: the dialog worked on copies.
  EXPECT_EQ(b_users->lookup(A().name, true)->get_trust_path().level, 1);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
