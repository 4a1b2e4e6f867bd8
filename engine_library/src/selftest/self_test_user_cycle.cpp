/*
 * Runs a fixed sequence of library calls with built-in inputs and stops at the first status other
 * than QN_OK. A blob for a known first user is assembled by hand and used to log in; that session
 * then makes an ECC and an RSA pair and writes a second user's blob for each. The blobs and public
 * keys travel in SelfTestUsers from run_user_cycle to check_signatures, so the second must follow
 * a successful first on the same session. Corruption switches alter one byte at chosen points, so
 * that a test can see the matching step fail.
 */
#include "selftest/self_test_user_cycle.h"

#include <cstring>

#include "core/method_tables.h"
#include "core/session.h"
#include "mac/pbkdf2.h"
#include "quillon.h"
#include "user/user_blob.h"

namespace quillon::selftest {
namespace {

using core::kFamilyEcc;

// The first user: method 100 (K-163), role 'D'. The public point is d*G for the private
// scalar below, computed with an independent implementation (OpenSSL, sect163k1).
constexpr std::uint32_t kFirstMethod = QN_METHOD_K163;
const std::uint8_t kFirstUserId[12] = {'k', 'a', 't', '.', 'f', 'i', 'r', 's', 't', '.', 'i', 'd'};
const std::uint8_t kFirstPassphrase[12] = {'k', 'a', 't', '-', 'p', 'a',
                                           's', 's', '-', '0', '0', '1'};
const std::uint8_t kFirstSalt[16] = {0x5a, 0x11, 0x7e, 0x57, 0xc0, 0xde, 0x01, 0x02,
                                     0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a};
// 21 bytes give 168 bits for a 163-bit field. The leading 0x02 keeps the scalar below the order of
// sect163k1, whose top byte is 0x04.
const std::uint8_t kFirstPrivate[21] = {0x02, 0x13, 0x57, 0x9b, 0xdf, 0x02, 0x46,
                                        0x8a, 0xce, 0x13, 0x57, 0x9b, 0xdf, 0x02,
                                        0x46, 0x8a, 0xce, 0x13, 0x57, 0x9b, 0xdf};
// Two coordinates of 21 bytes each with no prefix byte, unlike the public key blobs in
// SelfTestUsers, which carry one byte more (1 + 2 * 21 = 43).
const std::uint8_t kFirstPublic[42] = {
    0x00, 0x46, 0x61, 0x70, 0x8e, 0x8a, 0xe4, 0xe7, 0x08, 0x09, 0xe1, 0xdb, 0x7f, 0x41,
    0x65, 0x3a, 0x82, 0x76, 0x44, 0xa4, 0xe9, 0x03, 0xf6, 0x59, 0x91, 0x77, 0xd5, 0x5b,
    0x82, 0x76, 0x97, 0xdd, 0xe9, 0x68, 0xc2, 0x94, 0x5b, 0xd0, 0xfc, 0x21, 0x0b, 0x3e};
const std::uint8_t kFirstSeed[20] = {'k', 'a', 't', ' ', 's', 'e', 'e', 'd', ' ', 'o',
                                     'f', ' ', 'u', 's', 'e', 'r', ' ', 'o', 'n', 'e'};
// First blob: AES wrap with a 16-byte key, PBKDF2 with SHA-1.
constexpr std::uint8_t kFirstSizeCode = QN_KEY_TYPE_AES128;
// Also passed as the hash for the second user's key material, so a change here affects all three
// blobs.
constexpr std::uint8_t kFirstHashId = QN_HASH_SHA1;
// Applies only to the blob built here; QN_Generate_Key_Material is given no iteration count for
// the second user's blobs.
constexpr std::uint32_t kBlobIterations = 1024;

// The second user, whose blobs the first user writes: role 'U', SHA-1, 16-byte salt.
const std::uint8_t kSecondUserId[9] = {'k', 'a', 't', '.', 's', 'e', 'c', 'n', 'd'};
const std::uint8_t kSecondPassphrase[13] = {'k', 'a', 't', '-', 'p', 'a', 's',
                                            's', '-', '0', '0', '0', '2'};
constexpr std::uint8_t kSecondRole = QN_ROLE_USER;
// A salt length in bytes, not a salt: unlike for the first user, no salt bytes are supplied for
// the second.
constexpr std::uint32_t kSecondSalt = 16;
constexpr std::int32_t kRsaMethod = QN_METHOD_RSA1024;

// The value signed as a 20-byte digest.
const std::uint8_t kSignedValue[20] = {'k', 'n', 'o', 'w', 'n', '-', 'a', 'n', 's', 'w',
                                       'e', 'r', ' ', 's', 'i', 'g', 'n', 'e', 'd', '!'};

// Largest blob of the first user: its ECC inner record padded and wrapped.
constexpr std::size_t kFirstBlobRoom = 2 + 16 + 8 + 8 + 2 + 21 + 42 + 1 + 20;

// Builds the first user's blob into `out`; its length goes to *length.
std::int32_t build_first_blob(std::uint8_t* out, std::uint32_t* length) {
  // The record only points at the constant arrays; write_inner_record then lays them out in one
  // flat buffer.
  user::InnerRecord record{};
  record.method_id = kFirstMethod;
  record.role = QN_ROLE_DOMAIN;
  record.family = kFamilyEcc;
  record.private_key = kFirstPrivate;
  record.private_length = sizeof(kFirstPrivate);
  record.public_field = kFirstPublic;
  record.public_field_length = sizeof(kFirstPublic);
  record.seed = kFirstSeed;
  record.seed_length = sizeof(kFirstSeed);
  std::uint8_t inner[2 + 21 + 42 + 1 + 20];
  const std::size_t inner_length = user::inner_record_length(record);
  // The buffer is sized by hand as 2 + 21 + 42 + 1 + 20 = 86 bytes. Comparing with the computed
  // length before writing keeps a change of the record layout from running past it.
  if (inner_length != sizeof(inner)) return QN_BAD_ARGUMENT;
  user::write_inner_record(record, inner);

  // PBKDF2 over passphrase | user id, with room after the salt for the block counter.
  std::uint8_t password[sizeof(kFirstPassphrase) + sizeof(kFirstUserId)];
  // The order matters to the derived key: 12 passphrase bytes first, then the 12 bytes of the user
  // id, 24 in total.
  std::memcpy(password, kFirstPassphrase, sizeof(kFirstPassphrase));
  std::memcpy(password + sizeof(kFirstPassphrase), kFirstUserId, sizeof(kFirstUserId));
  std::uint8_t salt[sizeof(kFirstSalt) + 4];
  std::memcpy(salt, kFirstSalt, sizeof(kFirstSalt));
  std::uint8_t key[user::kBlobKeyLength];
  // Stands as the result if the key derivation fails, because seal_blob is then never reached and
  // *length keeps the caller's value.
  std::int32_t status = QN_BAD_ARGUMENT;
  if (mac::pbkdf2(kFirstHashId, password, sizeof(password), salt, sizeof(kFirstSalt),
                  kBlobIterations, key, sizeof(key))) {
    // The constant salt is passed here rather than the local copy, which has four extra bytes and
    // is working space for the derivation.
    status = user::seal_blob(kFirstSizeCode, kFirstHashId, kFirstSalt, sizeof(kFirstSalt), key,
                             inner, inner_length, out);
    *length = static_cast<std::uint32_t>(user::blob_length(sizeof(kFirstSalt), inner_length));
  }
  // Both outcomes of the derivation come through here, so the key, the password and the plain
  // private key are cleared from the stack either way.
  explicit_bzero(key, sizeof(key));
  explicit_bzero(password, sizeof(password));
  explicit_bzero(inner, sizeof(inner));
  // Changes the last byte of the sealed blob, so the following login gets a damaged one. The
  // status test must come first: without a sealed blob *length may still be 0, and *length - 1
  // would wrap around.
  if (status == QN_OK && known_answer_corrupted(KnownAnswer::kLogin)) out[*length - 1] ^= 1;
  return status;
}

// Writes key material for the second user from a private key slot.
std::int32_t second_user_blob(std::int32_t session, std::int32_t slot, const std::uint8_t* pub,
                              std::uint32_t pub_length, std::uint8_t* out, std::uint32_t* length) {
  *length = SelfTestUsers::kBlobRoom;
  return QN_Generate_Key_Material(session, static_cast<std::uint32_t>(slot), kSecondRole,
                                  kFirstHashId, pub, pub_length, kSecondUserId,
                                  sizeof(kSecondUserId), kSecondPassphrase,
                                  sizeof(kSecondPassphrase), kSecondSalt, out, length);
}

// A pair of the session's method: its slot and public key blob of exactly `blob_length`.
std::int32_t make_pair(std::int32_t session, std::int32_t* slot, std::uint8_t* blob,
                       std::uint32_t blob_length) {
  // Starts as the room in `blob`; after the call it is compared with the same number.
  std::uint32_t length = blob_length;
  std::uint32_t index = 0;
  if (const std::int32_t s = QN_Generate_Key_Pair(session, &index, blob, &length); s != QN_OK) {
    return s;
  }
  *slot = static_cast<std::int32_t>(index);
  // A shorter blob counts as a failure, because callers later pass sizeof of the whole array as
  // the key length: 43 bytes for ECC, 1 + 6 + 128 = 135 for RSA.
  return length == blob_length ? QN_OK : QN_BAD_ARGUMENT;
}

// QN_Logout is given an output buffer and its room; the self test needs only the status, so
// whatever is put there is dropped.
std::int32_t logout(std::int32_t session) {
  std::uint8_t discarded[SelfTestUsers::kBlobRoom];
  std::uint32_t length = sizeof(discarded);
  return QN_Logout(session, discarded, &length);
}

std::int32_t login_second_user(std::int32_t session, const std::uint8_t* blob,
                               std::uint32_t length) {
  return QN_Login(session, kSecondUserId, sizeof(kSecondUserId), kSecondPassphrase,
                  sizeof(kSecondPassphrase), blob, length);
}

// Signs the test value with the logged-in user's key and verifies it with `pub`.
std::int32_t sign_and_verify(std::int32_t session, KnownAnswer which, const std::uint8_t* pub,
                             std::uint32_t pub_length) {
  // Fits the larger of the two signature kinds: a 1024-bit RSA signature is 1024 / 8 = 128 bytes.
  std::uint8_t signature[128];
  std::uint32_t length = sizeof(signature);
  if (const std::int32_t s =
          QN_Sign(session, kSignedValue, sizeof(kSignedValue), signature, &length);
      s != QN_OK) {
    return s;
  }
  // The change falls between signing and verifying, so QN_Verify sees a signature that differs in
  // one bit from the one just made. `which` lets the ECC and RSA runs be disturbed separately.
  if (known_answer_corrupted(which)) signature[0] ^= 0x80;
  return QN_Verify(session, pub, pub_length, kSignedValue, sizeof(kSignedValue), signature, length);
}

}  // namespace

// Each step relies on the state left by the one before: login, pair, key material, method switch,
// second pair and blob, logout, second login. A failing step returns its status at once, without a
// logout or a return to the first method.
std::int32_t run_user_cycle(std::int32_t session, SelfTestUsers& users) {
  std::uint8_t first[kFirstBlobRoom];
  std::uint32_t first_length = 0;
  if (const std::int32_t s = build_first_blob(first, &first_length); s != QN_OK) return s;
  if (const std::int32_t s = QN_Login(session, kFirstUserId, sizeof(kFirstUserId), kFirstPassphrase,
                                      sizeof(kFirstPassphrase), first, first_length);
      s != QN_OK) {
    return s;
  }

  std::int32_t ecc_slot = -1;
  if (const std::int32_t s =
          make_pair(session, &ecc_slot, users.ecc_public, sizeof(users.ecc_public));
      s != QN_OK) {
    return s;
  }
  // Validation works on a copy, so that a deliberate corruption does not reach users.ecc_public,
  // which is still needed for the key material and for check_signatures.
  std::uint8_t checked[sizeof(users.ecc_public)];
  std::memcpy(checked, users.ecc_public, sizeof(checked));
  // Index 1 is the first byte after the one-byte prefix, so the point data changes and the prefix
  // stays intact.
  if (known_answer_corrupted(KnownAnswer::kKeyPair)) checked[1] ^= 1;
  if (const std::int32_t s = QN_Validate_Public_Key(session, ecc_slot, checked, sizeof(checked));
      s != QN_OK) {
    return s;
  }
  if (const std::int32_t s =
          second_user_blob(session, ecc_slot, users.ecc_public, sizeof(users.ecc_public),
                           users.ecc_blob, &users.ecc_blob_length);
      s != QN_OK) {
    return s;
  }

  // make_pair takes no method and uses the session's current one, so the switch has to come before
  // the RSA pair is made.
  if (const std::int32_t s = QN_Set_Public_Key_Method(session, kRsaMethod); s != QN_OK) return s;
  std::int32_t rsa_slot = -1;
  if (const std::int32_t s =
          make_pair(session, &rsa_slot, users.rsa_public, sizeof(users.rsa_public));
      s != QN_OK) {
    return s;
  }
  if (const std::int32_t s =
          second_user_blob(session, rsa_slot, users.rsa_public, sizeof(users.rsa_public),
                           users.rsa_blob, &users.rsa_blob_length);
      s != QN_OK) {
    return s;
  }
  // Puts K-163 back, so that the session does not go on to the logout and the next login with the
  // RSA method still selected.
  if (const std::int32_t s = QN_Set_Public_Key_Method(session, kFirstMethod); s != QN_OK) {
    return s;
  }

  // The first user has to leave before the second can log in on the same session.
  if (const std::int32_t s = logout(session); s != QN_OK) return s;
  // On success the second user stays logged in with the ECC blob, which is the state
  // check_signatures starts from.
  return login_second_user(session, users.ecc_blob, users.ecc_blob_length);
}

std::int32_t check_signatures(std::int32_t session, const SelfTestUsers& users) {
  if (const std::int32_t s = sign_and_verify(session, KnownAnswer::kEccSignature, users.ecc_public,
                                             sizeof(users.ecc_public));
      s != QN_OK) {
    return s;
  }
  // The ECC and RSA private keys sit in separate blobs of the same user, so changing the signing
  // key takes a logout and a new login.
  if (const std::int32_t s = logout(session); s != QN_OK) return s;
  if (const std::int32_t s = login_second_user(session, users.rsa_blob, users.rsa_blob_length);
      s != QN_OK) {
    return s;
  }
  if (const std::int32_t s = sign_and_verify(session, KnownAnswer::kRsaSignature, users.rsa_public,
                                             sizeof(users.rsa_public));
      s != QN_OK) {
    return s;
  }
  return logout(session);
}

}  // namespace quillon::selftest
