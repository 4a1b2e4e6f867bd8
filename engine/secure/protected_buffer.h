// ProtectedBuffer: bytes kept protected in place while they are not in use.
#ifndef ENGINE_SECURE_PROTECTED_BUFFER_H
#define ENGINE_SECURE_PROTECTED_BUFFER_H

#include <cstdint>

class ClearBuffer;

// Exactly one method is in force per buffer, chosen at construction in this order:
//   kMemoryProtection  the platform's memory protection with a process key drawn through
//                      getrandom; contents padded to whole 16-byte blocks
//   kFallback          the same protection with the key read from /dev/urandom, for
//                      systems without getrandom
//   kMask              every byte XORed with a per-buffer random mask byte; no padding
// A method found unusable is never tried again by any later buffer of the process.
// Not serializable; one thread at a time.
class ProtectedBuffer {
 public:
  enum class Method { kMemoryProtection, kFallback, kMask };

  ProtectedBuffer();
  // Forces a method; for tests of the method's layout. A protection method whose key is
  // not available is a fatal stop at the first Set.
  explicit ProtectedBuffer(Method method);
  explicit ProtectedBuffer(const ClearBuffer& clear);
  ProtectedBuffer(const ProtectedBuffer& other);
  // Copies the other's protected bytes as they stand: protection is bound to the process,
  // not the address, so the copy stays readable.
  ProtectedBuffer& operator=(const ProtectedBuffer& other);
  virtual ~ProtectedBuffer();

  // Replaces the contents with n clear bytes (n = 0 leaves the buffer empty).
  void Set(const uint8_t* bytes, uint32_t n);
  // Fills `out` with the clear contents; the buffer is clear in memory only during the copy.
  void GetClearBuffer(ClearBuffer& out) const;

  uint32_t GetSize() const { return size_; }
  uint32_t GetPad() const { return pad_; }
  Method GetMethod() const { return method_; }
  // The stored (protected) form: size + pad bytes.
  const uint8_t* GetProtectedData() const { return data_; }

 private:
  void Release();

  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t pad_ = 0;
  uint8_t mask_ = 0;
  uint64_t tweak_ = 0;
  Method method_ = Method::kMask;
};

#endif  // ENGINE_SECURE_PROTECTED_BUFFER_H
