/*
 * Keeps tables of key and context records and gives back the engine resource behind each one when
 * it is closed. A session must be open first; new records are stamped with its id and put in the
 * table for their type. Symmetric keys and the AES, hash and HMAC contexts hold a counted
 * reference to the asymmetric key whose engine session they live in, so they must be closed before
 * that session is finalized. Methods call each other with the manager's lock already held, so the
 * lock must let its holder enter again.
 */
#include "engine/crypto/crypto_manager.h"

#include "engine/base/fatal_error.h"
#include "engine/crypto/engine_context_calls.h"
#include "engine/crypto/process_wide_lock.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"

// The handles' members, compiled here once for every unit (crypto_reference.h).
template class vaulder::crypto::reference<vaulder::crypto::passphrase_key_data>;
template class vaulder::crypto::reference<vaulder::crypto::master_key_data>;
template class vaulder::crypto::reference<vaulder::crypto::asymmetric_key_data>;
template class vaulder::crypto::reference<vaulder::crypto::symmetric_key_data>;
template class vaulder::crypto::reference<vaulder::crypto::aes_context_data>;
template class vaulder::crypto::reference<vaulder::crypto::hash_context_data>;
template class vaulder::crypto::reference<vaulder::crypto::hmac_context_data>;

vaulder_crypto_manager::vaulder_crypto_manager(uint32_t mode) : mode_(mode) {
  // Refused here because open_engine_session hands the table for this mode to the engine without a
  // test of its own.
  if (vaulder::GetCapacityTable(mode_) == nullptr) {
    VAULDER_FATAL("vaulder_crypto_manager::vaulder_crypto_manager");
  }
  vaulder::EnsureProcessWideLock();
  vaulder::OpenGlobalStubContext(mode_);
  vaulder::InitializeCriticalSectionWithSpin(&lock_);
  lock_scope lock(this);
  // The same marker that the close methods test for a resource that is not open.
  for (int32_t& entry : embedded_) entry = vaulder::kEngineNotOpen;
}

vaulder_crypto_manager::~vaulder_crypto_manager() {
  {
    // The inner block ends this scope before the critical section is deleted; otherwise the scope
    // would leave a lock that is already gone.
    lock_scope lock(this);
    if (session_open_) close_session();
    close_embedded_contexts();
  }
  vaulder::DeleteCriticalSection(&lock_);
}

// Takes no lock itself, so call it with the lock held. The name passed in is the caller's, so a
// fatal report points at the method that was misused.
void vaulder_crypto_manager::require_session(const char* function) const {
  if (!session_open_) VAULDER_FATAL(function);
}

void vaulder_crypto_manager::initialize_session() {
  lock_scope lock(this);
  // A second open would replace session_id_ while existing records still carry the old id.
  if (session_open_) VAULDER_FATAL("vaulder_crypto_manager::initialize_session");
  session_id_ = vaulder::NextCryptoSessionId();
  session_open_ = true;
  vaulder::RegisterCryptoSession(session_id_, this);
}

// The flag drops last: remove_all_data and the close methods it runs all demand an open session.
void vaulder_crypto_manager::close_session() {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::close_session");
  reset_common_asymmetric_keys();
  remove_all_data();
  vaulder::UnregisterCryptoSession(session_id_);
  session_open_ = false;
}

int32_t vaulder_crypto_manager::get_session() {
  lock_scope lock(this);
  // session_id_ keeps its old value after a close, so the flag decides whether it may be given
  // out.
  return session_open_ ? session_id_ : -1;
}

template <typename T>
T* vaulder_crypto_manager::append(T* record) {
  // The count starts at zero because the table's own pointer is not counted. The caller gets a raw
  // pointer that no handle holds yet.
  record->session_id = session_id_;
  record->reference_count = 0;
  (this->*traits<T>::kTable).Add(record);
  return record;
}

vaulder_crypto_manager::passphrase_key_data* vaulder_crypto_manager::new_passphrase_key_data(
    const ClearBuffer& salt, uint32_t count, const ProtectedBuffer& key) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::new_passphrase_key_data");
  auto* record = new passphrase_key_data;
  record->salt.Copy(salt);
  record->iteration_count = count;
  record->key = key;
  return append(record);
}

vaulder_crypto_manager::master_key_data* vaulder_crypto_manager::new_master_key_data(
    uint32_t level, const ProtectedBuffer& key) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::new_master_key_data");
  auto* record = new master_key_data;
  record->level = level;
  record->key = key;
  return append(record);
}

