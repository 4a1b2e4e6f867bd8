/*
 * Turns a user blob into a logged-in session and a session back into a blob. Login parses the
 * header, derives a key from passphrase and user id, unwraps the inner record, loads its method,
 * keys and seed into the session, and derives a second blob key with a fresh salt. Writing works
 * from the session's state, so it depends on the salt, hash id and size code that login left
 * there. A passphrase change checks the current passphrase by deriving that second key again, then
 * writes the blob under a new one.
 */
#include "user/login.h"

#include <cstring>
#include <span>

#include "core/byte_order.h"
#include "core/callbacks.h"
#include "core/constant_time.h"
#include "core/method_tables.h"
#include "core/module.h"
#include "math/bigint.h"
#include "pk/method_context.h"
#include "pk/session_random.h"
#include "quillon.h"
#include "rsa/rsa_key.h"
#include "sig/session_keys.h"
#include "user/blob_key.h"
#include "user/user_blob.h"

namespace quillon::user {
namespace {

namespace sig = quillon::sig;

// The XKEY state of the generator is 64 bytes: a written seed takes its first bytes.
constexpr std::size_t kSeedFromState = 64;
// One method byte and a key part of up to 518 bytes, enough for an RSA public form with a 512-byte
// modulus: 4 + 2 + 512.
constexpr std::size_t kPublicBlobMax = 1 + 518;

// Installs the keys of a parsed inner record in the session: private key, public key blob.
std::int32_t install_keys(QN_Session& session, const InnerRecord& r) {
  std::int32_t status = QN_OK;
  std::uint8_t blob[kPublicBlobMax];
  blob[0] = r.method_id;
  std::size_t part = r.public_field_length;
  const std::uint8_t* part_bytes = r.public_field;
  // The RSA public field starts with a u16 length that the session's public key blob does not
  // carry. A 264-byte field thus gives a 262-byte key part and, with the method byte, a 263-byte
  // blob.
  if (r.family == core::kFamilyRsa) {
    status = sig::set_user_rsa_private_key(session, {r.private_key, r.private_length});
    part -= 2;
    part_bytes += 2;
  } else {
    status = sig::set_user_ecc_private_key(session, {r.private_key, r.private_length});
  }
  if (status != QN_OK) return status;
  std::memcpy(blob + 1, part_bytes, part);
  return sig::set_user_public_key(session, {blob, part + 1});
}

// Loads the opened inner record into the session and draws the fresh salt. Returns with the
// session unchanged but for what the caller releases on failure.
std::int32_t load_user(QN_Session& session, const Password& password, const BlobHeader& header,
                       const InnerRecord& r) {
  if (quillon::pk::set_up_method(session, r.method_id) != QN_OK) return QN_BAD_ARGUMENT;
  if (const std::int32_t s = install_keys(session, r); s != QN_OK) return s;
  // Later blobs take their seed length from this copy, so it is kept as well as fed to the
  // generator.
  if (!session.seed.assign(r.seed, r.seed_length)) return QN_OUT_OF_MEMORY;
  // Seeding has to come before the salt draw below, so that the salt comes from a generator seeded
  // for this user.
  if (const std::int32_t s = quillon::pk::session_seed(session, r.seed, r.seed_length);
      s != QN_OK) {
    return s;
  }
  std::uint8_t salt[kMaxSaltLength];
  if (const std::int32_t s = quillon::pk::session_random_bytes(session, salt, header.salt_length);
      s != QN_OK) {
    return s;
  }
  const bool kept = session.salt.assign(salt, header.salt_length);
  explicit_bzero(salt, sizeof salt);
  if (!kept) return QN_OUT_OF_MEMORY;
  // The hash id comes from the header because login sets session.blob_hash_id only after this
  // function has succeeded.
  return derive_blob_key(password, session.salt.data, session.salt.length, header.hash_id,
                         session.blob_key);
}

// The inner record's fields from the keys the session holds. The method is the user's own,
// the method byte of the user's public key: a role 'D' session may have set up another
// method since login, and a blob of that method with the user's keys could never be opened.
struct Fields {
  std::uint8_t method_id;
  std::int32_t family;
  std::uint32_t private_length;       // scalar length L, or the RSA private form's length
  std::uint32_t public_field_length;  // 2L, or u16 + key part
  // A view of the session's public key blob behind its method byte, not a copy; it must not be
  // used once that blob is replaced or released.
  std::span<const std::uint8_t> public_part;
};

// Checks that the session holds a private key of the family named by the public key blob, and
// works out the sizes from it. Both blob_length_for and write_blob start here, so they agree on
// the length.
std::int32_t fields_for(const QN_Session& session, Fields* out) {
  const std::span<const std::uint8_t> blob = sig::user_public_key(session);
  if (blob.size() < 1) return QN_BAD_ARGUMENT;
  const std::int32_t family = core::method_family(blob[0]);
  if (family == QN_UNKNOWN_METHOD) return QN_UNKNOWN_METHOD;
  Fields f{blob[0], family, 0, 0, blob.subspan(1)};
  if (family == core::kFamilyEcc) {
    std::uint32_t public_length = 0;
    static_cast<void>(core::ecc_key_lengths(f.method_id, &f.private_length, &public_length));
    if (sig::user_ecc_private_key(session) == nullptr || f.public_part.size() != public_length) {
      return QN_BAD_ARGUMENT;
    }
    f.public_field_length = public_length;
  } else {
    const quillon::rsa::PrivateKey* key = sig::user_rsa_private_key(session);
    // Key parts up to 518 bytes pass. With the two-byte prefix that makes 520, exactly the size of
    // the public_field buffer in write_blob.
    if (key == nullptr || f.public_part.size() >= kPublicBlobMax) return QN_BAD_ARGUMENT;
    f.private_length = static_cast<std::uint32_t>(quillon::rsa::private_form_length(*key));
    f.public_field_length = static_cast<std::uint32_t>(f.public_part.size() + 2);
  }
  *out = f;
  return QN_OK;
}

// Here private_length lacks the RSA prefix while public_field_length already includes it, so only
// the private side gets 2 added. A 1190-byte RSA private form, a 264-byte public field and a
// 32-byte seed give 2 + 1192 + 264 + 1 + 32 = 1491.
std::size_t inner_length(const Fields& f, std::size_t seed_length) {
  const std::size_t private_field =
      f.family == core::kFamilyRsa ? f.private_length + 2 : f.private_length;
  return 2 + private_field + f.public_field_length + 1 + seed_length;
}

// The seed of a written blob: one draw below the private key (the ECC scalar or the RSA
// modulus) moves the generator on; the seed is then the first bytes of XKEY. Seeds longer
// than the 64 bytes of XKEY continue with bytes drawn from the generator.
std::int32_t next_seed(QN_Session& session, std::uint8_t* seed, std::size_t n) {
  // One of the two private keys must be present, or the RSA lookup below would go through a null
  // pointer; write_blob makes sure of this by calling fields_for first.
  const quillon::math::BigInt* bound = sig::user_ecc_private_key(session);
  if (bound == nullptr) bound = &sig::user_rsa_private_key(session)->n;
  quillon::math::BigInt discarded;
  if (const std::int32_t s = quillon::pk::session_bounded_draw(session, *bound, discarded);
      s != QN_OK) {
    return s;
  }
  // A 32-byte seed comes wholly from XKEY and the last call is for zero bytes; a 100-byte seed
  // takes 64 from XKEY and draws 36.
  const std::size_t from_state = n < kSeedFromState ? n : kSeedFromState;
  std::memcpy(seed, quillon::pk::method_context(session)->generator.xkey, from_state);
  return quillon::pk::session_random_bytes(session, seed + from_state, n - from_state);
}

}  // namespace

std::int32_t login(std::int32_t index, QN_Session& session, const std::uint8_t* user_id,
                   std::uint32_t user_id_length, const std::uint8_t* passphrase,
                   std::uint32_t passphrase_length, const std::uint8_t* blob,
                   std::uint32_t blob_length) {
  // Only the upper limit of the passphrase length is tested here; the minimum is left to the
  // caller.
  if (user_id_length < 1 || user_id_length > kMaxUserId || passphrase_length > kMaxPassphrase) {
    return QN_BAD_ARGUMENT;
  }
  BlobHeader header{};
  if (const std::int32_t s = parse_blob_header(blob, blob_length, &header); s != QN_OK) return s;
  const Password password(passphrase, passphrase_length, user_id, user_id_length);
  std::uint8_t key[kBlobKeyLength];
  std::int32_t status =
      derive_blob_key(password, header.salt, header.salt_length, header.hash_id, key);
  if (status != QN_OK) return status;

  const SecretBlock work(header.wrapped_length);
  if (work.get() == nullptr) {
    explicit_bzero(key, sizeof key);
    return QN_OUT_OF_MEMORY;
  }
  std::size_t length = 0;
  status = open_blob(header, key, work.get(), &length);
  explicit_bzero(key, sizeof key);
  // Only an integrity mismatch counts as a failed login. The tenth one raises the counter to 10
  // and returns the plain mismatch; the eleventh makes it 11, which closes the session.
  if (status == QN_UNWRAP_INTEGRITY_MISMATCH && ++session.failed_logins > kMaxFailedLogins) {
    core::close_session(index);
    return QN_LOGIN_LOCKED_OUT;
  }
  if (status != QN_OK) return status;
  // The record holds pointers rather than the key bytes, so the work block has to stay alive until
  // load_user has returned.
  InnerRecord record{};
  if (const std::int32_t s = parse_inner_record(work.get(), length, &record); s != QN_OK) {
    return s;
  }

  // Kept so that a failed load can put the method id back. The rollback writes to the session,
  // which is why the generator failure is tested before it.
  const std::uint32_t method_before = session.method_id;
  status = load_user(session, password, header, record);
  if (status == QN_RNG_TEST_FAILED) return status;  // the module, session included, is gone
  if (status != QN_OK) {
    core::release_user_material(session);
    session.method_id = method_before;
    return status;
  }
  // These values are set only once keys, salt and blob key are in place, so a failed login leaves
  // the former role and codes untouched.
  session.wrap_size_code = header.size_code;
  session.blob_hash_id = header.hash_id;
  session.role = record.role;
  session.logged_in = 1;
  core::yield();
  return QN_OK;
}

// Uses the salt and seed lengths kept at login and draws nothing, so asking for the size does not
// move the generator.
std::int32_t blob_length_for(const QN_Session& session, std::uint32_t* needed) {
  Fields f{};
  if (const std::int32_t s = fields_for(session, &f); s != QN_OK) return s;
  *needed = static_cast<std::uint32_t>(
      blob_length(session.salt.length, inner_length(f, session.seed.length)));
  return QN_OK;
}

// The key passed in must have been derived with the session's salt and blob_hash_id, since those
// are what the sealed blob will carry. The new seed goes into the blob only; session.seed stays as
// it was and supplies just the length.
std::int32_t write_blob(QN_Session& session, const std::uint8_t* blob_key, std::uint8_t* out) {
  Fields f{};
  if (const std::int32_t s = fields_for(session, &f); s != QN_OK) return s;
  const std::size_t n = session.seed.length;
  std::uint8_t seed[kMaxSeedLength];
  if (const std::int32_t s = next_seed(session, seed, n); s != QN_OK) return s;

  const std::size_t total = inner_length(f, n);
  const SecretBlock inner(total);
  const SecretBlock private_key(f.private_length);
  if (inner.get() == nullptr || private_key.get() == nullptr) return QN_OUT_OF_MEMORY;
  bool written = false;
  if (f.family == core::kFamilyEcc) {
    // The scalar is padded to the full L bytes because the ECC record stores no length; a
    // shortened scalar would move the fields behind it.
    written =
        sig::user_ecc_private_key(session)->to_bytes_padded({private_key.get(), f.private_length});
  } else {
    written = quillon::rsa::write_private_form(*sig::user_rsa_private_key(session),
                                               {private_key.get(), f.private_length});
  }
  if (!written) return QN_BAD_ARGUMENT;

  std::uint8_t public_field[kPublicBlobMax + 1];
  std::uint8_t* p = public_field;
  if (f.family == core::kFamilyRsa) {
    core::store_le16(p, static_cast<std::uint16_t>(f.public_part.size()));
    p += 2;
  }
  std::memcpy(p, f.public_part.data(), f.public_part.size());
  // The method comes from the user's public key, not from session.method_id, which may have
  // changed since login.
  const InnerRecord record{f.method_id,
                           session.role,
                           f.family,
                           private_key.get(),
                           f.private_length,
                           public_field,
                           f.public_field_length,
                           seed,
                           static_cast<std::uint32_t>(n)};
  write_inner_record(record, inner.get());
  explicit_bzero(seed, sizeof seed);
  return seal_blob(session.wrap_size_code, session.blob_hash_id, session.salt.data,
                   session.salt.length, blob_key, inner.get(), total, out);
}

void end_login(QN_Session& session) {
  session.logged_in = 0;
  session.keys.remove_all();
  // The rollback of a failed login calls this too, so a change to what it releases affects both
  // paths.
  core::release_user_material(session);
  session.role = QN_ROLE_NONE;
}

std::int32_t change_passphrase(QN_Session& session, const std::uint8_t* user_id,
                               std::uint32_t user_id_length, const std::uint8_t* current,
                               std::uint32_t current_length, const std::uint8_t* replacement,
                               std::uint32_t replacement_length, std::uint8_t* out) {
  // A passphrase or user id longer than any login accepts cannot be the current one.
  const Password old_password(current, current_length, user_id, user_id_length);
  if (!old_password.valid()) return QN_BAD_PASSPHRASE;
  std::uint8_t key[kBlobKeyLength];
  // No passphrase is stored to compare with. The key derived at login serves as the reference, and
  // it can only be matched with the same salt and hash id.
  std::int32_t status = derive_blob_key(old_password, session.salt.data, session.salt.length,
                                        session.blob_hash_id, key);
  if (status != QN_OK) return status;
  // The comparison takes the same time wherever the keys differ, so timing does not show how many
  // leading bytes matched.
  const bool matches = core::equal_in_constant_time(key, session.blob_key, sizeof key);
  explicit_bzero(key, sizeof key);
  if (!matches) return QN_BAD_PASSPHRASE;

  const Password new_password(replacement, replacement_length, user_id, user_id_length);
  status = derive_blob_key(new_password, session.salt.data, session.salt.length,
                           session.blob_hash_id, key);
  if (status == QN_OK) status = write_blob(session, key, out);
  // The session takes the new key only after the blob has been written. If derivation or writing
  // fails, the old key stays and the current passphrase is still the one that matches.
  if (status == QN_OK) std::memcpy(session.blob_key, key, sizeof key);
  explicit_bzero(key, sizeof key);
  return status;
}

}  // namespace quillon::user
