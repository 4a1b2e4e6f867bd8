// Master keys on the engine library: opening and rewrapping under passphrase keys, password
// reset and account recovery end to end between users, with the records stored and read
// back at every step.
#include "engine/objects/master_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "engine/objects/key_records_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace key_records_test;
using key_chain_test::MasterBytes;

// Runs master key records through whole enrolments and recoveries between several accounts, each
// with its own crypto manager. Records are written and read back between steps, which drops the
// cached handles, so later openings depend on the stored buffers. Success is judged by comparing
// the raw bytes of the master keys before and after. The last test covers refused calls, checking
// the operation name that each fatal stop reports.
class MasterKeysTest : public KeyRecordsTest {};

// Takes the key bytes once at the start and compares them after a new session and again after a
// passphrase change, so a rewrap that altered a key would show.
TEST_F(MasterKeysTest, OpenWithThePassphraseKeyAndFollowItsChange) {
  account user("alice");
  const ClearBuffer signing = MasterBytes(user.master_keys.get_signing_master_key());
  const ClearBuffer encryption = MasterBytes(user.master_keys.get_encryption_master_key());
  // The two keys come from separate manager calls; equal bytes would mean that one had been stored
  // or cached in place of the other.
  EXPECT_FALSE(signing == encryption);
  EXPECT_FALSE(user.master_keys.is_password_reset_set());
  EXPECT_FALSE(user.master_keys.is_account_recovery_set());

  // The next session opens both from the stored records with the passphrase.
  auto keys = round_trip(user.master_keys);
  auto passphrase_key = round_trip(user.passphrase_key);
  user.new_session();
  // Has to come first: the master key getters call get_key() without arguments, which relies on
  // the passphrase key having been opened in this session.
  passphrase_key->get_key(user.manager, user.typed);
  EXPECT_EQ(MasterBytes(keys->get_signing_master_key(user.manager, kLevel, *passphrase_key)),
            signing);
  EXPECT_EQ(MasterBytes(keys->get_encryption_master_key(user.manager, kLevel, *passphrase_key)),
            encryption);

  // A new passphrase: the keys are rewrapped and open with the new passphrase key alone.
  vaulder_passphrase_key new_key;
  new_key.make_key(user.manager, ObfuscatedString("new passphrase"));
  keys->change_passphrase_key(user.manager, *passphrase_key, new_key);
  // At this point keys still has both handles open, and an open handle is returned without
  // touching its buffer. The copy read back has none, so the checks below really unwrap the
  // rewrapped buffers.
  auto changed = round_trip(*keys);
  auto stored_new_key = round_trip(new_key);
  user.new_session();
  stored_new_key->get_key(user.manager, ObfuscatedString("new passphrase"));
  EXPECT_EQ(MasterBytes(changed->get_encryption_master_key(user.manager, kLevel, *stored_new_key)),
            encryption);
  EXPECT_EQ(MasterBytes(changed->get_signing_master_key(user.manager, kLevel, *stored_new_key)),
            signing);
}