// The record takes over the open engine session: close_asymmetric_key_data finalizes it, so the
// caller must not do so as well.
vaulder_crypto_manager::asymmetric_key_data* vaulder_crypto_manager::new_asymmetric_key_data(
    uint32_t level, int32_t engine_session, const ClearBuffer& public_key) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::new_asymmetric_key_data");
  auto* record = new asymmetric_key_data;
  record->level = level;
  record->engine_session = engine_session;
  record->public_key.Copy(public_key);
  return append(record);
}

// The holder's count is taken while the record is built; the holder must be of this session.
#define VAULDER_NEW_HELD_RECORD(TYPE, FUNCTION)         \
  lock_scope lock(this);                                \
  checked(holder, "vaulder_crypto_manager::" FUNCTION); \
  auto* record = new TYPE;                              \
  record->holder = holder

vaulder_crypto_manager::symmetric_key_data* vaulder_crypto_manager::new_symmetric_key_data(
    const reference<asymmetric_key_data>& holder, int32_t key_slot) {
  // The macro expands without braces of its own, so its lock_scope lasts until append has
  // returned.
  VAULDER_NEW_HELD_RECORD(symmetric_key_data, "new_symmetric_key_data");
  record->key_slot = key_slot;
  return append(record);
}

vaulder_crypto_manager::aes_context_data* vaulder_crypto_manager::new_aes_context_data(
    const reference<asymmetric_key_data>& holder, int32_t context) {
  VAULDER_NEW_HELD_RECORD(aes_context_data, "new_aes_context_data");
  record->context = context;
  return append(record);
}

vaulder_crypto_manager::hash_context_data* vaulder_crypto_manager::new_hash_context_data(
    const reference<asymmetric_key_data>& holder, int32_t handle, bool sha1) {
  VAULDER_NEW_HELD_RECORD(hash_context_data, "new_hash_context_data");
  record->handle = handle;
  // Kept for the close, which needs the finalize call that matches the algorithm the context was
  // started with.
  record->sha1 = sha1;
  return append(record);
}

vaulder_crypto_manager::hmac_context_data* vaulder_crypto_manager::new_hmac_context_data(
    const reference<asymmetric_key_data>& holder, int32_t handle) {
  VAULDER_NEW_HELD_RECORD(hmac_context_data, "new_hmac_context_data");
  record->handle = handle;
  return append(record);
}
#undef VAULDER_NEW_HELD_RECORD

// This record holds only bytes and no engine resource, so there is nothing to give back.
void vaulder_crypto_manager::close_passphrase_key_data(passphrase_key_data*) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::close_passphrase_key_data");
}

void vaulder_crypto_manager::close_master_key_data(master_key_data*) {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::close_master_key_data");
}

void vaulder_crypto_manager::close_asymmetric_key_data(asymmetric_key_data* record) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::close_asymmetric_key_data";
  lock_scope lock(this);
  require_session(kFunction);
  // A second close is fatal here, whereas the context records below accept one quietly.
  if (record->engine_session == vaulder::kEngineNotOpen) VAULDER_FATAL(kFunction);
  finalize_engine_session(record->engine_session, kFunction);
  record->engine_session = vaulder::kEngineNotOpen;
}

void vaulder_crypto_manager::close_symmetric_key_data(symmetric_key_data* record) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::close_symmetric_key_data";
  lock_scope lock(this);
  require_session(kFunction);
  if (record->key_slot == vaulder::kEngineNotOpen) VAULDER_FATAL(kFunction);
  const int32_t status =
      vaulder::CallEngine(kFunction, vaulder::QuillonCalls().delete_key,
                          record->holder.get_data()->engine_session, record->key_slot);
  if (status != 0) VAULDER_FATAL_CODE(kFunction, status);
  record->key_slot = vaulder::kEngineNotOpen;
  // Last, because this may drop the final count on the asymmetric key and so finalize its engine
  // session. The slot has to be deleted while that session is still open.
  record->holder.reset();
}

void vaulder_crypto_manager::close_aes_context_data(aes_context_data* record) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::close_aes_context_data";
  lock_scope lock(this);
  require_session(kFunction);
  // A context already marked as not open has nothing to finalize, so neither the engine nor the
  // holder is touched.
  if (record->context == vaulder::kEngineNotOpen) return;
  // The engine has one finalize for both directions.
  const int32_t status =
      vaulder::CallEngine(kFunction, vaulder::QuillonCalls().encrypt_aes_finalize,
                          record->holder.get_data()->engine_session, record->context);
  if (status != 0) VAULDER_FATAL_CODE(kFunction, status);
  record->context = vaulder::kEngineNotOpen;
  record->holder.reset();
}

