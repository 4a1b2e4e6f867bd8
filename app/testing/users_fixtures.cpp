/*
 * Composes users, master keys, signatures and whole user lists as serialized bytes and reads them
 * back through the engine's object reader, so a fixture can hold states that would otherwise need
 * real keys. The byte helpers nest: signatures go into key sets, key sets into a user, and master
 * keys are read separately and assigned to the finished user. The second half implements the
 * doubles, which log their calls and answer from a `directory` they only point to, handing out
 * clones. Signing and trust calculation share the `levels` map: a signature shows in a user's
 * trust only after the calculation runs.
 */
#include "app/testing/users_fixtures.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/user_test_support.h"
#include "engine/records/user_key_signature.h"

namespace vaulder_app::testing {
namespace {

using namespace vaulder::crypto_objects_test;
using vaulder::user_test::kEmptyBuffer;
using vaulder::user_test::kMinusOne;

// Returns the bare members without an envelope, because they serve both as array elements in
// KeySetMembers and as the body of the standalone object in MakeSignature. The members are
// positional, so the order and the empty ones must stay.
bytes SignatureMembers(const SignatureSpec& spec) {
  return concat({boolean(true), text(spec.signer), text("Office"), int32(spec.signer_key_index),
                 int32(spec.kind), time8(spec.time), clear_buffer(pattern(0x30, 16)), int32(-1),
                 kEmptyBuffer});
}

// One key set's members (the format of vaulder_key_set), private parts empty.
bytes KeySetMembers(const std::string& name, int32_t index, bool lost, int64_t created,
                    const std::vector<SignatureSpec>& signatures) {
  // An empty array is a lone zero count. Otherwise the count is followed by one header for the
  // whole array, then each element's members; its 26 is the number MakeSignature passes for its
  // envelope.
  bytes signature_array = {0};
  if (!signatures.empty()) {
    signature_array = concat({varint(signatures.size()), {0}, {26, 2}});
    for (const SignatureSpec& s : signatures) {
      signature_array = concat({signature_array, SignatureMembers(s)});
    }
  }
  // The two filled buffers start from values derived from the index, so key sets of one user
  // differ: index 0 gives 0x01 and 0x09, index 1 gives 0x11 and 0x19. The cast to a byte makes
  // index 16 repeat index 0.
  return concat({boolean(true), boolean(lost), text(name), text("Office"), varint(1000),
                 int32(index), kMinusOne, time8(created),
                 clear_buffer(pattern(static_cast<uint8_t>(0x10 * index + 1), 8)), kEmptyBuffer,
                 clear_buffer(pattern(static_cast<uint8_t>(0x10 * index + 9), 8)), kEmptyBuffer,
                 concat({{0x5A, 0x02}, kEmptyBuffer, kEmptyBuffer}), kEmptyBuffer, kEmptyBuffer,
                 kEmptyBuffer, signature_array});
}

// Master keys (the format of vaulder_master_keys) without wrapped keys: enrolled in password
// reset when `coordinators` is not empty (one distributed half per coordinator, sorted by name,
// the reset material itself empty), in account recovery when `agents` is not empty (one split
// per agent, sorted by name, as the record keeps them).
vaulder_master_keys MasterKeys(std::vector<std::string> agents, int32_t required,
                               std::vector<std::string> coordinators) {
  // The lists are taken by value, so sorting leaves the caller's spec alone. The patterns below
  // follow the sorted position: agents "zoe" and "amy" give amy 0x40 and zoe 0x41.
  std::sort(agents.begin(), agents.end());
  std::sort(coordinators.begin(), coordinators.end());
  bytes splits = {0};
  if (!agents.empty()) splits = concat({varint(agents.size()), {0}, varint(24), {2}});
  for (size_t i = 0; i < agents.size(); ++i) {
    splits = concat({splits,
                     text(agents[i]),
                     int32(0),
                     clear_buffer(pattern(static_cast<uint8_t>(0x40 + i), 16)),
                     {0}});
  }
  bytes halves = {0};
  if (!coordinators.empty()) halves = concat({varint(coordinators.size()), {0}, varint(23), {2}});
  for (size_t i = 0; i < coordinators.size(); ++i) {
    halves = concat({halves, text(coordinators[i]), int32(0),
                     clear_buffer(pattern(static_cast<uint8_t>(0x60 + i), 16))});
  }
  bytes members = concat({boolean(true), boolean(false), kEmptyBuffer, kEmptyBuffer,
                          boolean(!coordinators.empty()), kEmptyBuffer, kMinusOne});
  for (int i = 0; i < 4; ++i) members = concat({members, kEmptyBuffer});
  members = concat({members, kMinusOne});
  for (int i = 0; i < 5; ++i) members = concat({members, kEmptyBuffer});
  // The enrolment flag, both numbers, the buffer and the array must agree. Three agents with two
  // required write true, 2, 3, a filled buffer and three splits; no agents write false, -1, -1, an
  // empty buffer and a zero count.
  members =
      concat({members, halves, boolean(!agents.empty()), int32(agents.empty() ? -1 : required),
              int32(agents.empty() ? -1 : static_cast<int32_t>(agents.size())),
              agents.empty() ? kEmptyBuffer : clear_buffer(pattern(0x70, 16)), splits});
  return *read_object<vaulder_master_keys>(object_envelope(22, members));
}

}  // namespace

std::unique_ptr<vaulder_user> MakeUser(const UserSpec& spec) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  bytes array = {0};
  // With kNone the array stays a zero count, and the spec's `older_keys` and `signatures` have no
  // effect.
  if (spec.key != KeyState::kNone) {
    const int32_t count = spec.older_keys + 1;
    array = concat({varint(static_cast<uint64_t>(count)), {0}, {0x19, 0x02}});
    for (int32_t i = 0; i < count; ++i) {
      // The current key set is the last one, which is also the index sign_user_key_set reports.
      // Only it gets the signatures and the kNull flag; older sets stay unsigned.
      const bool current = i == count - 1;
      // Creation times rise by a day per key set: with two older keys the sets are 40, 39 and 38
      // days old. An expired user's sets, older ones included, all date from the start of 2000
      // (UTC).
      const int64_t created = spec.key == KeyState::kExpired ? 946684800 : now - 86400 * (40 - i);
      array = concat(
          {array, KeySetMembers(spec.name, i, current && spec.key == KeyState::kNull, created,
                                current ? spec.signatures : std::vector<SignatureSpec>())});
    }
  }
  auto user = read_object<vaulder_user>(
      object_envelope(2, vaulder::user_test::user_members(spec.name, "Office", 1000, 0, array)));
  user->set_full_name(spec.full_name.empty() ? "Full " + spec.name : spec.full_name);
  std::vector<std::string> path;
  if (!spec.section.empty()) path.push_back(spec.section);
  if (!spec.subsection.empty()) path.push_back(spec.subsection);
  user->set_section_path(path);
  user->set_enabled(spec.enabled);
  user->set_security_officer(spec.officer);
  user->set_officer_view(spec.officer);
  user->set_email(spec.name + "@orrinvale.example");
  user->get_trust_path().level = spec.trust;
  // Either list alone is enough to replace the master keys; the other enrolment is then written in
  // its empty form. With neither, the user keeps what was read from the bytes.
  if (!spec.recovery_agents.empty() || !spec.reset_coordinators.empty()) {
    user->get_master_keys() =
        MasterKeys(spec.recovery_agents, spec.recovery_required, spec.reset_coordinators);
  }
  return user;
}

