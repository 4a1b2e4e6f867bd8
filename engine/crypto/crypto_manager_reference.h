// Template members of vaulder_crypto_manager: reference<T> and the counted-record paths.
// Included by crypto_manager.h only.
#ifndef ENGINE_CRYPTO_CRYPTO_MANAGER_REFERENCE_H
#define ENGINE_CRYPTO_CRYPTO_MANAGER_REFERENCE_H

#include <utility>

#include "engine/base/fatal_error.h"
#include "engine/crypto/session_registry.h"

// Holds the manager's lock and tracks its owner, so that tests can check lock order.
class vaulder_crypto_manager::lock_scope {
 public:
  // Only the outermost scope records the owner. Scopes nest on one thread, since release_reference
  // holds one while remove_reference opens another, so the depth goes 0, 1, 2 and back. The depth
  // is touched only between enter and leave, which is what guards it.
  explicit lock_scope(vaulder_crypto_manager* manager) : manager_(manager) {
    manager_->lock_.enter();
    if (manager_->lock_depth_++ == 0) manager_->lock_owner_.store(std::this_thread::get_id());
  }
  ~lock_scope() {
    // The owner is cleared before the lock is left. Done afterwards, it could wipe the id that the
    // next thread has just stored.
    if (--manager_->lock_depth_ == 0) manager_->lock_owner_.store(std::thread::id());
    manager_->lock_.leave();
  }
  // A copied scope would leave the lock twice for one enter.
  lock_scope(const lock_scope&) = delete;
  lock_scope& operator=(const lock_scope&) = delete;

 private:
  vaulder_crypto_manager* manager_;
};

// Ties a record type to its fatal-error names, the table that lists its records and the member
// that closes one, so remove_reference can be written once for all of them. For aes_context_data,
// kTable is &aes_contexts_ and kClose is &close_aes_context_data; the close member's name is
// pasted from the type, so the two must keep matching.
#define VAULDER_CRYPTO_RECORD_TRAITS(TYPE, TABLE)                                                \
  template <>                                                                                    \
  struct vaulder_crypto_manager::traits<vaulder_crypto_manager::TYPE> {                          \
    static constexpr const char* kReference =                                                    \
        "vaulder_crypto_manager::reference<struct vaulder_crypto_manager::" #TYPE ">";           \
    static constexpr const char* kGetData =                                                      \
        "vaulder_crypto_manager::reference<struct vaulder_crypto_manager::" #TYPE ">::get_data"; \
    static constexpr const char* kGetSession =                                                   \
        "vaulder_crypto_manager::reference<struct vaulder_crypto_manager::" #TYPE                \
        ">::get_session";                                                                        \
    static constexpr CSmartArray<TYPE*> vaulder_crypto_manager::*kTable =                        \
        &vaulder_crypto_manager::TABLE;                                                          \
    static constexpr void (vaulder_crypto_manager::*kClose)(TYPE*) =                             \
        &vaulder_crypto_manager::close_##TYPE;                                                   \
  };

VAULDER_CRYPTO_RECORD_TRAITS(passphrase_key_data, passphrase_keys_)
VAULDER_CRYPTO_RECORD_TRAITS(master_key_data, master_keys_)
VAULDER_CRYPTO_RECORD_TRAITS(asymmetric_key_data, asymmetric_keys_)
VAULDER_CRYPTO_RECORD_TRAITS(symmetric_key_data, symmetric_keys_)
VAULDER_CRYPTO_RECORD_TRAITS(aes_context_data, aes_contexts_)
VAULDER_CRYPTO_RECORD_TRAITS(hash_context_data, hash_contexts_)
VAULDER_CRYPTO_RECORD_TRAITS(hmac_context_data, hmac_contexts_)
#undef VAULDER_CRYPTO_RECORD_TRAITS

template <typename T>
vaulder::crypto::reference<T>::reference(vaulder_crypto_manager* manager, int32_t session_id,
                                         T* record)
    : manager_(manager), session_id_(session_id), record_(record) {
  // A null record takes no count. Copying an empty reference also ends here, which is why a null
  // manager is fatal only after this test.
  if (record_ == nullptr) return;
  if (manager_ == nullptr) VAULDER_FATAL(vaulder_crypto_manager::traits<T>::kReference);
  manager_->add_reference(record_, session_id_);
}

// Delegates, so the copy takes a count of its own. Copying a reference whose session has closed is
// therefore fatal in add_reference, while moving or dropping it is not.
template <typename T>
vaulder::crypto::reference<T>::reference(const reference& other)
    : reference(other.manager_, other.session_id_, other.record_) {}

template <typename T>
vaulder::crypto::reference<T>& vaulder::crypto::reference<T>::operator=(const reference& other) {
  if (this == &other) return *this;
  // The count on the source is taken before the old record is let go, so assigning a
  // reference that names the same record keeps the record alive.
  reference copy(other);
  // Leaves `copy` empty, so the count it took now belongs to this reference and is not given back
  // at the end of the scope.
  take_from(copy);
  return *this;
}

