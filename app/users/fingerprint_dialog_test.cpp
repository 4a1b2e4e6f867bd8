// The fingerprint sheet and the signature viewer over the fake engine: the key page with and
// without an open session, the trust path read as a chain back to the logged-in user, an
// older key, the signature list's buttons, the recovery page, and the viewer's "Verified:".
#include "app/users/fingerprint_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/testing/users_fixtures.h"
#include "app/users/user_images.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_tree.h"
#include "engine/base/date_time_format.h"
#include "gui_components/popups/popup_registry.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::FakeUsersCentral;
using testing::FakeUsersEngine;
using testing::KeyState;
using testing::MakeUser;
using testing::RecordingUsersDialogs;

class FingerprintDialogTest : public ::testing::Test {
 protected:
  FingerprintDialogTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    // carol's current key (her second) is signed by bob (transitively) and by dave.
    testing::UserSpec spec{"carol", "Carol C", "Sales", "", KeyState::kUsable, 2};
    spec.older_keys = 1;
    spec.signatures = {{"bob", 0, 2, 1700000100}, {"dave", 1, 1, 1700000200}};
    carol_ = MakeUser(spec);
    carol_->set_officename("Orrinvale");
    // The engine's trust path: carol <- bob (signed 1700000100) <- alice, the logged-in user.
    carol_->get_trust_path().add_entry("alice", 1, 0, 1700000050);
    carol_->get_trust_path().add_entry("bob", 1, 0, 1700000100);
    directory_ = testing::MakeUserList({{"bob", "Bob B"}, {"dave", "Dave D"}});
    engine_.directory = directory_.get();
  }
  ~FingerprintDialogTest() override { vaulder_gui::PopupRegistry::SetCurrent(nullptr); }

  static std::vector<std::string> Rows(const QTreeWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      std::string row;
      for (int c = 0; c < list->columnCount(); ++c) {
        row += (c ? "|" : "") + list->topLevelItem(i)->text(c).toStdString();
      }
      out.push_back(row);
    }
    return out;
  }

  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  FakeUsersEngine engine_;
  FakeUsersCentral central_{engine_};
  RecordingUsersDialogs dialogs_;
  std::unique_ptr<vaulder_user> carol_;
  std::unique_ptr<vaulder_user_info> directory_;
};

TEST_F(FingerprintDialogTest, TheCurrentKeyWithItsChainAndSignatures) {
  CFingerprintDialog sheet(*carol_, nullptr, central_);
  sheet.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(sheet.windowTitle(), "Vaulder - Key Fingerprint for carol");
  EXPECT_EQ(sheet.Tabs()->count(), 3);
  EXPECT_EQ(sheet.Tabs()->tabText(0), "Signing Public Key");
  EXPECT_EQ(sheet.Close()->text(), "OK");
  CFingerprintPageKey& key = *sheet.KeyPage();
  EXPECT_EQ(key.Field(1054)->text(), "carol");
  EXPECT_EQ(key.Field(1447)->text(), "Carol C");
  EXPECT_EQ(key.Field(1003)->text(), "orrinvale");
  EXPECT_EQ(key.Field(1158)->text(), "2");
  EXPECT_EQ(key.Field(1159)->text(), QString::fromStdString(COfficeOptions::GetCurveName(0)));
  EXPECT_EQ(key.Field(1163)->text(), "0123ABCD 4567EF01 89ABCDEF 01234567 89ABCDEF");
  EXPECT_EQ(key.Words()->toPlainText(), "words of carol");
  EXPECT_FALSE(key.Field(1162)->text().isEmpty());

  CFingerprintPageTrust& trust = *sheet.TrustPage();
  EXPECT_EQ(trust.Level()->text(), "Indirectly trusted");
  EXPECT_EQ(trust.Icon()->pixmap().toImage(), UserImage(kImageIndirectlyTrusted).toImage());
  const std::string t1 = vaulder::DateTimeFormat(1700000100);
  const std::string t0 = vaulder::DateTimeFormat(1700000050);
  EXPECT_EQ(Rows(trust.TrustPath()),
            (std::vector<std::string>{"carol|bob|Yes|1|" + t1, "bob|alice|Yes|1|" + t0}));
  EXPECT_EQ(Rows(trust.Signatures()),
            (std::vector<std::string>{"bob|Yes|1|" + t1,
                                      "dave|No|2|" + vaulder::DateTimeFormat(1700000200)}));
  // A button works only with a selected row; it opens the signer's sheet at the signer's key.
  EXPECT_FALSE(trust.SignatureFingerprint()->isEnabled());
  trust.Signatures()->setCurrentItem(trust.Signatures()->topLevelItem(1));
  EXPECT_TRUE(trust.SignatureFingerprint()->isEnabled());
  trust.SignatureFingerprint()->click();
  EXPECT_EQ(dialogs_.calls.back(), "fingerprint dave");
  EXPECT_EQ(dialogs_.last_key_index, 1);
  trust.Signatures()->clearSelection();
  EXPECT_FALSE(trust.SignatureFingerprint()->isEnabled());
  EXPECT_EQ(sheet.RecoveryPage()->Total()->text(), "");
}

