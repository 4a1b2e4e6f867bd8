// The crypto manager's counted handles, apart from the manager's interface. Records hold
// handles on keys and contexts and hand them to the manager; their headers need the handle
// type, not the manager's several hundred declarations, which only their sources include.
//
// A reference<T> is {manager, session id, record}; the empty reference is {null, -1, null}.
// Its members are compiled once, in the crypto manager (the explicit instantiations below),
// so a unit that only holds or copies handles needs neither the manager nor the records.
#ifndef ENGINE_CRYPTO_CRYPTO_REFERENCE_H
#define ENGINE_CRYPTO_CRYPTO_REFERENCE_H

#include <cstdint>

class vaulder_crypto_manager;

namespace vaulder::crypto {

// The records the manager keeps in its tables (crypto_manager.h).
struct passphrase_key_data;
struct master_key_data;
struct asymmetric_key_data;
struct symmetric_key_data;
struct aes_context_data;
struct hash_context_data;
struct hmac_context_data;
class shared_key;  // shared_key.h

template <typename T>
class reference {
 public:
  reference() = default;
  reference(vaulder_crypto_manager* manager, int32_t session_id, T* record);
  reference(const reference& other);
  reference& operator=(const reference& other);
  // A move hands the count over: the source is left empty and the record's count unchanged.
  reference(reference&& other) noexcept;
  reference& operator=(reference&& other) noexcept;
  ~reference() { release(); }

  // Releases what it holds, then becomes empty.
  void reset();
  // The record; an empty reference is a broken invariant.
  T* get_data() const;
  // The session id; an empty reference (id -1) is a broken invariant.
  int32_t get_session() const;
  // True when the reference has a manager and its session is that manager's open session.
  [[nodiscard]] bool is_valid() const;
  [[nodiscard]] bool empty() const { return record_ == nullptr; }

 private:
  void release();
  // Lets go of what this holds, then holds what `from` held; `from` is left empty.
  void take_from(reference& from);
  vaulder_crypto_manager* manager_ = nullptr;
  int32_t session_id_ = -1;
  T* record_ = nullptr;
};

extern template class reference<passphrase_key_data>;
extern template class reference<master_key_data>;
extern template class reference<asymmetric_key_data>;
extern template class reference<symmetric_key_data>;
extern template class reference<aes_context_data>;
extern template class reference<hash_context_data>;
extern template class reference<hmac_context_data>;

}  // namespace vaulder::crypto

#endif  // ENGINE_CRYPTO_CRYPTO_REFERENCE_H