// A copy (constructed or assigned) has every member of the original: the same serialized
// members and version, its own copies of the distributed halves and the splits, and the same
// open master key handles.
TEST_F(MasterKeysTest, CopiesCarryEveryMember) {
  account user("alice");
  account bob("bob");
  account carol("carol");
  // Both enrolments are set up so that the reset members, the halves and the splits all hold
  // something a copy could lose.
  user.master_keys.split_encryption_master_key_for_password_reset(
      user.manager, strings({"question"}), strings({"answer"}));
  user.master_keys.distribute_other_half_for_password_reset(user.manager, carol.key_set);
  user.master_keys.split_encryption_master_key_for_account_recovery(user.manager, 1, 2,
                                                                    {&bob.key_set, &carol.key_set});
  vaulder_master_keys& original = user.master_keys;
  original.set_version(2);

  vaulder_master_keys constructed(original);
  // Starts as bob's record, so the assignment has to replace existing contents and open handles,
  // not just fill an empty object.
  vaulder_master_keys assigned = bob.master_keys;
  assigned = original;
  for (vaulder_master_keys* copy : {&constructed, &assigned}) {
    // Comparing the serialized bytes also covers the private members that have no getter, such as
    // the verifier and the packages.
    EXPECT_EQ(write_object(*copy), write_object(original));
    EXPECT_EQ(copy->get_version(), 2u);
    ASSERT_EQ(copy->get_distributed_other_halves().size(), 1u);
    // Equal contents at different addresses show a deep copy; a change to one record's halves
    // cannot reach the other.
    EXPECT_NE(copy->get_distributed_other_halves()[0].get(),
              original.get_distributed_other_halves()[0].get());
    ASSERT_EQ(copy->get_splits().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_NE(copy->get_splits()[i].get(), original.get_splits()[i].get());
    }
    // Handles are not serialized, so the byte comparison above says nothing about them and they
    // need a check of their own.
    EXPECT_EQ(copy->get_signing_master_key().get_data(),
              original.get_signing_master_key().get_data());
    EXPECT_EQ(copy->get_encryption_master_key().get_data(),
              original.get_encryption_master_key().get_data());
  }
}