TEST_F(FingerprintDialogTest, AnOlderKeyAndNoSession) {
  engine_.session = false;
  CFingerprintDialog sheet(*carol_, nullptr, central_, 0);
  sheet.show();
  QCoreApplication::processEvents();
  // No open session: names only, no key data, no fingerprint.
  EXPECT_EQ(sheet.KeyPage()->Field(1054)->text(), "carol");
  EXPECT_EQ(sheet.KeyPage()->Field(1158)->text(), "");
  EXPECT_EQ(sheet.KeyPage()->Field(1163)->text(), "");
  // An older key is untrusted, without a trust path, with its own (no) signatures.
  EXPECT_EQ(sheet.TrustPage()->Level()->text(), "Untrusted");
  EXPECT_EQ(sheet.TrustPage()->ShownLevel(), 1);
  EXPECT_EQ(sheet.TrustPage()->TrustPath()->topLevelItemCount(), 0);
  EXPECT_EQ(sheet.TrustPage()->Signatures()->topLevelItemCount(), 0);

  // A key index the record lacks opens the sheet without key data instead of stopping.
  CFingerprintDialog missing(*carol_, nullptr, central_, 7);
  missing.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(missing.KeyPage()->Field(1158)->text(), "");
  EXPECT_EQ(missing.TrustPage()->Signatures()->topLevelItemCount(), 0);
}

// The recovery page of a user enrolled in account recovery: the agents in the record's order
// with their full names from the engine (none for one the engine does not know), the two
// numbers; for an older key nothing.
TEST_F(FingerprintDialogTest, TheRecoveryPageOfAnEnrolledUser) {
  testing::UserSpec spec{"carol", "Carol C", "Sales", "", KeyState::kUsable, 2};
  spec.older_keys = 1;
  spec.recovery_agents = {"dave", "bob", "erin"};
  spec.recovery_required = 2;
  const std::unique_ptr<vaulder_user> enrolled = MakeUser(spec);
  struct Row {
    int32_t key_index;
    std::vector<std::string> agents;
    const char* total;
    const char* required;
  };
  const std::vector<Row> rows = {
      {-1, {"bob|Bob B", "dave|Dave D", "erin|"}, "3", "2"},
      {1, {"bob|Bob B", "dave|Dave D", "erin|"}, "3", "2"},
      {0, {}, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key_index);
    CFingerprintDialog sheet(*enrolled, nullptr, central_, row.key_index);
    sheet.show();
    QCoreApplication::processEvents();
    CFingerprintPageRecovery& page = *sheet.RecoveryPage();
    EXPECT_EQ(Rows(page.Agents()), row.agents);
    EXPECT_EQ(page.Total()->text(), row.total);
    EXPECT_EQ(page.Required()->text(), row.required);
  }
}

TEST_F(FingerprintDialogTest, SignatureViewerVerifiedOnlyForAPassedCheckAndATrustedSigner) {
  const vaulder_digital_signature signature = testing::MakeSignature({"bob", 0, 0, 1700000300});
  struct Case {
    bool passed;
    int32_t signer_trust;
    const char* verified;
  };
  const Case cases[] = {{true, 3, "Yes"}, {true, 2, "Yes"}, {true, 1, "No"}, {false, 3, "No"}};
  for (const Case& c : cases) {
    auto signer = MakeUser({"bob", "Bob B", "", "", KeyState::kUsable, c.signer_trust});
    CSignatureDialog viewer(nullptr, central_, "This digital signature applies to the audit entry.",
                            *signer, signature, c.passed);
    viewer.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer.windowTitle(), "Vaulder - Signature");
    EXPECT_EQ(viewer.Field(1166)->text(), c.verified) << c.passed << " " << c.signer_trust;
    EXPECT_EQ(viewer.Field(1054)->text(), "bob");
    EXPECT_EQ(viewer.Field(1165)->text(),
              QString::fromStdString(vaulder::DateTimeFormat(1700000300)));
    EXPECT_EQ(viewer.Field(1171)->text(), "This digital signature applies to the audit entry.");
  }
  auto signer = MakeUser({"bob"});
  CSignatureDialog viewer(nullptr, central_, "note", *signer, signature, true);
  viewer.show();
  viewer.Fingerprint()->click();
  EXPECT_EQ(dialogs_.calls.back(), "fingerprint bob");
  EXPECT_EQ(dialogs_.last_key_index, 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
