// vaulder_record_database: the local database as the records see it, the few calls that
// signature checks and object summaries make. The local database implements it; record tests
// run on every implementation through their database factories.
//
// Threads: every call takes the database's lock itself, for its whole duration, and hands
// out copies that belong to the caller; nothing returned refers to a record the database
// caches. A caller must not hold the database's lock while it calls (the lock need not be
// re-entrant).
#ifndef ENGINE_RECORDS_RECORD_DATABASE_H
#define ENGINE_RECORDS_RECORD_DATABASE_H

#include <cstdint>
#include <memory>
#include <string>

#include "engine/crypto/crypto_reference.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/serialization/serializer.h"

class vaulder_record_database {
 public:
  virtual ~vaulder_record_database() = default;

  // The stored user of that name as a secret-free copy (vaulder_user::clone_safe), owned by
  // the caller. An unknown name is a broken invariant ("user not found"): callers that hold
  // a name others supplied ask fetch_user_cached first. Users are never removed from an
  // open database, so a name found there stays found.
  virtual std::unique_ptr<vaulder_user> get_safe_user(const std::string& name) = 0;

  // The same secret-free copy for reading only, null when the database holds no user of that
  // name. Checks of many records by the same few members ask for each member again and again;
  // a database may hand out one copy for as long as the stored record stays the same.
  virtual std::shared_ptr<const vaulder_user> find_safe_user(const std::string& name) = 0;

  // Whether the database holds a user of that name, and whether that user is enabled
  // (false when absent).
  virtual void fetch_user_cached(const std::string& name, bool* exists, bool* enabled) = 0;

  // Empties `users` and adds a secret-free copy with the master keys' non-secret part
  // (vaulder_user::clone_public) of every stored user in ascending byte-wise order of name;
  // with `with_trust` each copy carries the user's trust path, else a fresh
  // "Untrusted" one.
  virtual void get_local_user_info(vaulder_user_info& users, bool with_trust) = 0;

  // The current local user's private data of object `object_id`, decrypted and read with
  // `builder` as class `class_tag`: true with the object (null when the record holds no
  // data yet). False, with `out` untouched, when there is no such record or when it does
  // not open or decode (logged): the record comes from the server.
  [[nodiscard]] virtual bool get_current_user_object_private_data(
      vaulder_crypto_manager& manager, uint64_t object_id, vaulder_object_builder builder,
      uint32_t class_tag, std::unique_ptr<vaulder_serialized_object>& out) = 0;
};

#endif  // ENGINE_RECORDS_RECORD_DATABASE_H