// What other members and the user interface see: who is enrolled, the coordinators and agents
// with their key indexes, the threshold, the count and the disclosures; not one byte of the
// wrapped keys, the password-reset material or a share.
TEST_F(MasterKeysTest, ThePublicPartTellsWhoIsEnrolledAndHoldsNoKeyMaterial) {
  account user("alice");
  account bob("bob");
  account carol("carol");
  account zack("zack");
  vaulder_master_keys unset;
  // A record that was never generated must pass through unchanged, with its counts and indexes
  // still at their unset values.
  vaulder_master_keys unset_seen = unset.public_part();
  EXPECT_EQ(write_object(unset_seen), write_object(unset));

  user.master_keys.split_encryption_master_key_for_password_reset(
      user.manager, strings({"First pet?", "First car?"}), strings({"Rex", "Beetle"}));
  user.master_keys.distribute_other_half_for_password_reset(user.manager, zack.key_set);
  user.master_keys.split_encryption_master_key_for_account_recovery(user.manager, 1, 2,
                                                                    {&bob.key_set, &carol.key_set});
  // Only carol discloses, and only to zack, so the checks below can tell a real disclosure (carol)
  // from a missing one (bob).
  user.master_keys.disclose_account_recovery_split(
      carol.manager, "carol", carol.key_set.get_encryption_key(carol.manager, carol.master_keys),
      zack.key_set);
  vaulder_master_keys& whole = user.master_keys;
  vaulder_master_keys public_part = whole.public_part();
  // The checks run on the stored and reread form, which is what another member would receive.
  const auto seen = round_trip(public_part);

  EXPECT_TRUE(seen->is_set());
  EXPECT_FALSE(seen->is_signing_master_key_missing());
  EXPECT_TRUE(seen->is_password_reset_set());
  int32_t index = -1;
  EXPECT_TRUE(seen->is_password_reset_coordinator("zack", &index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(seen->is_account_recovery_set());
  EXPECT_EQ(seen->get_account_recovery_threshold(), 1);
  EXPECT_EQ(seen->get_account_recovery_agent_count(), 2);
  std::vector<std::string> agents;
  seen->get_account_recovery_agents(agents);
  EXPECT_EQ(agents, (std::vector<std::string>{"bob", "carol"}));
  EXPECT_TRUE(seen->get_disclosed_account_recovery_split("zack", "carol", &index));
  EXPECT_FALSE(seen->get_disclosed_account_recovery_split("zack", "bob", &index));
  // Compared with the whole record, not with a fixed value: the public part must give the same
  // answer although its shares are empty.
  EXPECT_EQ(seen->is_account_recovery_threshold_exceeded(),
            whole.is_account_recovery_threshold_exceeded());

  // No secret of the whole record appears in the public part's bytes.
  const bytes written = write_object(*seen);
  const auto absent = [&](const ClearBuffer& secret) {
    const bytes needle(secret.GetData(), secret.GetData() + secret.GetSize());
    // An empty needle would be found nowhere and prove nothing, so an empty secret fails the check
    // instead of passing it.
    return !needle.empty() && std::search(written.begin(), written.end(), needle.begin(),
                                          needle.end()) == written.end();
  };
  EXPECT_TRUE(absent(whole.get_wrapped_signing_master_key()));
  EXPECT_TRUE(absent(whole.get_wrapped_encryption_master_key()));
  EXPECT_TRUE(absent(whole.get_distributed_other_halves()[0]->encrypted_s));
  for (const auto& split : whole.get_splits()) {
    EXPECT_TRUE(absent(split->encrypted_share)) << split->name;
    // The copies made for coordinators are encrypted separately from the agent's share, so each
    // has its own bytes to look for.
    for (const auto& disclosed : split->disclosed_splits) {
      EXPECT_TRUE(absent(disclosed->encrypted_share)) << split->name;
    }
  }
}

// Follows one enrolment from the user's split through the coordinators' halves to a recovery at
// carol's side and the user's next login.
TEST_F(MasterKeysTest, PasswordResetEndToEnd) {
  account user("alice");
  account bob("bob");
  account carol("carol");
  const ClearBuffer encryption = MasterBytes(user.master_keys.get_encryption_master_key());
  const auto questions = strings({"First pet?", "Street you grew up on?"});
  const auto answers = strings({"Rex the Dog", "Elm Street, 12"});

  // Enrolment by the user: the split, then halves for two coordinators.
  user.master_keys.split_encryption_master_key_for_password_reset(user.manager, questions, answers);
  auto enrolled = round_trip(user.master_keys);
  EXPECT_TRUE(enrolled->is_password_reset_set());
  std::vector<ObfuscatedString> read_questions, read_answers;
  // Uses the original record because this call needs both master key handles open; the copy read
  // back as enrolled has neither.
  user.master_keys.get_password_reset_questions_and_answers(user.manager, read_questions,
                                                            read_answers);
  ASSERT_EQ(read_questions.size(), 2u);
  EXPECT_EQ(ObfuscatedString::Compare(read_questions[1], questions[1]), 0);
  EXPECT_EQ(ObfuscatedString::Compare(read_answers[0], answers[0]), 0);

  // Halves to carol, bob, then carol's next key set: two halves, bob first, carol's
  // replaced by the last.
  vaulder_key_set carol_next;
  // The argument 1 is the key index expected back below. It shows that the remaining half for
  // carol was made from this key set and not from her first one.
  carol_next.generate(carol.manager, carol.master_keys, "carol", "Office", 1, -1);
  user.master_keys.distribute_other_half_for_password_reset(user.manager, carol.key_set);
  user.master_keys.distribute_other_half_for_password_reset(user.manager, bob.key_set);
  user.master_keys.distribute_other_half_for_password_reset(user.manager, carol_next);
  auto distributed = round_trip(user.master_keys);
  const auto& halves = distributed->get_distributed_other_halves();
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0]->coordinator_name, "bob");
  EXPECT_EQ(halves[1]->coordinator_name, "carol");
  int32_t index = -1;
  EXPECT_TRUE(distributed->is_password_reset_coordinator("carol", &index));
  EXPECT_EQ(index, 1);

  // The coordinator reads the questions with the key the half was made for.
  const auto& carol_key = carol_next.get_encryption_key(carol.manager, carol.master_keys);
  std::vector<ObfuscatedString> shown;
  // The record was read back and has no open handles, so carol gets the questions with her own key
  // and her half alone.
  distributed->get_distributed_password_reset_questions(carol.manager, "carol", carol_key, shown);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(ObfuscatedString::Compare(shown[0], questions[0]), 0);

  // The user answers with other capitals, spaces and punctuation: the answers pass; a
  // changed letter or digit does not.
  const struct {
    std::vector<ObfuscatedString> answers;
    bool pass;
  } typed[] = {
      {strings({"rex the dog", "elm street 12"}), true},
      {strings({"REX-THE-DOG!", " Elm  Street,12. "}), true},
      {strings({"Rex the Cat", "Elm Street, 12"}), false},
      {strings({"Rex the Dog", "Elm Street, 13"}), false},
  };
  for (const auto& row : typed) {
    // Runs in carol's manager, as no key of the user is needed to test answers against the stored
    // verifier.
    EXPECT_EQ(distributed->check_password_reset_questions_and_answers(carol.manager, questions,
                                                                      row.answers),
              row.pass);
  }

  // Recovery at the coordinator under a new passphrase key.
  vaulder_passphrase_key new_key;
  new_key.make_key(carol.manager, ObfuscatedString("temporary"));
  // The answers are typed differently from the enrolled ones, so the recovery itself must accept
  // the same variations as the check above, not only the verifier.
  distributed->recover_encryption_master_key_by_password_reset(
      carol.manager, "carol", carol_key, questions, strings({"rex the dog", "elm street 12"}),
      new_key);
  auto recovered = round_trip(*distributed);
  EXPECT_TRUE(recovered->is_signing_master_key_missing());
  // The signing key is not recovered, so its old wrapping has to be gone as well as flagged
  // missing.
  EXPECT_EQ(recovered->get_wrapped_signing_master_key().GetSize(), 0u);
  EXPECT_TRUE(recovered->is_password_reset_set());
  // Recovery replaces only the wrapped keys; the reset enrolment and both halves remain.
  EXPECT_EQ(recovered->get_distributed_other_halves().size(), 2u);

  // The user logs in with the new passphrase and has the same encryption master key.
  auto stored_key = round_trip(new_key);
  user.new_session();
  stored_key->get_key(user.manager, ObfuscatedString("temporary"));
  // The recovered record was read back without handles, so this opens the buffer that was wrapped
  // at the coordinator.
  EXPECT_EQ(MasterBytes(recovered->get_encryption_master_key(user.manager, kLevel, *stored_key)),
            encryption);

  // A new split drops every half.
  vaulder_master_keys fresh;
  // A new record is needed because the recovered one has no signing key, and the split requires
  // both handles open. generate leaves them open.
  fresh.generate(user.manager, *stored_key, kLevel);
  fresh.split_encryption_master_key_for_password_reset(user.manager, questions, answers);
  fresh.distribute_other_half_for_password_reset(user.manager, bob.key_set);
  // The second split uses the same questions and answers, yet bob's half must go, since it belongs
  // to the previous S.
  fresh.split_encryption_master_key_for_password_reset(user.manager, questions, answers);
  EXPECT_FALSE(fresh.is_password_reset_coordinator("bob", &index));
  EXPECT_TRUE(fresh.get_distributed_other_halves().empty());
}

