/*
 * Turns the caller's capacity array into table sizes and builds or tears down what a session owns.
 * Building and releasing walk the same list of context tables, so a new kind of context has to be
 * added there to be both created and wiped. A failed build goes through the full release.
 */
#include "core/session.h"

#include <cstring>

namespace quillon::core {
namespace {

constexpr std::uint32_t kDefaultCapacities[kCapacityEntries] = {100, 10, 10, 10, 10, 10,
                                                                10,  10, 10, 10, 20};

// The context tables in release order, with their capacity entries.
struct TableEntry {
  // A pointer to member lets one loop reach the same table in whichever session is passed.
  HandleTable QN_Session::*table;
  CapacityEntry capacity;
};
constexpr TableEntry kContextTables[] = {
    {&QN_Session::aes, kCapAes},       {&QN_Session::tdes, kCapTdes},
    {&QN_Session::sha1, kCapSha1},     {&QN_Session::sha256, kCapSha256},
    {&QN_Session::sha384, kCapSha384}, {&QN_Session::sha512, kCapSha512},
    {&QN_Session::md5, kCapMd5},       {&QN_Session::asymmetric, kCapAsymmetric},
    {&QN_Session::hmac, kCapHmac},
};

}  // namespace

Capacities resolve_capacities(const std::uint32_t* given, std::uint32_t count) {
  Capacities c{};
  for (std::uint32_t i = 0; i < kCapacityEntries; ++i) {
    const bool taken = given != nullptr && count > i && given[i] != 0;
    // For example, {5, 0} with count 2 gives 5 sessions, while the zero and the entries past the
    // array take their defaults.
    c.entry[i] = taken ? given[i] : kDefaultCapacities[i];
  }
  return c;
}

bool build_session_tables(QN_Session& session, const Capacities& capacities) {
  bool ok = true;
  for (const TableEntry& t : kContextTables) {
    // After the first failure no further init runs, yet the release below destroys every table,
    // which is why the session must arrive zero-filled.
    ok = ok && (session.*t.table).init(capacities.entry[t.capacity]);
  }
  ok = ok && session.keys.init(capacities.entry[kCapKeySlots]);
  if (!ok) release_session_contents(session);
  return ok;
}

void release_user_material(QN_Session& session) {
  session.rsa_private_key.reset();
  session.ecc_private_key.reset();
  session.agreement_memo.wipe();
  PreparedAgreements::destroy(session.prepared_agreements);
  // Cleared so that a second release does not reach the destroyed object.
  session.prepared_agreements = nullptr;
  session.public_key.reset();
  session.salt.reset();
  session.seed.reset();
  session.method_context.reset();
  explicit_bzero(session.blob_key, sizeof session.blob_key);
  explicit_bzero(session.recovered_blob_key, sizeof session.recovered_blob_key);
}

void release_session_contents(QN_Session& session) {
  session.keys.destroy();
  for (const TableEntry& t : kContextTables) (session.*t.table).destroy();
  release_user_material(session);
}

}  // namespace quillon::core