std::unique_ptr<vaulder_user_info> MakeUserList(const std::vector<UserSpec>& specs) {
  auto list = std::make_unique<vaulder_user_info>();
  for (const UserSpec& spec : specs) list->add(MakeUser(spec));
  return list;
}

vaulder_digital_signature MakeSignature(const SignatureSpec& spec) {
  return *read_object<vaulder_digital_signature>(object_envelope(26, SignatureMembers(spec)));
}

// Composes and parses just two records and clones them, which keeps large offices cheap.
// `sections` must be at least 1, since it is a divisor. For i = 9 and 4 sections the result is
// "user00010", without a key, in "Section 02", with trust level 1.
std::unique_ptr<vaulder_user_info> MakeOffice(int32_t count, int32_t sections) {
  auto template_user = MakeUser({"template"});
  auto keyless = MakeUser({"template", "", "", "", KeyState::kNone});
  auto list = std::make_unique<vaulder_user_info>();
  for (int32_t i = 0; i < count; ++i) {
    char name[32], section[32];
    std::snprintf(name, sizeof name, "user%05d", i + 1);
    std::snprintf(section, sizeof section, "Section %02d", i % sections + 1);
    auto user = (i % 10 == 9 ? keyless : template_user)->clone();
    user->set_username(name);
    user->set_full_name(std::string("Member ") + name);
    user->set_section_path({section});
    user->get_trust_path().level = 1 + i % 3;
    list->add(std::move(user));
  }
  return list;
}

