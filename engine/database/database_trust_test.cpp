// The web-of-trust calculation: a small office made on the engine library whose signature
// graph holds each example of the rules (verified signatures, the trust cache and the user
// getters), and random signature graphs of users without keys against a breadth-first
// reference written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "engine/database/testing/database_test_support.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/user_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace database_test;
using records_testing::fixture_office;

struct entry {
  std::string signer;
  int flag;
  bool operator==(const entry&) const = default;
};

std::vector<entry> entries_of(const vaulder_user_trust_path& path) {
  std::vector<entry> out;
  for (const auto& e : path.entries) out.push_back({e->user_name, e->flag});
  return out;
}

// ---- A small office on the engine library ---------------------------------------------------

// Users with real keys at level 0, signed as the rules' examples need:
//   root signs a (2), d (1), g (2), m (2), n (1), q (2) with its current key, and f (2) with
//   its previous key; a signs b (2), h (1), n (2); b signs c (1) and a (2); c signs b (2);
//   d signs e (2); m signs h (2); n signs p (2); zz, who is not stored, signs s (2).
// g's current key set expires a month after it was made; root's signature on q is tampered.
class trust_office {
 public:
  static trust_office& get() {
    static trust_office* office = new trust_office();
    return *office;
  }
  std::vector<std::unique_ptr<vaulder_user>> clones() const {
    std::vector<std::unique_ptr<vaulder_user>> out;
    for (const auto& [name, user] : users_) out.push_back(user->clone());
    return out;
  }
  vaulder_crypto_manager& manager() { return fixture_office::at_level(0).manager(); }

 private:
  trust_office() {
    records_testing::fast_hashing fast;
    vaulder_crypto_manager& m = manager();
    platform::FakeClock clock(records_testing::kFixtureTime);
    for (const char* name :
         {"root", "a", "b", "c", "d", "e", "f", "g", "h", "m", "n", "p", "q", "s", "zz"}) {
      users_[name] = records_testing::make_user(m, name, 0, "passphrase", kOffice);
    }
    const auto sign = [&](const char* signer, const char* target, bool transitive) {
      static_cast<void>(users_[signer]->sign_user_key_set(*users_[target], m, transitive, clock));
    };
    sign("root", "f", true);
    users_["root"]->make_key_set(m, -1, clock);
    users_["g"]->make_key_set(m, 1, clock);
    for (const auto& [target, transitive] : std::vector<std::pair<const char*, bool>>{
             {"a", true}, {"d", false}, {"g", true}, {"m", true}, {"n", false}, {"q", true}}) {
      sign("root", target, transitive);
    }
    sign("a", "b", true);
    sign("a", "h", false);
    sign("a", "n", true);
    sign("b", "c", false);
    sign("b", "a", true);
    sign("c", "b", true);
    sign("d", "e", true);
    sign("m", "h", true);
    sign("n", "p", true);
    sign("zz", "s", true);
    users_["q"] = tampered(*users_["q"], m);
    int64_t timestamp = 1000;
    for (auto& [name, user] : users_) user->set_timestamp(++timestamp);
    users_.erase("zz");
  }

  // `user` with one byte of root's signature on its current key set flipped.
  static std::unique_ptr<vaulder_user> tampered(vaulder_user& user, vaulder_crypto_manager& m) {
    const ClearBuffer& signature =
        user.get_key_sets().back()->get_signature("root")->get_signature();
    bytes stored = crypto_objects_test::write_object(user);
    const bytes marker(signature.GetData(), signature.GetData() + signature.GetSize());
    auto at = std::search(stored.begin(), stored.end(), marker.begin(), marker.end());
    if (at == stored.end()) ADD_FAILURE() << "signature not found";
    at[marker.size() / 2] ^= 0x01;
    auto copy = crypto_objects_test::read_object<vaulder_user>(
        serialization_test::envelope(bytes(stored.begin() + 5, stored.end())));
    copy->open_master_keys(m, ObfuscatedString("passphrase"));
    return copy;
  }

