// The session record and what a session owns.
//
// A session owns its handle tables (each context in them), its key slots and the user
// fields. Every member is valid when zero-filled, so a record fresh from the table's calloc
// is an empty session; nothing in it has a destructor, and closing it wipes everything
// before release.
#ifndef QUILLON_CORE_SESSION_H
#define QUILLON_CORE_SESSION_H

#include <cstdint>
#include <type_traits>

#include "core/agreement_memo.h"
#include "core/handle_table.h"
#include "core/key_slot_table.h"
#include "core/owned.h"
#include "core/prepared_agreements.h"
#include "quillon.h"

namespace quillon::core {

// Capacities array of QN_Initialize, entry by entry.
enum CapacityEntry : std::uint32_t {
  kCapSessions = 0,
  kCapAes,
  kCapTdes,
  kCapSha1,
  kCapSha256,
  kCapSha384,
  kCapSha512,
  kCapMd5,
  kCapAsymmetric,
  kCapHmac,
  kCapKeySlots,
  kCapacityEntries
};

struct Capacities {
  std::uint32_t entry[kCapacityEntries];
};

// Entry i of `given` counts when the array is given, count > i and the entry is not zero;
// the defaults are 100 sessions, 10 contexts of each kind and 20 key slots.
[[nodiscard]] Capacities resolve_capacities(const std::uint32_t* given, std::uint32_t count);

}  // namespace quillon::core

struct QN_Session {
  // Built at login for the session's public-key method; owned by the public-key area.
  quillon::core::OwnedObject method_context;
  std::uint32_t method_id;

  quillon::core::HandleTable aes;
  quillon::core::HandleTable tdes;
  quillon::core::HandleTable sha1;
  quillon::core::HandleTable sha256;
  quillon::core::HandleTable sha384;
  quillon::core::HandleTable sha512;
  quillon::core::HandleTable md5;
  quillon::core::HandleTable asymmetric;
  quillon::core::HandleTable hmac;
  quillon::core::KeySlotTable keys;

  // The logged-in user's material.
  quillon::core::OwnedObject rsa_private_key;
  quillon::core::OwnedObject ecc_private_key;
  quillon::core::OwnedBytes public_key;
  std::uint8_t blob_key[32];
  std::uint8_t wrap_size_code;
  std::uint8_t blob_hash_id;
  std::uint8_t recovered_blob_key[32];
  std::uint8_t role;
  std::uint32_t logged_in;
  quillon::core::OwnedBytes seed;
  quillon::core::OwnedBytes salt;
  // Products of the user's private key with peers' long-term keys; they go with the key.
  quillon::core::AgreementMemo agreement_memo;
  // Owned; products of the user's private key with one-off points, computed ahead on the
  // host's helper threads. Built when an ECC private key is installed (null when memory ran
  // out then, or for RSA users), cleared when the key is replaced, released with it.
  quillon::core::PreparedAgreements* prepared_agreements;
  std::uint32_t failed_logins;
  std::uint8_t active;
};

static_assert(std::is_trivially_destructible_v<QN_Session>);

namespace quillon::core {

// Builds the tables of a zero-filled session with the given capacities (entries 1 to 10).
// False when memory ran out; whatever was built is released again then.
[[nodiscard]] bool build_session_tables(QN_Session& session, const Capacities& capacities);

// Releases the logged-in user's key material that is present: private keys, public key,
// salt, seed and method context (each wiped before release), the agreement memo and the
// prepared agreements, and wipes the blob key and the recovered blob key. Leaves role, flags and
// key slots alone.
void release_user_material(QN_Session& session);

// Releases everything the session owns, in this order: key slots, the context tables (AES,
// TDES, SHA-1, SHA-256, SHA-384, SHA-512, MD5, asymmetric, HMAC), the user material. The
// record itself stays (zero-filled tables, no user material).
void release_session_contents(QN_Session& session);

}  // namespace quillon::core

#endif  // QUILLON_CORE_SESSION_H