void vaulder_crypto_manager::close_hash_context_data(hash_context_data* record) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::close_hash_context_data";
  lock_scope lock(this);
  require_session(kFunction);
  if (record->handle == vaulder::kEngineNotOpen) return;
  // A borrowed pointer, good only while record->holder keeps its count; don't use it after the
  // reset at the end.
  const asymmetric_key_data* holder = record->holder.get_data();
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  // SHA-1 has one fixed finalize call. Otherwise the holder's security level supplies a member
  // pointer that selects the call from the engine's table.
  const vaulder::quillon_calls::hash_finalize_fn finalize =
      record->sha1 ? calls.sha1_finalize
                   : calls.*(vaulder::GetSecurityLevel(holder->level, kFunction).hash_finalize);
  // Finalizing is done here only to end the context; the digest it yields is dropped with this
  // buffer.
  ClearBuffer throw_away;
  vaulder::EngineDigestFinalize(kFunction, finalize, holder->engine_session, record->handle,
                                throw_away);
  record->handle = vaulder::kEngineNotOpen;
  record->holder.reset();
}

void vaulder_crypto_manager::close_hmac_context_data(hmac_context_data* record) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::close_hmac_context_data";
  lock_scope lock(this);
  require_session(kFunction);
  if (record->handle == vaulder::kEngineNotOpen) return;
  ClearBuffer throw_away;
  // Unlike the hash close, this makes no choice by security level: one finalize call serves every
  // HMAC context.
  vaulder::EngineDigestFinalize(kFunction, vaulder::QuillonCalls().hmac_finalize,
                                record->holder.get_data()->engine_session, record->handle,
                                throw_away);
  record->handle = vaulder::kEngineNotOpen;
  record->holder.reset();
}

// Finds the close method through the record's type, which lets the generic lambda in
// remove_all_data serve every table.
template <typename T>
void vaulder_crypto_manager::close_data(T* record) {
  (this->*traits<T>::kClose)(record);
}

void vaulder_crypto_manager::remove_all_data() {
  lock_scope lock(this);
  require_session("vaulder_crypto_manager::remove_all_data");
  // Closing a symmetric key or context resets its holder; a holder that was the last count
  // on an asymmetric key closes and removes that key at once. The rest are closed last.
  auto close_table = [this](auto& records) {
    // Records stay in the table while they are closed, and it is emptied only afterwards. The
    // reference counts are not consulted.
    for (int i = 0; i < records.GetSize(); ++i) close_data(records[i]);
    records.RemoveAll();
  };
  close_table(passphrase_keys_);
  close_table(master_keys_);
  close_table(symmetric_keys_);
  close_table(aes_contexts_);
  close_table(hash_contexts_);
  close_table(hmac_contexts_);
  // If a symmetric key held the only count on an asymmetric key, closing it above took that count
  // from 1 to 0 and removed the asymmetric key, so this pass no longer meets it. Closing it twice
  // would be fatal.
  close_table(asymmetric_keys_);
}

std::vector<int> vaulder_crypto_manager::table_sizes() {
  lock_scope lock(this);
  // The order is fixed by position and differs from the closing order: asymmetric keys come third,
  // at index 2, ahead of the records that hold them.
  return {passphrase_keys_.GetSize(), master_keys_.GetSize(),  asymmetric_keys_.GetSize(),
          symmetric_keys_.GetSize(),  aes_contexts_.GetSize(), hash_contexts_.GetSize(),
          hmac_contexts_.GetSize()};
}

// Returns a session that the caller owns and must pass to finalize_engine_session, directly or
// through an asymmetric key record. Failure is fatal, so callers have no error value to test.
int32_t vaulder_crypto_manager::open_engine_session(const char* function) {
  // Done before the process-wide lock is taken, so that lock is not held during this step.
  finish_running_checks();
  vaulder::process_wide_lock_scope scope;
  uint32_t session = 0;
  const int32_t status = vaulder::CallEngine(
      function, vaulder::QuillonCalls().initialize, vaulder::GetCapacityTable(mode_),
      vaulder::kCapacityTableBytes, nullptr, nullptr, 0u, 0u, nullptr, 0u, &session);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  return static_cast<int32_t>(session);
}

// Reached from close_asymmetric_key_data with the manager's lock held, so the order is manager
// lock first, process-wide lock second. Taking them the other way round elsewhere could deadlock
// two threads.
void vaulder_crypto_manager::finalize_engine_session(int32_t engine_session, const char* function) {
  finish_running_checks();
  vaulder::process_wide_lock_scope scope;
  const int32_t status =
      vaulder::CallEngine(function, vaulder::QuillonCalls().finalize, engine_session);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
}
