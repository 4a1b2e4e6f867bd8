// Password reset and account recovery of the encryption master key, end to end between the
// managers of a user, a reset coordinator and recovery agents, on the engine library behind
// the recording shim (which checks that each engine call holds one of their locks).
#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/millisecond_ticks.h"
#include "engine/crypto/testing/key_chain_test_util.h"
#include "engine/crypto/testing/recording_quillon.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using manager = vaulder_crypto_manager;
using passphrase_ref = manager::reference<manager::passphrase_key_data>;
using master_ref = manager::reference<manager::master_key_data>;
using asym_ref = manager::reference<manager::asymmetric_key_data>;
using strings = std::vector<ObfuscatedString>;

using key_chain_test::FastTicks;
using key_chain_test::MasterBytes;

strings Strings(std::initializer_list<const char*> texts) {
  strings out;
  for (const char* t : texts) out.emplace_back(t);
  return out;
}

// Sizes are compared first, so indexing `b` by the positions of `a` stays in range.
bool SameStrings(const strings& a, const strings& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ObfuscatedString::Compare(a[i], b[i]) != 0) return false;
  }
  return true;
}

// A participant: a manager with an open session and one key pair of `level`.
struct party {
  // The wrapped private key in `blob` is dropped, since a party works only through the open handle
  // `key`.
  explicit party(int32_t level) {
    m.initialize_session();
    ClearBuffer blob;
    m.make_asymmetric_key(ClearBuffer("party passphrase"), level, public_key, blob, key);
  }
  // Declared before the manager, so it is destroyed after it. Only the address of `m` is taken
  // here, which is allowed before `m` is constructed.
  recording_quillon::watch watch{&m};
  manager m{0};
  ClearBuffer public_key;
  // Declared after the manager, so the handle is let go while its manager still exists.
  asym_ref key;
};

class CryptoManagerSplitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the first passphrase key is made, because hash counts are calibrated against
    // elapsed time and the tests expect fixed ones.
    SetMillisecondTickSourceForTesting(FastTicks);
    user_.initialize_session();
    ClearBuffer salt;
    int32_t count = 0;
    user_.make_passphrase_key(ObfuscatedString("user passphrase"), salt, count, passphrase_key_);
    // Overwritten by the second call; the tests use the master key handles and never unwrap them
    // from storage.
    ClearBuffer wrapped;
    user_.make_master_key(passphrase_key_, 2, wrapped, encryption_);
    user_.make_master_key(passphrase_key_, 2, wrapped, signing_);
  }
  void TearDown() override {
    SetMillisecondTickSourceForTesting(nullptr);
    // Runs before the fixture's members are destroyed, so it judges the engine calls made up to
    // the end of the test body.
    EXPECT_EQ(record_->lock_violations, 0) << testing::PrintToString(record_->violations);
  }

  // Declared first: installed before the managers below are made and removed after them.
  recording_quillon::scope record_;
  recording_quillon::watch watch_user_{&user_};
  manager user_{0};
  // The handles follow the manager in declaration order, so they are released before it goes away.
  passphrase_ref passphrase_key_;
  master_ref encryption_;
  master_ref signing_;
};

// What an enrolment hands back and the later steps need. The verifier and the QA key each have
// their own salt and count, although both come from the same questions and answers.
struct reset_material {
  ClearBuffer verifier_salt;
  int32_t verifier_count = 0;
  ClearBuffer verifier;
  ClearBuffer answers_package;
  ClearBuffer user_questions_package;
  ClearBuffer qa_key_salt;
  int32_t qa_key_count = 0;
  ClearBuffer first_share;
  ClearBuffer other_half_key;
  ClearBuffer second_share;
  ClearBuffer coordinator_questions_package;
  ClearBuffer master_key_package;
};