// Recovers once for each group of two or three agents out of three, so no particular agent's share
// may be indispensable.
TEST_F(MasterKeysTest, AccountRecoveryWithEveryThresholdSubsetOfAgents) {
  account user("alice");
  std::vector<std::unique_ptr<account>> agents;
  for (const char* name : {"dave", "carol", "erin"})
    agents.push_back(std::make_unique<account>(name));
  account coordinator("zack");
  const ClearBuffer encryption = MasterBytes(user.master_keys.get_encryption_master_key());

  // The agents are passed as dave, carol, erin and expected back in name order, which shows that
  // the splits are sorted on insertion.
  user.master_keys.split_encryption_master_key_for_account_recovery(
      user.manager, 2, 3, {&agents[0]->key_set, &agents[1]->key_set, &agents[2]->key_set});
  auto enrolled = round_trip(user.master_keys);
  std::vector<std::string> names;
  enrolled->get_account_recovery_agents(names);
  EXPECT_EQ(names, (std::vector<std::string>{"carol", "dave", "erin"}));
  EXPECT_EQ(enrolled->get_account_recovery_threshold(), 2);
  EXPECT_EQ(enrolled->get_account_recovery_agent_count(), 3);

  for (uint32_t subset = 0; subset < 8; ++subset) {
    // Bit 0 is dave, bit 1 carol and bit 2 erin. Subsets 3, 5, 6 and 7 remain: the three pairs and
    // the full group.
    if (std::popcount(subset) < 2) continue;
    // Each subset starts from the enrolled record, so disclosures and the recovery of an earlier
    // subset do not carry over.
    auto keys = round_trip(*enrolled);
    int disclosed = 0;
    for (size_t i = 0; i < agents.size(); ++i) {
      if ((subset & (1u << i)) == 0) continue;
      account& agent = *agents[i];
      keys->disclose_account_recovery_split(
          agent.manager, agent.name,
          agent.key_set.get_encryption_key(agent.manager, agent.master_keys), coordinator.key_set);
      keys = round_trip(*keys);
      ++disclosed;
      // For subset 7 this expects false after the first disclosure, then true after the second and
      // the third: reaching the threshold of 2 is enough.
      EXPECT_EQ(keys->is_account_recovery_threshold_exceeded(), disclosed >= 2) << subset;
      EXPECT_TRUE(keys->has_disclosed_account_recovery_split("zack"));
    }
    const auto& zack_key =
        coordinator.key_set.get_encryption_key(coordinator.manager, coordinator.master_keys);
    // The recovery wants one handle for each share. All of these were encrypted for zack, so the
    // same key is repeated: twice for subset 5, three times for subset 7.
    std::vector<vaulder_master_keys::asymmetric_reference> handles(disclosed, zack_key);
    vaulder_passphrase_key new_key;
    new_key.make_key(coordinator.manager, ObfuscatedString("temporary"));
    keys->recover_encryption_master_key_by_account_recovery(coordinator.manager, "zack", handles,
                                                            new_key);
    auto recovered = round_trip(*keys);
    EXPECT_TRUE(recovered->is_signing_master_key_missing()) << subset;
    // The agents and their splits stay enrolled after a recovery, as the reset material does in
    // the other flow.
    EXPECT_TRUE(recovered->is_account_recovery_set()) << subset;
    auto stored_key = round_trip(new_key);
    recording_quillon::watched_manager watched_login(0);
    // A separate manager plays the user's login, so nothing opened in the coordinator's session
    // can help to open the recovered key.
    vaulder_crypto_manager& login = *watched_login;
    login.initialize_session();
    stored_key->get_key(login, ObfuscatedString("temporary"));
    EXPECT_EQ(MasterBytes(recovered->get_encryption_master_key(login, kLevel, *stored_key)),
              encryption)
        << subset;
  }
}