// The call is logged before the session check, so refused signings show up too. The target's own
// trust level is left unchanged; the new level waits in `levels` under the user's name.
bool FakeUsersEngine::sign_user_key_set(vaulder_user& target, bool transitive,
                                        std::unique_ptr<vaulder_user_key_signature>& out) {
  calls.push_back("sign " + target.get_username() + (transitive ? " transitive" : ""));
  if (!session) return false;
  out = std::make_unique<vaulder_user_key_signature>();
  out->user_name = target.get_username();
  out->key_index = target.get_key_set_count() - 1;
  levels[target.get_username()] = signed_level;
  return true;
}

bool FakeUsersEngine::calculate_trust(vaulder_user_info& users) {
  calls.push_back("calculate_trust");
  if (!session) return false;
  for (const auto& user : users.get_users()) {
    auto level = levels.find(user->get_username());
    // The own name is tested first, so it gets 3 even if `levels` holds another value for it.
    if (user->get_username() == own_name) {
      user->get_trust_path().level = 3;
    } else if (level != levels.end()) {
      user->get_trust_path().level = level->second;
    }
  }
  return true;
}

bool FakeUsersEngine::get_key_set_fingerprint(const vaulder_key_set& key_set, std::string& hex_text,
                                              std::string& word_text) {
  calls.push_back("fingerprint " + key_set.get_user_name());
  if (!session) return false;
  // The hex text is the same for every key set; only the word text tells whose fingerprint was
  // asked for.
  hex_text = "0123ABCD 4567EF01 89ABCDEF 01234567 89ABCDEF";
  word_text = "words of " + key_set.get_user_name();
  return true;
}

bool FakeUsersEngine::get_user(const std::string& user_name, std::unique_ptr<vaulder_user>& out) {
  calls.push_back("get_user " + user_name);
  if (directory == nullptr) return false;
  const vaulder_user* user = directory->lookup(user_name, false);
  if (user == nullptr) return false;
  out = user->clone();
  return true;
}

bool FakeUsersEngine::get_user_full_name(const std::string& user_name, std::string& out) {
  if (directory == nullptr) return false;
  const vaulder_user* user = directory->lookup(user_name, false);
  if (user == nullptr) return false;
  out = user->get_full_name();
  return true;
}

// Clones each user, so edits to the fetched list never reach `directory`. `out` is replaced only
// on success.
bool RecordingUserDirHost::GetUserInfo(std::unique_ptr<vaulder_user_info>& out) {
  calls.push_back("get_user_info");
  if (directory == nullptr) return false;
  auto copy = std::make_unique<vaulder_user_info>();
  for (const auto& user : directory->get_users()) copy->add(user->clone());
  out = std::move(copy);
  return true;
}

bool RecordingUserDirHost::GetCurrentUser(std::unique_ptr<vaulder_user>& out) {
  if (directory == nullptr) return false;
  const vaulder_user* user = directory->lookup(own_name, false);
  if (user == nullptr) return false;
  out = user->clone();
  return true;
}

// Takes ownership of the signatures and keeps just their user names, joined in one line; an empty
// list still logs "signatures".
void RecordingUserDirHost::QueueKeySignatures(
    std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures) {
  std::string line = "signatures";
  for (const auto& signature : signatures) line += " " + signature->user_name;
  calls.push_back(line);
}

}  // namespace vaulder_app::testing