// Follows the second key S through three managers: the user encrypts it for the coordinator, the
// coordinator re-encrypts it for the returning user, and there it opens one share while the typed
// answers open the other.
TEST_F(CryptoManagerSplitsTest, PasswordResetEnrolAnswerAndRecover) {
  const strings questions = Strings({"Name of your first pet?", "Street you grew up on?"});
  const strings answers = Strings({"Mr. Whiskers", "Elm Street 1984"});
  reset_material r;
  user_.split_master_key_for_password_reset(
      encryption_, signing_, questions, answers, r.verifier_salt, r.verifier_count, r.verifier,
      r.answers_package, r.user_questions_package, r.qa_key_salt, r.qa_key_count, r.first_share,
      r.other_half_key, r.second_share, r.coordinator_questions_package, r.master_key_package);
  EXPECT_EQ(r.verifier.GetSize(), 64u);
  EXPECT_EQ(r.verifier_count, 16384);
  EXPECT_EQ(r.qa_key_count, 16384);
  // Both hashes run over the same text with the same count here, so the salt is what sets them
  // apart.
  EXPECT_NE(r.verifier_salt, r.qa_key_salt);
  EXPECT_EQ(r.master_key_package.GetSize(), 133u);
  EXPECT_EQ(r.master_key_package[4], 2);

  // The user reads the questions and answers back under the master keys.
  strings q_back;
  // Both output arrays must start empty; decrypting into a filled one is fatal.
  strings a_back;
  user_.decrypt_password_reset_questions_and_answers(
      encryption_, signing_, r.user_questions_package, r.answers_package, q_back, a_back);
  EXPECT_TRUE(SameStrings(q_back, questions));
  EXPECT_TRUE(SameStrings(a_back, answers));

  // The user hands the other half to a coordinator, who can read the questions.
  party coordinator(2);
  ClearBuffer for_coordinator;
  user_.distribute_other_half_for_password_reset(coordinator.public_key, encryption_,
                                                 r.other_half_key, for_coordinator);
  strings coordinator_questions;
  // The coordinator's private key yields S, which opens the coordinator's copy of the questions.
  // The answers are sealed under the signing key and stay out of reach.
  coordinator.m.decrypt_password_reset_questions(
      coordinator.key, for_coordinator, r.coordinator_questions_package, coordinator_questions);
  EXPECT_TRUE(SameStrings(coordinator_questions, questions));

  // Later, the user has forgotten the passphrase: a new key pair receives the other half
  // from the coordinator, and answers typed differently rebuild the master key.
  party returning(2);
  ClearBuffer for_returning;
  // The account-recovery call serves here too, since all it does is decrypt a symmetric key with
  // one key pair and encrypt it for another public key.
  coordinator.m.disclose_master_key_split_for_account_recovery(coordinator.key, for_coordinator,
                                                               returning.public_key, for_returning);
  const strings typed = Strings({"name of your first pet", "STREET YOU GREW UP ON"});
  // Only lowered letters and digits count: "Elm Street 1984" and "elm-street, 1984!" both become
  // "elmstreet1984".
  const strings typed_answers = Strings({"mr whiskers", "elm-street, 1984!"});
  // An assertion, because going on with answers that fail the check would end the whole test
  // process in the recovery below.
  ASSERT_TRUE(returning.m.check_password_reset_questions_and_answers(
      typed, typed_answers, r.verifier_salt, r.verifier_count, r.verifier));
  master_ref recovered;
  returning.m.recover_master_key_by_password_reset(
      for_returning, returning.key, r.second_share, typed, typed_answers, r.qa_key_salt,
      r.qa_key_count, r.first_share, r.master_key_package, recovered);
  EXPECT_EQ(MasterBytes(recovered), MasterBytes(encryption_));
  // Recovery opens the package at the level of the key pair it is given, here that of `returning`.
  EXPECT_EQ(recovered.get_data()->level, 2u);

  // Wrong answers are refused by the check; recovery with them is a broken invariant.
  const strings wrong = Strings({"mr whiskerz", "elm street 1984"});
  // One changed letter gives another QA key, so the first share cannot be opened. The death test
  // runs in a child process, which leaves `recovered` and the managers here as they were.
  EXPECT_EXIT(returning.m.recover_master_key_by_password_reset(
                  for_returning, returning.key, r.second_share, typed, wrong, r.qa_key_salt,
                  r.qa_key_count, r.first_share, r.master_key_package, recovered),
              ::testing::ExitedWithCode(255), "");
}

TEST_F(CryptoManagerSplitsTest, AnswerCheckNormalisesCaseSpacesAndPunctuation) {
  ClearBuffer salt;
  int32_t count = 0;
  ClearBuffer verifier;
  // The normalised form written out by hand: "favouriteteacher" from the question, then
  // "mrsobriensmith3rd" from the answer. Hashing this literal pins the format itself, not just
  // agreement between two calls of the same code.
  ObfuscatedString qa("favouriteteachermrsobriensmith3rd");
  user_.make_hashed_passphrase(qa, salt, count, verifier);
  const struct {
    const char* question;
    const char* answer;
    bool passes;
  } kCases[] = {
      {"Favourite teacher?", "Mrs. O'Brien-Smith 3rd", true},
      {"favourite teacher", "mrs obrien smith 3rd", true},
      {"FAVOURITE TEACHER", "MRS.O'BRIEN-SMITH,3RD!", true},
      {"Favourite teacher?", "  Mrs  O Brien Smith  3 rd ", true},
      {"Favourite teacher?", "Mrs. O'Brien-Smyth 3rd", false},  // a changed letter
      {"Favourite teacher?", "Mrs. O'Brien-Smith 4th", false},  // a changed digit
      {"Favourite teacher?", "Mrs. O'Brien-Smith", false},      // a word missing
      {"Favorite teacher?", "Mrs. O'Brien-Smith 3rd", false},   // the question counts too
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(user_.check_password_reset_questions_and_answers(
                  Strings({c.question}), Strings({c.answer}), salt, count, verifier),
              c.passes)
        << c.question << " / " << c.answer;
  }
}