// Carol is both an agent and the coordinator. Her own share needs no disclosure, and the test
// fixes which queries count it.
TEST_F(MasterKeysTest, AnAgentCoordinatorCountsItsOwnSplitOnlyInTheRecovery) {
  account user("alice");
  account carol("carol");
  account dave("dave");
  const ClearBuffer encryption = MasterBytes(user.master_keys.get_encryption_master_key());
  user.master_keys.split_encryption_master_key_for_account_recovery(
      user.manager, 2, 2, {&dave.key_set, &carol.key_set});
  auto keys = round_trip(user.master_keys);
  const auto& carol_key = carol.key_set.get_encryption_key(carol.manager, carol.master_keys);
  keys->disclose_account_recovery_split(
      dave.manager, "dave", dave.key_set.get_encryption_key(dave.manager, dave.master_keys),
      carol.key_set);
  // One disclosure is recorded, dave's, against a threshold of 2. The question names no
  // coordinator, so carol's own share is not counted.
  EXPECT_FALSE(keys->is_account_recovery_threshold_exceeded());
  int32_t index = -1;
  // True although carol disclosed nothing: an agent asked about as its own coordinator already has
  // the share.
  EXPECT_TRUE(keys->get_disclosed_account_recovery_split("carol", "carol", &index));
  EXPECT_TRUE(keys->get_disclosed_account_recovery_split("carol", "dave", &index));
  // Shares in split order: carol's own (for her agent key), dave's disclosed one.
  vaulder_passphrase_key new_key;
  new_key.make_key(carol.manager, ObfuscatedString("temporary"));
  // Her own share and the one dave disclosed were both encrypted for her key set, so the same
  // handle is given twice.
  keys->recover_encryption_master_key_by_account_recovery(carol.manager, "carol",
                                                          {carol_key, carol_key}, new_key);
  // The recovery closed the handles, so the key must be opened under the new passphrase key before
  // the getter without arguments can return it.
  keys->get_encryption_master_key(carol.manager, kLevel, new_key);
  EXPECT_EQ(MasterBytes(keys->get_encryption_master_key()), encryption);
}