  std::map<std::string, std::unique_ptr<vaulder_user>> users_;
};

struct expected_trust {
  const char* name;
  int32_t level;
  std::vector<entry> path;
};

TEST(DatabaseTrustTest, TheExamplesOfTheRulesOnVerifiedSignatures) {
  log_capture log;
  trust_office& office = trust_office::get();
  platform::testing::FakeFileSystem fs;
  // Two months on: g's key set has expired.
  platform::FakeClock clock(records_testing::kFixtureTime + 61 * 86400);
  vaulder_database database(fs, clock);
  ASSERT_EQ(database.create_database(kRoot, 1, kOffice, "root"), open_result::kOpened);
  std::vector<std::unique_ptr<vaulder_user>> users = office.clones();
  database.merge_managed_users(users);
  database.set_current_local_user("root", office.manager(), ObfuscatedString("passphrase"));
  database.update_trust_cache(office.manager(), -1);

  const std::vector<expected_trust> expected = {
      {"a", 3, {{"root", 1}}},
      {"b", 2, {{"root", 1}, {"a", 1}}},
      {"c", 2, {{"root", 1}, {"a", 1}, {"b", 0}}},
      {"d", 3, {{"root", 1}}},
      {"e", 1, {}},                       // d was trusted through a kind-1 signature
      {"f", 1, {}},                       // signed with root's previous key
      {"g", 1, {}},                       // expired key
      {"h", 2, {{"root", 1}, {"a", 0}}},  // a's pair came before m's
      {"m", 3, {{"root", 1}}},
      {"n", 3, {{"root", 1}}},  // first reached through a kind-1 signature...
      {"p", 1, {}},             // ...so a's later kind-2 pair passes nothing on
      {"q", 1, {}},             // the signature does not verify
      {"root", 3, {{"root", 1}}},
      {"s", 1, {}},  // its only signer is unknown
  };
  vaulder_user_info list;
  database.get_local_user_info(list, true);
  ASSERT_EQ(list.get_users().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const vaulder_user& user = *list.get_users()[i];
    EXPECT_EQ(user.get_username(), expected[i].name);
    EXPECT_EQ(user.get_trust_path().level, expected[i].level) << expected[i].name;
    EXPECT_EQ(entries_of(user.get_trust_path()), expected[i].path) << expected[i].name;
  }
  EXPECT_TRUE(logged("the signature of root on q does not verify"));
  EXPECT_TRUE(logged("signer zz of s is unknown"));

  // The path's entries carry the signatures' key index and time; the getters copy the cache.
  const auto c = database.get_local_user_info("c");
  ASSERT_EQ(c->get_trust_path().entries.size(), 3U);
  const auto& by_a = *c->get_trust_path().entries[1];
  const std::vector<std::unique_ptr<vaulder_user>> stored = office.clones();
  const auto& signature = *stored[1]->get_key_sets().back()->get_signature("a");  // on b
  EXPECT_EQ(by_a.key_index, signature.get_key_index());
  EXPECT_EQ(by_a.time, signature.get_time());
  EXPECT_EQ(c->get_officer_view(), c->is_security_officer());
  EXPECT_EQ(database.get_local_user_info("root")->get_trust_path().entries[0]->key_index, 1);

  // Verified signatures were cached and written back: a second run verifies from the cache.
  EXPECT_TRUE(database.fetch_user_cached("b")
                  ->get_key_sets()
                  .back()
                  ->get_signature("a")
                  ->get_cache_value()
                  .GetSize() != 0);
}

// ---- Random graphs against a breadth-first reference ----------------------------------------

using namespace user_test;

std::unique_ptr<vaulder_digital_signature> signature_by(const std::string& signer,
                                                        int32_t key_index, int32_t kind,
                                                        int64_t time) {
  const bytes members =
      concat({boolean(true), text(signer), text("Office"), int32(key_index), int32(kind),
              time8(time), clear_buffer({1, 2, 3}), int32(-1), clear_buffer({})});
  return read_object<vaulder_digital_signature>(object_envelope(26, members));
}

