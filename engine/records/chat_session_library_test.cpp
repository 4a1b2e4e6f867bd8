// Chat sessions on the engine library and every database of the factory list: the
// participants' order and entries, every participant taking the chat key (names whose
// case-blind order differs from their exact order included), OpenSSL verifying the opener's
// signature over the digest composed here, a tamper table, trust after a key change, and the
// refusals of sessions that other members supplied, which answer false instead of stopping.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/chat_session.h"
#include "engine/records/testing/damaged_key.h"
#include "engine/records/testing/database_factories.h"
#include "engine/records/testing/signature_oracle.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using vaulder::test_support::log_capture;

// Used both as the users' timestamp and as the time at which set_shared_key selects key sets, so
// each participant's first key set, index 0, is the one expected.
constexpr int64_t kStamp = 5000;

// Four users at level 0 whose names mix letter cases: "Alice", "bob", "carol", "Dave". Made
// once per program; their keys stay open in the fixture's manager session.
class chat_users {
 public:
  // Built on first use and never deleted, so the manager and the keys tied to its session last
  // until the program ends.
  static chat_users& get() {
    static chat_users* users = new chat_users();
    return *users;
  }
  vaulder_crypto_manager& manager() { return manager_; }
  // Tests change their own copies, such as a damaged key or another trust level, so the shared
  // users stay as they were made. A name that was not made gives null.
  std::unique_ptr<vaulder_user> clone(const std::string& name) const {
    for (const auto& user : users_) {
      if (user->get_username() == name) return user->clone();
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<vaulder_user>>& users() const { return users_; }

 private:
  chat_users() {
    records_testing::fast_hashing fast;
    // The session must be open before the first user is made, because the users' keys belong to
    // it.
    manager_.initialize_session();
    for (const char* name : {"Alice", "bob", "carol", "Dave"}) {
      auto user = records_testing::make_user(manager_, name, 0, "a chat passphrase");
      user->set_timestamp(kStamp);
      // Fully trusted unless a test says otherwise.
      user->get_trust_path().level = vaulder_user_trust_path::kFullyTrusted;
      users_.push_back(std::move(user));
    }
  }
  vaulder_crypto_manager manager_{0};
  std::vector<std::unique_ptr<vaulder_user>> users_;
};

// The log holds a line starting with `prefix`.
bool logged(const std::string& prefix) {
  // A search that may match only at position 0, which makes it a test for the start of the line.
  const auto& lines = log_capture::lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

bytes session_bytes(vaulder_chat_session& session) { return write_object(session); }

std::unique_ptr<vaulder_chat_session> read_session(const bytes& input) {
  return read_object<vaulder_chat_session>(input);
}

// The typed suite runs each test below once for every database factory, so the session code is
// held to the same results whichever database supplies the users.
template <class Factory>
class ChatSessionTest : public ::testing::Test {
 protected:
  // A database holding every chat user, the current user being `current`.
  std::unique_ptr<records_testing::database_under_test> database(const std::string& current) {
    // `current` is handed over as a copy when the database is made, and then all four users are
    // stored, the current one included, so every lookup by name can succeed.
    chat_users& users = chat_users::get();
    auto database = Factory::make(users.manager(), *users.clone(current));
    for (const auto& user : users.users()) database->store_user(*user);
    return database;
  }

  // A session opened by `opener` for `names`.
  std::unique_ptr<vaulder_chat_session> open(const std::vector<std::string>& names,
                                             const std::string& opener) {
    // The database lives only for this call, as the finished session needs none to seal messages.
    // The fixed clock makes the signature's time predictable.
    chat_users& users = chat_users::get();
    auto db = database(opener);
    auto session = std::make_unique<vaulder_chat_session>();
    auto opener_record = users.clone(opener);
    platform::FakeClock clock(1800000000);
    // An EXPECT rather than an ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(session->set_shared_key(names, *opener_record, users.manager(), kStamp,
                                        db->database(), clock));
    return session;
  }
};
TYPED_TEST_SUITE(ChatSessionTest, records_testing::database_factories);

TYPED_TEST(ChatSessionTest, ParticipantsSortWithoutRegardToCaseAndEntriesFollowThem) {
  // The names are given out of order on purpose. Sorted they are Alice, bob, carol, so bob gets
  // opener index 1, and with him skipped the two entries are Alice at 0 and carol at 1, although
  // carol is at position 2 among the names.
  const auto session = this->open({"carol", "Alice", "bob"}, "bob");
  EXPECT_EQ(session->get_participant_names(), (std::vector<std::string>{"Alice", "bob", "carol"}));
  EXPECT_EQ(session->get_opener_index(), 1);
  EXPECT_EQ(session->get_open_username(), "bob");
  EXPECT_EQ(session->get_participant_key_indexes(), (std::vector<int32_t>{0, 0, 0}));
  ASSERT_EQ(session->get_object_keys().size(), 2u);
  EXPECT_EQ(session->get_object_keys()[0]->get_recipient_user_name(), "Alice");
  EXPECT_EQ(session->get_object_keys()[1]->get_recipient_user_name(), "carol");
  for (const auto& key : session->get_object_keys()) {
    EXPECT_EQ(key->get_sharer_user_name(), "bob");
    EXPECT_EQ(key->get_sharer_key_index(), 0);
  }
  // Case is ignored for sorting only; membership needs the exact spelling.
  EXPECT_TRUE(session->is_participant("Alice"));
  EXPECT_FALSE(session->is_participant("alice"));
}

TYPED_TEST(ChatSessionTest, EveryParticipantTakesTheChatKey) {
  // The rows vary the opener's place and the mix of letter cases. The second one matters most: its
  // stored order differs from the exact byte order, so a lookup relying on exact order could miss
  // an entry that is there.
  chat_users& users = chat_users::get();
  vaulder_crypto_manager& manager = users.manager();
  const struct {
    std::vector<std::string> names;
    const char* opener;
  } rows[] = {
      {{"carol", "Alice", "bob"}, "bob"},
      // Case-blind order bob, carol, Dave; exact order Dave, bob, carol.
      {{"Dave", "bob", "carol"}, "carol"},
      {{"Alice", "bob", "carol", "Dave"}, "Alice"},
  };
  for (const auto& row : rows) {
    const auto sent = this->open(row.names, row.opener);
    ClearBuffer message;
    ClearBuffer text("hello from the opener");
    // Sealed once, before anyone receives the session, so every participant has to recover the
    // very key the opener used.
    sent->set_object_with_key(manager, &text, message);
    // The chat key itself is not serialized, so a session read from these bytes starts without
    // one.
    const bytes wire = session_bytes(*sent);
    for (const std::string& name : row.names) {
      // The opener has no entry among the object keys and would be refused with "missing key".
      if (name == row.opener) continue;
      auto db = this->database(name);
      // Read afresh for each participant, because get_shared_key keeps the key in the session and
      // a reused one could open the message with the previous participant's result.
      const auto received = read_session(wire);
      auto participant = users.clone(name);
      ASSERT_TRUE(received->get_shared_key(db->database(), *participant, manager)) << name;
      std::unique_ptr<vaulder_serialized_object> opened;
      ASSERT_TRUE(received->get_object_with_key(manager, message,
                                                &vaulder_engine_serializer::object_builder,
                                                ClearBuffer::kClassTag, opened))
          << name;
      // The cast relies on the call above having accepted the object as a ClearBuffer by its class
      // tag.
      EXPECT_EQ(*static_cast<ClearBuffer*>(opened.get()), text) << name;
    }
  }
}

TYPED_TEST(ChatSessionTest, OpenSslVerifiesTheOpenersSignatureOverTheComposedDigest) {
  // The digest is composed below from the format and not taken from the session, so a change that
  // affects signing and verifying alike is still noticed. Bob is at position 1, which gives 01 00
  // 00 00 first; each name is then followed by four zero bytes for key index 0.
  const auto session = this->open({"carol", "Alice", "bob"}, "bob");
  // SHA-256 at level 0 over opener index, each name with its key index, the wrapped chat key.
  const bytes digest = records_testing::hash_input()
                           .le(1, 4)
                           .text("Alice")
                           .le(0, 4)
                           .text("bob")
                           .le(0, 4)
                           .text("carol")
                           .le(0, 4)
                           .raw(session->get_wrapped_chat_key())
                           .hash(0);
  const vaulder_digital_signature& signature = session->get_signature();
  EXPECT_EQ(signature.get_signer_name(), "bob");
  EXPECT_EQ(signature.get_key_index(), 0);
  EXPECT_EQ(signature.get_kind(), 0);
  EXPECT_EQ(signature.get_time(), 1800000000);
  const auto bob = chat_users::get().clone("bob");
  // OpenSSL checks the signature without the engine's own verification, using the public key of
  // the key set that the signature names.
  EXPECT_TRUE(records_testing::openssl_verifies(
      bob->get_signing_public_key(0), records_testing::signed_message(signature, digest, 0),
      signature.get_signature()));
  // The engine must reach the same verdict on a session that was written and read back, with a
  // participant other than the opener as the current user.
  auto db = this->database("Alice");
  const auto received = read_session(session_bytes(*session));
  EXPECT_TRUE(received->verify_signature(chat_users::get().manager(), db->database()));
}

// The members of a session, written from the format's rules, so that one can be changed.
struct session_fields {
  uint64_t chat_id;
  int32_t opener_index;
  std::vector<std::string> names;
  std::vector<int32_t> key_indexes;
  bytes wrapped_chat_key;
  // Includes the element count at its front, so it can be moved whole from one session to another.
  bytes object_keys;  // the encoded array
  bytes signature;    // the encoded embedded signature
};

// Builds the bytes without calling bufferize, which allows combinations a real session would not
// produce, such as unequal counts. Each array starts with its count: three key indexes of 0 become
// 03 00 00 00. Empty object keys and signature add no bytes at all, which fields_of depends on.
bytes encode(const session_fields& f) {
  bytes names = varint(f.names.size());
  for (const std::string& name : f.names) names = concat({names, text(name)});
  bytes indexes = varint(f.key_indexes.size());
  for (const int32_t index : f.key_indexes) indexes = concat({indexes, int32(index)});
  return object_envelope(71,
                         concat({varint(f.chat_id), int32(f.opener_index), names, indexes,
                                 clear_buffer(f.wrapped_chat_key), f.object_keys, f.signature}));
}

// Splits a written session into its fields (names and indexes from the record, the two
// encoded members from the bytes after the wrapped key).
session_fields fields_of(vaulder_chat_session& session) {
  // The last two members start empty and are filled in below, once their place in the written
  // session is known.
  session_fields f{session.get_chat_id(),
                   session.get_opener_index(),
                   session.get_participant_names(),
                   session.get_participant_key_indexes(),
                   bytes_of(session.get_wrapped_chat_key()),
                   {},
                   {}};
  const bytes whole = write_object(session);
  // Only the length of this partial encoding is used, as the offset at which the object keys
  // start.
  const bytes head = encode(f);
  // encode() of empty object keys and signature ends where the object keys begin.
  const bytes tail(whole.begin() + static_cast<ptrdiff_t>(head.size()), whole.end());
  // The cast is needed because writing goes through bufferize, which is not const since it also
  // loads.
  const bytes signature =
      write_object(const_cast<vaulder_digital_signature&>(session.get_signature()));
  // A signature written on its own begins with five bytes that its embedded form lacks. They have
  // to go before its length is used to find where the object keys end.
  f.signature = bytes(signature.begin() + 5, signature.end());
  // What remains between the wrapped key and the signature is the encoded object key array.
  f.object_keys = bytes(tail.begin(), tail.end() - static_cast<ptrdiff_t>(f.signature.size()));
  return f;
}

TYPED_TEST(ChatSessionTest, EverySignedMemberTamperedFailsTheSignature) {
  chat_users& users = chat_users::get();
  const auto session = this->open({"carol", "Alice", "bob"}, "bob");
  const session_fields good = fields_of(*session);
  // Establishes the baseline: the untouched fields encode to exactly the bytes of the real
  // session, so each refusal below comes from the one changed member.
  ASSERT_EQ(read_session(encode(good)) != nullptr, true);
  EXPECT_EQ(encode(good), session_bytes(*session));

  // The expected reason shows which check stops each change. Opener index 2 points at carol, whose
  // key index 0 still equals the signature's, so the mismatch appears only when the signer's name
  // is compared; the same happens when bob's name becomes Dave. A wrong key index for the opener
  // is caught before the database is asked. The other changes alter nothing but the digest and so
  // fail at the signature itself.
  const struct {
    const char* what;
    std::function<void(session_fields&)> change;
    const char* reason;
  } rows[] = {
      {"opener index", [](session_fields& f) { f.opener_index = 2; }, "invalid username"},
      {"first name", [](session_fields& f) { f.names[0] = "alice"; }, "invalid signature"},
      {"opener's name", [](session_fields& f) { f.names[1] = "Dave"; }, "invalid username"},
      {"last name", [](session_fields& f) { f.names[2] = "carl"; }, "invalid signature"},
      {"first key index", [](session_fields& f) { f.key_indexes[0] = 1; }, "invalid signature"},
      {"opener's key index", [](session_fields& f) { f.key_indexes[1] = 1; },
       "invalid open user key index"},
      {"last key index", [](session_fields& f) { f.key_indexes[2] = 7; }, "invalid signature"},
      {"wrapped chat key", [](session_fields& f) { f.wrapped_chat_key[3] ^= 1; },
       "invalid signature"},
  };
  for (const auto& row : rows) {
    // Each row starts from its own copy, so changes do not add up.
    session_fields tampered = good;
    row.change(tampered);
    auto received = read_session(encode(tampered));
    auto db = this->database("Alice");
    log_capture log;
    EXPECT_FALSE(received->verify_signature(users.manager(), db->database())) << row.what;
    EXPECT_TRUE(logged(std::string("vaulder_chat_session::verify_signature: ") + row.reason))
        << row.what;
    // Taking the key must be refused as well, since get_shared_key verifies the signature before
    // it looks at any entry.
    auto alice = users.clone("Alice");
    EXPECT_FALSE(received->get_shared_key(db->database(), *alice, users.manager())) << row.what;
  }
}

TYPED_TEST(ChatSessionTest, SessionsOthersSuppliedAreRefusedNotFatal) {
  // Every row is something another member could send, so each must end in false and a log line,
  // never in a stopped process.
  chat_users& users = chat_users::get();
  const auto session = this->open({"carol", "Alice", "bob"}, "bob");
  const session_fields good = fields_of(*session);
  // The object keys of the session with Alice's entry wrapping its key for carol's.
  const auto other = this->open({"carol", "Alice", "bob"}, "bob");
  // Both sessions have the same names and opener but separately made keys. Alice's entry from the
  // other one opens correctly, because it was made for her by bob, but yields that session's
  // sharing key. The failure therefore appears one step later, when this session's wrapped chat
  // key does not open. The signature still verifies, as the digest does not cover the entries.
  session_fields swapped_entry = good;
  {
    const session_fields other_fields = fields_of(*other);
    swapped_entry.object_keys = other_fields.object_keys;
  }
  // Leaves three names and two key indexes. The opener index 1 would still fit both, so it is the
  // comparison of the counts that refuses the session.
  session_fields unequal = good;
  unequal.key_indexes.pop_back();
  session_fields out_of_range = good;
  // Three names take positions 0 to 2, so 3 is the first value out of range.
  out_of_range.opener_index = 3;
  // The first two rows fail while the signature is being verified, and the last two only after it
  // has passed. Dave is a known user but not a participant, so for him the search through the
  // entries finds nothing.
  const struct {
    const char* what;
    session_fields fields;
    const char* user;
    const char* reason;
  } rows[] = {
      {"opener index out of range", out_of_range, "Alice",
       "vaulder_chat_session::verify_signature: invalid open user index"},
      {"unequal counts", unequal, "Alice",
       "vaulder_chat_session::verify_signature: invalid participants"},
      {"no entry for the user", good, "Dave", "vaulder_chat_session::get_shared_key: missing key"},
      {"an entry that does not open", swapped_entry, "Alice",
       "vaulder_chat_session::get_shared_key: invalid chat key"},
  };
  for (const auto& row : rows) {
    auto received = read_session(encode(row.fields));
    auto db = this->database(row.user);
    auto user = users.clone(row.user);
    log_capture log;
    EXPECT_FALSE(received->get_shared_key(db->database(), *user, users.manager())) << row.what;
    EXPECT_TRUE(logged(row.reason)) << row.what;
  }
  // Trust over participants that do not fit the database.
  session_fields stranger = good;
  // No stored user has this name. get_trust_level does not verify the signature, so the changed
  // name gets as far as the lookup, after Alice and bob have been found.
  stranger.names[2] = "zed";
  const struct {
    session_fields fields;
    const char* reason;
  } trust_rows[] = {
      {unequal, "vaulder_chat_session::get_trust_level: invalid participants"},
      {stranger, "vaulder_chat_session::get_trust_level: unknown participant zed"},
  };
  for (const auto& row : trust_rows) {
    auto received = read_session(encode(row.fields));
    auto db = this->database("Alice");
    int32_t level = 0;
    log_capture log;
    EXPECT_FALSE(received->get_trust_level(db->database(), &level)) << row.reason;
    EXPECT_TRUE(logged(row.reason)) << row.reason;
  }
}

// A participant whose record carries a damaged encryption key: the session is refused with a
// log line and nothing of it kept, and the opener's client goes on to open the next one.
TYPED_TEST(ChatSessionTest, AParticipantsDamagedKeyRefusesTheSessionNotTheProcess) {
  // Goes through each kind of damage with a new database, storing the damaged copy of carol over
  // her good record. The shared users are not touched, so one round does not affect the next.
  chat_users& users = chat_users::get();
  for (const records_testing::key_damage damage : records_testing::kKeyDamages) {
    const char* what = records_testing::key_damage_name(damage);
    auto db = this->database("bob");
    auto carol = users.clone("carol");
    records_testing::damage_encryption_public_key(*carol, damage);
    db->store_user(*carol);
    auto bob = users.clone("bob");
    vaulder_chat_session session;
    platform::FakeClock clock(1800000000);
    log_capture log;
    EXPECT_FALSE(session.set_shared_key({"carol", "Alice", "bob"}, *bob, users.manager(), kStamp,
                                        db->database(), clock))
        << what;
    // The log line shows that the refusal came from the engine's check of the public keys and not
    // from an earlier step.
    EXPECT_TRUE(logged("vaulder_chat_session::set_shared_key: invalid public key")) << what;
    // Alice's and carol's entries and the chat key had already been made when the key was refused,
    // so these three checks prove that they were removed again.
    EXPECT_TRUE(session.get_object_keys().empty()) << what;
    EXPECT_EQ(session.get_wrapped_chat_key().GetSize(), 0u) << what;
    EXPECT_TRUE(session.get_chat_key().empty()) << what;

    // Uses the same database, with the damaged record still in it. Leaving carol out is enough for
    // success, and with bob as opener Alice's is the one entry expected.
    vaulder_chat_session without_carol;
    EXPECT_TRUE(without_carol.set_shared_key({"Alice", "bob"}, *bob, users.manager(), kStamp,
                                             db->database(), clock))
        << what;
    EXPECT_EQ(without_carol.get_object_keys().size(), 1u) << what;
  }
}

TYPED_TEST(ChatSessionTest, MessagesThatDoNotOpenOrDecodeAreRefused) {
  chat_users& users = chat_users::get();
  // The opener holds the chat key from opening the session, so it can seal and open its own
  // messages without calling get_shared_key.
  const auto session = this->open({"carol", "Alice", "bob"}, "bob");
  ClearBuffer text("a message");
  ClearBuffer sealed;
  session->set_object_with_key(users.manager(), &text, sealed);
  // The change is made to a copy, because the intact message is needed again for the second case.
  ClearBuffer broken = sealed;
  broken[broken.GetSize() - 1] ^= 1;
  std::unique_ptr<vaulder_serialized_object> out;
  {
    log_capture log;
    EXPECT_FALSE(session->get_object_with_key(users.manager(), broken,
                                              &vaulder_engine_serializer::object_builder,
                                              ClearBuffer::kClassTag, out));
    EXPECT_TRUE(logged("vaulder_chat_session::get_object_with_key: invalid data"));
  }
  {
    log_capture log;
    // The message is intact and opens under the chat key, but it holds a ClearBuffer while a user
    // is asked for, so the refusal comes from decoding.
    EXPECT_FALSE(session->get_object_with_key(users.manager(), sealed,
                                              &vaulder_engine_serializer::object_builder,
                                              vaulder_user::kClassTag, out));
    EXPECT_TRUE(logged("vaulder_chat_session::get_object_with_key: corrupt data"));
  }
  // No partly read object may be left behind by a refused message.
  EXPECT_EQ(out, nullptr);
}

TYPED_TEST(ChatSessionTest, AParticipantWithANewKeySetCountsAsUntrusted) {
  chat_users& users = chat_users::get();
  vaulder_crypto_manager& manager = users.manager();
  // Records key index 0 for all three participants; the last part of the test relies on that.
  const auto session = this->open({"carol", "Alice", "bob"}, "bob");
  auto db = this->database("bob");
  if (!db->keeps_stored_trust_paths()) {
    GTEST_SKIP() << "the levels come from the trust paths the users are stored with";
  }
  int32_t level = 0;
  ASSERT_TRUE(session->get_trust_level(db->database(), &level));
  EXPECT_EQ(level, vaulder_user_trust_path::kFullyTrusted);

  // The chat's level is the lowest one among its participants: with Alice at 2 and the other two
  // at 3, the result is 2.
  auto alice = users.clone("Alice");
  alice->get_trust_path().level = vaulder_user_trust_path::kIndirectlyTrusted;
  db->store_user(*alice);
  ASSERT_TRUE(session->get_trust_level(db->database(), &level));
  EXPECT_EQ(level, vaulder_user_trust_path::kIndirectlyTrusted);

  // The new key set gives carol a current key index of 1 while the session still records 0. She
  // then counts as untrusted, which takes the result from 2 down to 1.
  auto carol = users.clone("carol");
  {
    records_testing::fast_hashing fast;
    carol->make_key_set(manager, -1);
  }
  carol->set_timestamp(kStamp + 1);
  db->store_user(*carol);
  ASSERT_TRUE(session->get_trust_level(db->database(), &level));
  EXPECT_EQ(level, vaulder_user_trust_path::kUntrusted);
}

TYPED_TEST(ChatSessionTest, BrokenInvariantsOfTheClientsOwnUse) {
  // These are mistakes of the calling code, which stop the process instead of returning false. Bob
  // opens a session that does not list him; a session with opener index -1 is asked for its
  // opener's name; and a key is used after its manager session was closed. In that last case the
  // reference is still filled, and opening a new session does not make it valid again.
  chat_users& users = chat_users::get();
  auto db = this->database("bob");
  auto bob = users.clone("bob");
  vaulder_chat_session session;
  // The cast to void discards a result that is marked nodiscard; the call is expected not to
  // return.
  EXPECT_VAULDER_FATAL(static_cast<void>(session.set_shared_key(
                           {"carol", "Alice"}, *bob, users.manager(), kStamp, db->database())),
                       "vaulder_chat_session::set_shared_key");
  EXPECT_VAULDER_FATAL(static_cast<void>(session.get_open_username()),
                       "vaulder_chat_session::get_open_username");
  // A chat key of an earlier crypto manager session.
  EXPECT_VAULDER_FATAL(
      {
        const auto opened = this->open({"carol", "Alice", "bob"}, "bob");
        users.manager().close_session();
        users.manager().initialize_session();
        ClearBuffer text("late");
        ClearBuffer sealed;
        opened->set_object_with_key(users.manager(), &text, sealed);
      },
      "vaulder_chat_session::set_object_with_key");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