// The count moves along with the pointer, so neither the lock nor the manager is touched. The
// source ends in the same empty state that release() leaves.
template <typename T>
vaulder::crypto::reference<T>::reference(reference&& other) noexcept
    : manager_(std::exchange(other.manager_, nullptr)),
      session_id_(std::exchange(other.session_id_, -1)),
      record_(std::exchange(other.record_, nullptr)) {}

template <typename T>
vaulder::crypto::reference<T>& vaulder::crypto::reference<T>::operator=(
    reference&& other) noexcept {
  if (this == &other) return *this;
  // Taken before the old record is let go: letting it go may free what holds `other`.
  reference taken(std::move(other));
  take_from(taken);
  return *this;
}

// Gives up the current record, then adopts the count held by `from` without changing it. `from`
// must be a different object, because release() would empty it first.
template <typename T>
void vaulder::crypto::reference<T>::take_from(reference& from) {
  release();
  manager_ = std::exchange(from.manager_, nullptr);
  session_id_ = std::exchange(from.session_id_, -1);
  record_ = std::exchange(from.record_, nullptr);
}

template <typename T>
void vaulder::crypto::reference<T>::reset() {
  release();
}

// Gives back the count if the session is still live, then empties the reference. A second call
// finds no record and does nothing.
template <typename T>
void vaulder::crypto::reference<T>::release() {
  if (record_ != nullptr) {
    if (manager_ == nullptr) VAULDER_FATAL(vaulder_crypto_manager::traits<T>::kReference);
    // A session that is no longer the manager's live session has freed its records (and the
    // manager may be gone): the reference is only let go.
    if (vaulder::IsLiveCryptoSession(manager_, session_id_)) {
      manager_->release_reference(session_id_, record_);
    }
  }
  manager_ = nullptr;
  session_id_ = -1;
  record_ = nullptr;
}

template <typename T>
T* vaulder::crypto::reference<T>::get_data() const {
  // An empty reference stops here, so callers can use the result without a null test.
  if (record_ == nullptr) VAULDER_FATAL(vaulder_crypto_manager::traits<T>::kGetData);
  return record_;
}

template <typename T>
int32_t vaulder::crypto::reference<T>::get_session() const {
  if (session_id_ == -1) VAULDER_FATAL(vaulder_crypto_manager::traits<T>::kGetSession);
  return session_id_;
}

template <typename T>
bool vaulder::crypto::reference<T>::is_valid() const {
  // Asks about the session only; the record pointer is not looked at.
  return manager_ != nullptr && vaulder::IsLiveCryptoSession(manager_, session_id_);
}

template <typename T>
void vaulder_crypto_manager::add_reference(T* record, int32_t session_id) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::add_reference";
  // Asked before the manager is touched: the reference may name a manager that is gone.
  if (!vaulder::IsLiveCryptoSession(this, session_id)) VAULDER_FATAL(kFunction);
  lock_scope lock(this);
  // The registry was asked without the lock, so the session is tested again now that it cannot
  // change underneath.
  require_session(kFunction);
  if (session_id != session_id_) VAULDER_FATAL(kFunction);
  ++record->reference_count;
}

// Drops one count and, at zero, closes the record and takes it out of its table. With a count of 2
// the first call returns early; the second goes on to close.
template <typename T>
void vaulder_crypto_manager::remove_reference(int32_t session_id, T* record) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::remove_reference";
  lock_scope lock(this);
  if (!session_open_) return;  // the record was freed when its session closed
  // The session is compared first, so a record of another session, which may be freed already, is
  // never read.
  if (session_id != session_id_ || record->reference_count < 1) VAULDER_FATAL(kFunction);
  if (--record->reference_count > 0) return;
  CSmartArray<T*>& records = this->*traits<T>::kTable;
  for (int i = records.GetUpperBound(); i >= 0; --i) {
    if (records[i] == record) {
      (this->*traits<T>::kClose)(record);
      // Shifting the table is harmless to the loop, which ends here.
      records.RemoveAt(i);
      return;
    }
  }
  // The count reached zero for a record that its table does not list.
  VAULDER_FATAL(kFunction);
}

// The lenient way in: a session that has changed is ignored here, whereas remove_reference treats
// a different open session as fatal.
template <typename T>
void vaulder_crypto_manager::release_reference(int32_t session_id, T* record) {
  lock_scope lock(this);
  // Re-checked under the lock: the session may have closed since the registry answered.
  if (session_open_ && session_id == session_id_) remove_reference(session_id, record);
}

template <typename T>
void vaulder_crypto_manager::hand_out(T* record, reference<T>& out) {
  lock_scope lock(this);
  // The temporary takes the one new count and the move assignment passes it on to `out`, whose
  // earlier record is let go only after that.
  out = reference<T>(this, session_id_, record);
}

// Turns a reference into a raw pointer after checking that it belongs to the open session. No
// count is added, so the pointer is good only while a reference still holds the record.
template <typename T>
T* vaulder_crypto_manager::checked(const reference<T>& ref, const char* function) const {
  require_session(function);
  if (ref.get_session() != session_id_) VAULDER_FATAL(function);
  return ref.get_data();
}

#endif  // ENGINE_CRYPTO_CRYPTO_MANAGER_REFERENCE_H
