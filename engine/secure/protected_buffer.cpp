/*
 * Keeps a block of bytes in a scrambled form and gives back a clear copy on request. The method is
 * fixed first, then Set stores the bytes masked, or zero-padded and protected in place, and
 * GetClearBuffer reverses that into the caller's buffer. Size, pad, mask and tweak describe the
 * stored block, so Release resets them together and assignment copies them together. A failed
 * protection call is a fatal stop.
 */
#include "engine/secure/protected_buffer.h"

#include <atomic>
#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/base/secure_memory.h"
#include "engine/secure/clear_buffer.h"
#include "platform/memory_protection.h"

namespace {

// Cleared the first time a method proves unusable; never set again.
std::atomic<bool> g_memory_protection_worth_trying{true};
std::atomic<bool> g_fallback_worth_trying{true};

// The key source decides: kSystemRandom gives kMemoryProtection, kRandomDevice gives kFallback,
// and anything else gives kMask. Each failed comparison also clears that method's flag, so later
// calls skip it.
ProtectedBuffer::Method resolve_method() {
  const platform::MemoryProtectionKeySource source = platform::GetMemoryProtectionKeySource();
  if (g_memory_protection_worth_trying.load()) {
    if (source == platform::MemoryProtectionKeySource::kSystemRandom) {
      return ProtectedBuffer::Method::kMemoryProtection;
    }
    g_memory_protection_worth_trying.exchange(false);
  }
  if (g_fallback_worth_trying.load()) {
    if (source == platform::MemoryProtectionKeySource::kRandomDevice) {
      return ProtectedBuffer::Method::kFallback;
    }
    g_fallback_worth_trying.exchange(false);
  }
  return ProtectedBuffer::Method::kMask;
}

}  // namespace

ProtectedBuffer::ProtectedBuffer() : method_(resolve_method()) {}

ProtectedBuffer::ProtectedBuffer(Method method) : method_(method) {}

ProtectedBuffer::ProtectedBuffer(const ClearBuffer& clear) : ProtectedBuffer() {
  Set(clear.GetData(), clear.GetSize());
}

// Relies on the default member values: assignment calls Release first, which needs data_ null and
// the sizes zero here.
ProtectedBuffer::ProtectedBuffer(const ProtectedBuffer& other) : method_(other.method_) {
  *this = other;
}

ProtectedBuffer& ProtectedBuffer::operator=(const ProtectedBuffer& other) {
  // Without this test, Release would wipe the very bytes about to be copied.
  if (this == &other) return *this;
  Release();
  // Cannot overflow, because Set refuses a padded size above UINT32_MAX.
  const uint32_t stored = other.size_ + other.pad_;
  if (stored != 0) {
    data_ = vaulder::secure_allocate(stored);
    std::memcpy(data_, other.data_, stored);
  }
  size_ = other.size_;
  pad_ = other.pad_;
  mask_ = other.mask_;
  // The copied bytes can only be unprotected with the tweak they were protected under.
  tweak_ = other.tweak_;
  method_ = other.method_;
  return *this;
}

ProtectedBuffer::~ProtectedBuffer() { Release(); }

void ProtectedBuffer::Release() {
  vaulder::secure_release(data_, static_cast<size_t>(size_) + pad_);
  data_ = nullptr;
  size_ = pad_ = 0;
  mask_ = 0;
  tweak_ = 0;
}

void ProtectedBuffer::Set(const uint8_t* bytes, uint32_t n) {
  // Wipes the old block before bytes is read, so bytes must not point into this buffer.
  Release();
  if (n == 0) return;
  if (method_ == Method::kMask) {
    mask_ = platform::DrawMaskByte();
    data_ = vaulder::secure_allocate(n);
    for (uint32_t i = 0; i < n; ++i) data_[i] = bytes[i] ^ mask_;
    size_ = n;
    return;
  }
  const uint64_t block = platform::kMemoryProtectionBlockSize;
  // Rounds up to whole blocks in 64 bits, so the addition cannot wrap. With 16-byte blocks, n = 17
  // gives 32 / 16 * 16 = 32, a pad of 15; n = 16 stays 16.
  const uint64_t stored = (static_cast<uint64_t>(n) + block - 1) / block * block;
  if (stored > UINT32_MAX || !platform::DrawProtectionRandom(&tweak_, sizeof tweak_)) {
    VAULDER_FATAL("ProtectedBuffer::Set");
  }
  data_ = vaulder::secure_allocate(stored);
  std::memcpy(data_, bytes, n);
  std::memset(data_ + n, 0, stored - n);
  size_ = n;
  pad_ = static_cast<uint32_t>(stored - n);
  if (!platform::ProtectMemory(data_, stored, tweak_)) VAULDER_FATAL("ProtectedBuffer::Set");
}

void ProtectedBuffer::GetClearBuffer(ClearBuffer& out) const {
  out.Clear();
  if (size_ == 0) return;
  out.SetSize(size_);
  if (method_ == Method::kMask) {
    for (uint32_t i = 0; i < size_; ++i) out[i] = data_[i] ^ mask_;
    return;
  }
  const size_t stored = static_cast<size_t>(size_) + pad_;
  // Works in place although the method is const, so two simultaneous reads of one buffer would
  // disturb each other.
  if (!platform::UnprotectMemory(data_, stored, tweak_)) {
    VAULDER_FATAL("ProtectedBuffer::GetClearBuffer");
  }
  std::memcpy(out.GetData(), data_, size_);
  // Uses the same tweak again, so the stored bytes return to their earlier form and the next read
  // works.
  if (!platform::ProtectMemory(data_, stored, tweak_)) {
    VAULDER_FATAL("ProtectedBuffer::GetClearBuffer");
  }
}