// A user without keys with `key_sets` key sets, the current one's signing key lost or not.
std::unique_ptr<vaulder_user> keyless_user(const std::string& name, int key_sets, bool lost) {
  bytes array = {0};
  if (key_sets > 0) {
    array = concat({varint(static_cast<uint64_t>(key_sets)), {0}, {0x19, 0x02}});
    for (int i = 0; i < key_sets; ++i) {
      bytes members = key_set_members(stamped(name, i, 100));
      if (lost && i == key_sets - 1) members[1] = 1;
      array = concat({array, members});
    }
  }
  return read_object<vaulder_user>(object_envelope(2, user_members(name, "Office", 100, 0, array)));
}

struct reference_trust {
  int32_t level = 1;
  std::vector<vaulder_user_trust_path_entry> path;
};

// Level by level: every user reached at one depth before any of the next, signers in the order
// they were reached, each signer's users in list order; only the root and users reached through
// a kind-2 signature pass trust on.
std::vector<reference_trust> reference(const vaulder_user_info& list, const std::string& root) {
  const auto& users = list.get_users();
  std::vector<reference_trust> out(users.size());
  const auto position = [&](const std::string& name) -> int {
    for (size_t i = 0; i < users.size(); ++i) {
      if (users[i]->get_username() == name) return static_cast<int>(i);
    }
    return -1;
  };
  const auto usable = [&](int i) {
    const vaulder_user& u = *users[static_cast<size_t>(i)];
    return u.get_key_set_count() > 0 && !u.get_key_sets().back()->is_signing_key_lost();
  };
  // The signature by `signer` on `target`'s current key set that counts, or null.
  const auto counted = [&](int signer, int target) -> const vaulder_digital_signature* {
    const vaulder_user& s = *users[static_cast<size_t>(signer)];
    const vaulder_user& t = *users[static_cast<size_t>(target)];
    if (!usable(target) || s.get_key_set_count() == 0) return nullptr;
    for (const auto& signature : t.get_key_sets().back()->get_signatures()) {
      if (signature->get_signer_name() == s.get_username() &&
          signature->get_key_index() == s.get_key_set_count() - 1) {
        return signature.get();
      }
    }
    return nullptr;
  };
  const int r = position(root);
  if (!usable(r)) return out;
  const vaulder_digital_signature* self = nullptr;
  for (const auto& signature :
       users[static_cast<size_t>(r)]->get_key_sets().back()->get_signatures()) {
    if (signature->get_signer_name() == root) self = signature.get();
  }
  if (self == nullptr) return out;
  out[static_cast<size_t>(r)].level = 3;
  out[static_cast<size_t>(r)].path.push_back({root, 1, self->get_key_index(), self->get_time()});
  std::vector<bool> reached(users.size(), false);
  reached[static_cast<size_t>(r)] = true;
  std::vector<int> frontier = {r};
  while (!frontier.empty()) {
    std::vector<int> next;
    for (const int s : frontier) {
      for (int t = 0; t < static_cast<int>(users.size()); ++t) {
        const vaulder_digital_signature* signature = counted(s, t);
        if (signature == nullptr || reached[static_cast<size_t>(t)]) continue;
        reached[static_cast<size_t>(t)] = true;
        reference_trust& trust = out[static_cast<size_t>(t)];
        trust = out[static_cast<size_t>(s)];
        const bool transitive = signature->get_kind() == 2;
        if (s != r) {
          trust.path.push_back({users[static_cast<size_t>(s)]->get_username(),
                                static_cast<uint8_t>(transitive ? 1 : 0),
                                signature->get_key_index(), signature->get_time()});
        }
        trust.level = s == r ? 3 : 2;
        if (transitive) next.push_back(t);
      }
    }
    frontier = std::move(next);
  }
  return out;
}