// Every k-subset of the n agents' disclosed shares rebuilds the same master key.
TEST_F(CryptoManagerSplitsTest, AccountRecoveryFromEveryKSubsetOfNAgents) {
  // Covers a threshold below n, one equal to n and a threshold of one, giving 6, 1 and 2 subsets.
  const struct {
    int32_t k;
    int32_t n;
  } kCases[] = {{2, 4}, {3, 3}, {1, 2}};
  for (const auto& c : kCases) {
    // Held by pointer, because each party's watch keeps the address of its manager and must not
    // move when the vector grows.
    std::vector<std::unique_ptr<party>> agents;
    std::vector<ClearBuffer> agent_keys;
    for (int32_t i = 0; i < c.n; ++i) {
      agents.push_back(std::make_unique<party>(2));
      agent_keys.push_back(agents.back()->public_key);
    }
    std::vector<ClearBuffer> shares;
    ClearBuffer package;
    user_.split_master_key_for_account_recovery(encryption_, c.k, c.n, agent_keys, shares, package);
    ASSERT_EQ(shares.size(), static_cast<size_t>(c.n));
    EXPECT_EQ(package.GetSize(), 133u);

    party requester(2);
    // Each bit stands for an agent. For 2 of 4 the masks that pass the filter are 3, 5, 6, 9, 10
    // and 12.
    for (uint32_t mask = 0; mask < (1u << c.n); ++mask) {
      if (std::popcount(mask) != c.k) continue;
      std::vector<asym_ref> keys;
      std::vector<ClearBuffer> disclosed;
      for (int32_t i = 0; i < c.n; ++i) {
        if ((mask & (1u << i)) == 0) continue;
        disclosed.emplace_back();
        agents[i]->m.disclose_master_key_split_for_account_recovery(
            agents[i]->key, shares[i], requester.public_key, disclosed.back());
        // Recovery pairs keys and shares by position, so the requester's single key is repeated
        // for each disclosed share.
        keys.push_back(requester.key);
      }
      master_ref recovered;
      requester.m.recover_master_key_by_account_recovery(c.k, c.n, keys, disclosed, package,
                                                         recovered);
      EXPECT_EQ(MasterBytes(recovered), MasterBytes(encryption_))
          << c.k << "/" << c.n << " " << mask;
      // Done once per case, on the subset of the first k agents: mask 3 for k = 2 and mask 7 for k
      // = 3. Key and share are removed together, so the lists still match in length and it is the
      // threshold test that stops the call.
      if (c.k > 1 && mask == (1u << c.k) - 1) {
        keys.pop_back();
        disclosed.pop_back();
        EXPECT_EXIT(requester.m.recover_master_key_by_account_recovery(c.k, c.n, keys, disclosed,
                                                                       package, recovered),
                    ::testing::ExitedWithCode(255), "");
      }
    }
  }
}

TEST_F(CryptoManagerSplitsTest, MasterKeyPackageSizeFollowsTheLevel) {
  ClearBuffer wrapped;
  // Indexed by level; each step up adds 16 bytes.
  const uint32_t kSizes[] = {101, 117, 133};
  for (int32_t level = 0; level < 3; ++level) {
    master_ref master;
    user_.make_master_key(passphrase_key_, level, wrapped, master);
    // The agent's key pair has the same level as the master key being split.
    party agent(level);
    std::vector<ClearBuffer> shares;
    ClearBuffer package;
    user_.split_master_key_for_account_recovery(master, 1, 1, {agent.public_key}, shares, package);
    EXPECT_EQ(package.GetSize(), kSizes[level]);
  }
}

TEST_F(CryptoManagerSplitsTest, BadThresholdsStop) {
  party agent(2);
  // Two keys match an agent count of 2, so the first two calls can fail only on the threshold: 0
  // is too low and 3 exceeds 2.
  std::vector<ClearBuffer> keys = {agent.public_key, agent.public_key};
  std::vector<ClearBuffer> shares;
  ClearBuffer package;
  EXPECT_EXIT(user_.split_master_key_for_account_recovery(encryption_, 0, 2, keys, shares, package),
              ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(user_.split_master_key_for_account_recovery(encryption_, 3, 2, keys, shares, package),
              ::testing::ExitedWithCode(255), "");
  // The threshold is valid here, but two public keys are given for three agents.
  EXPECT_EXIT(user_.split_master_key_for_account_recovery(encryption_, 1, 3, keys, shares, package),
              ::testing::ExitedWithCode(255), "");
  master_ref recovered;
  // The threshold is tested before the first requester key is read, so the empty lists are never
  // indexed.
  EXPECT_EXIT(user_.recover_master_key_by_account_recovery(0, 2, {}, {}, package, recovered),
              ::testing::ExitedWithCode(255), "");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