TEST_F(MasterKeysTest, RefusalsAreBrokenInvariants) {
  account user("alice");
  account bob("bob");
  account carol("carol");
  // A threshold of 3 with 2 agents could never be met, so the call stops before any key set is
  // looked at.
  EXPECT_VAULDER_FATAL(user.master_keys.split_encryption_master_key_for_account_recovery(
                           user.manager, 3, 2, {&bob.key_set, &carol.key_set}),
                       "vaulder_master_keys::split_encryption_master_key_for_account_recovery");
  // The counts are valid here. The stop comes when bob's second share is filed and his name is
  // already among the splits.
  EXPECT_VAULDER_FATAL(user.master_keys.split_encryption_master_key_for_account_recovery(
                           user.manager, 1, 2, {&bob.key_set, &bob.key_set}),
                       "vaulder_master_keys::split_encryption_master_key_for_account_recovery");
  // No password reset split has been made on this record, so there is no S to hand out.
  EXPECT_VAULDER_FATAL(
      user.master_keys.distribute_other_half_for_password_reset(user.manager, bob.key_set),
      "vaulder_master_keys::distribute_other_half_for_password_reset");

  user.master_keys.split_encryption_master_key_for_account_recovery(user.manager, 2, 2,
                                                                    {&bob.key_set, &carol.key_set});
  auto keys = round_trip(user.master_keys);
  const auto& bob_key = bob.key_set.get_encryption_key(bob.manager, bob.master_keys);
  // With carol's disclosure and bob's own split the record has two usable shares, so the refusal
  // below comes from the number of handles alone.
  keys->disclose_account_recovery_split(
      carol.manager, "carol", carol.key_set.get_encryption_key(carol.manager, carol.master_keys),
      bob.key_set);
  vaulder_passphrase_key new_key;
  new_key.make_key(bob.manager, ObfuscatedString("temporary"));
  // One handle for a threshold of two.
  EXPECT_VAULDER_FATAL(keys->recover_encryption_master_key_by_account_recovery(bob.manager, "bob",
                                                                               {bob_key}, new_key),
                       "vaulder_master_keys::recover_encryption_master_key_by_account_recovery");
  // The same record succeeds with two handles: the first for bob's own share, the second for
  // carol's disclosed one, in name order.
  keys->recover_encryption_master_key_by_account_recovery(bob.manager, "bob", {bob_key, bob_key},
                                                          new_key);
  // The new passphrase key is the right one, yet the call stops, because a recovered record has no
  // signing key to open.
  EXPECT_VAULDER_FATAL(keys->get_signing_master_key(bob.manager, kLevel, new_key),
                       "vaulder_master_keys::get_signing_master_key");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