TEST(DatabaseTrustPropertyTest, RandomSignatureGraphsMatchTheBreadthFirstReference) {
  log_capture quiet;
  platform::testing::FakeFileSystem fs;
  vaulder_database database(fs);
  std::mt19937 random(20261216);
  const auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
  int untrusted = 0, indirect = 0, full = 0;
  for (int graph = 0; graph < 300; ++graph) {
    const int n = 2 + static_cast<int>(random() % 13);
    std::vector<std::unique_ptr<vaulder_user>> users;
    for (int i = 0; i < n; ++i) {
      const int key_sets = chance(15) ? 0 : (chance(70) ? 1 : 2);
      users.push_back(keyless_user("u" + std::to_string(10 + i), key_sets, chance(10)));
    }
    const int edge_percent = 10 + static_cast<int>(random() % 30);
    for (auto& target : users) {
      if (target->get_key_set_count() == 0) continue;
      vaulder_key_set& current = target->get_key_set(target->get_key_index());
      for (const auto& signer : users) {
        const bool self = signer.get() == target.get();
        if (!(self ? chance(90) : chance(edge_percent))) continue;
        const int32_t signer_sets = signer->get_key_set_count();
        const int32_t key_index =
            signer_sets >= 2 && chance(20) ? signer_sets - 2 : std::max(signer_sets - 1, 0);
        current.add_signature(signature_by(signer->get_username(), key_index, chance(50) ? 2 : 1,
                                           1000 + random() % 1000));
      }
      if (chance(5)) current.add_signature(signature_by("zz", 0, 2, 5));
    }
    vaulder_user_info list;
    for (auto& user : users) list.add(std::move(user));
    const std::string root = list.get_users()[random() % list.get_users().size()]->get_username();
    const std::vector<reference_trust> expected = reference(list, root);

    database.calculate_trust(trust_office::get().manager(), root, list, -1, false);
    for (size_t i = 0; i < expected.size(); ++i) {
      const vaulder_user_trust_path& path = list.get_users()[i]->get_trust_path();
      ASSERT_EQ(path.level, expected[i].level) << "graph " << graph << ", user " << i;
      ASSERT_EQ(path.entries.size(), expected[i].path.size()) << "graph " << graph;
      for (size_t k = 0; k < path.entries.size(); ++k) {
        EXPECT_EQ(path.entries[k]->user_name, expected[i].path[k].user_name);
        EXPECT_EQ(path.entries[k]->flag, expected[i].path[k].flag);
        EXPECT_EQ(path.entries[k]->key_index, expected[i].path[k].key_index);
        EXPECT_EQ(path.entries[k]->time, expected[i].path[k].time);
      }
      untrusted += path.level == 1;
      indirect += path.level == 2;
      full += path.level == 3;
    }
  }
  // The graphs reached every level often enough to mean something.
  EXPECT_GT(untrusted, 100);
  EXPECT_GT(indirect, 100);
  EXPECT_GT(full, 100);
}

TEST(DatabaseTrustPropertyTest, ARootWithoutAUsableKeyLeavesEverybodyUntrusted) {
  platform::testing::FakeFileSystem fs;
  vaulder_database database(fs);
  for (const auto& [key_sets, lost] : std::vector<std::pair<int, bool>>{{0, false}, {1, true}}) {
    vaulder_user_info list;
    auto root = keyless_user("root", key_sets, lost);
    auto other = keyless_user("other", 1, false);
    if (key_sets > 0) {
      root->get_key_set(0).add_signature(signature_by("root", 0, 2, 1));
      other->get_key_set(0).add_signature(signature_by("root", 0, 2, 1));
    }
    list.add(std::move(other));
    list.add(std::move(root));
    list.get_users()[0]->get_trust_path().level = 3;  // a stale result is reset
    database.calculate_trust(trust_office::get().manager(), "root", list, -1, false);
    for (const auto& user : list.get_users()) {
      EXPECT_EQ(user->get_trust_path().level, 1) << user->get_username();
      EXPECT_TRUE(user->get_trust_path().entries.empty());
    }
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
