/*
 * Holds the process-wide callback table, its default entries and the helpers that call through it.
 * Each helper fetches the table by table(), which fills it on first use, then checks that the
 * entry exists and the size is in range. Wiping, copying and filling fall back to the C library
 * when the table can't serve them, while allocation and comparison report failure instead.
 * release() builds on wipe() and release_unwiped(), in that order.
 */
#include "core/callbacks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/fault_switches.h"
#include "core/module.h"

namespace quillon::core {
namespace {

// Sizes and lengths arrive as u32 but are judged as signed values: 0x80000000 and above
// count as below 1.
bool below_one(std::uint32_t n) { return static_cast<std::int32_t>(n) < 1; }

void* default_malloc(std::uint32_t size, void*) {
  // Size 0 gives null here, where std::malloc(0) may return either null or a pointer.
  return below_one(size) ? nullptr : std::malloc(size);
}

void* default_calloc(std::uint32_t size, void*) {
  return below_one(size) ? nullptr : std::calloc(1, size);
}

void default_free(void* block, void*) { std::free(block); }

// Constant-time over the whole length: the result is decided by the first differing byte
// without branching on the data.
std::int32_t default_memcmp(const void* a, const void* b, std::uint32_t length, void*) {
  // Bad arguments and a zero length count as different, so two empty ranges don't compare as
  // equal.
  if (a == nullptr || b == nullptr || below_one(length)) return -1;
  const auto* x = static_cast<const std::uint8_t*>(a);
  const auto* y = static_cast<const std::uint8_t*>(b);
  std::uint32_t decided = 0;  // all ones once a difference was seen
  std::int32_t result = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    // diff lies between -255 and 255, so the sign bits of diff and -diff tell which byte is
    // larger. For 3 against 5, diff is -2, less is 1 and greater 0, so result becomes -1; decided
    // then turns to all ones and masks out every later byte.
    const std::int32_t diff = static_cast<std::int32_t>(x[i]) - static_cast<std::int32_t>(y[i]);
    const auto greater = static_cast<std::int32_t>(static_cast<std::uint32_t>(-diff) >> 31);
    const auto less = static_cast<std::int32_t>(static_cast<std::uint32_t>(diff) >> 31);
    result |= (greater - less) & static_cast<std::int32_t>(~decided);
    decided |= 0u - static_cast<std::uint32_t>(greater | less);
  }
  return result;
}

void default_memcpy(void* destination, const void* source, std::uint32_t length, void*) {
  if (destination != nullptr && source != nullptr && !below_one(length)) {
    // memmove lets the two ranges overlap.
    std::memmove(destination, source, length);
  }
}

void default_memset(void* destination, std::uint32_t value, std::uint32_t length, void*) {
  if (destination == nullptr || below_one(length)) return;
  // Only the low byte of value counts, so 0x100 is a zero fill too. Zero fills are how wipe()
  // clears secrets, and explicit_bzero is not removed by the compiler even when the memory is
  // never read again.
  if ((value & 0xFF) == 0) {
    explicit_bzero(destination, length);
  } else {
    std::memset(destination, static_cast<int>(value & 0xFF), length);
  }
}

std::int32_t default_entropy(void* buffer, std::uint32_t length, std::uint32_t* produced, void*) {
  if (produced != nullptr) *produced = 0;
  if (buffer == nullptr) return QN_CALLBACK_MISSING;
  if (below_one(length)) return QN_LENGTH_BELOW_ONE;
  return QN_OK;
}

std::int32_t default_random(void* buffer, std::uint32_t length, std::uint32_t, std::uint32_t,
                            void*) {
  if (buffer == nullptr) return QN_CALLBACK_MISSING;
  if (below_one(length)) return QN_LENGTH_BELOW_ONE;
  return QN_OK;
}

std::uint32_t default_time(void*) { return static_cast<std::uint32_t>(std::time(nullptr)); }

void default_yield(void*) {}

// The text is written as it is; it is never used as a format, so a host text holding '%'
// cannot make the runtime read arguments that were never passed.
void default_printf(const char* text, void*) {
  if (text != nullptr) std::fputs(text, stdout);
}

QN_Callback_Table g_table{};
bool g_table_loaded = false;

// Fills the table on first use, so a helper called before the module context is built still finds
// its entries.
QN_Callback_Table& table() {
  if (!g_table_loaded) reset_callbacks();
  return g_table;
}

// The limit is the largest positive signed 32-bit value rather than the full u32 range, because
// the default entries treat anything above it as below 1.
bool fits_u32(std::size_t n) { return n <= 0x7FFFFFFFu; }

}  // namespace

void load_default_callbacks(QN_Callback_Table& t, void* user_context) {
  t.malloc_fn = default_malloc;
  t.calloc_fn = default_calloc;
  t.free_fn = default_free;
  t.memcmp_fn = default_memcmp;
  t.memcpy_fn = default_memcpy;
  t.memset_fn = default_memset;
  t.entropy_fn = default_entropy;
  t.random_fn = default_random;
  // There is no default clock, so a user of this entry has to check it for null.
  t.clock_fn = nullptr;
  t.time_fn = default_time;
  t.yield_fn = default_yield;
  t.printf_fn = default_printf;
  t.user_context = user_context;
}

const QN_Callback_Table& callbacks() { return table(); }

QN_Callback_Table& library_table() { return table(); }

// Writes g_table directly: going through table() while the loaded flag is still false would call
// this function again without end.
void reset_callbacks() {
  if (const QN_Callback_Table* replacement = replacement_callbacks()) {
    // The whole struct is copied, the user context included, so later changes to the replacement
    // take effect only at the next reset.
    g_table = *replacement;
  } else {
    load_default_callbacks(g_table, nullptr);
  }
  g_table_loaded = true;
}

void* allocate(std::size_t size) {
  const auto& t = table();
  // Size 0 is refused before the host's entry is called, so a host allocator never sees it.
  if (size == 0 || !fits_u32(size) || t.malloc_fn == nullptr) return nullptr;
  return t.malloc_fn(static_cast<std::uint32_t>(size), t.user_context);
}

void* allocate_zeroed(std::size_t size) {
  const auto& t = table();
  if (size == 0 || !fits_u32(size) || t.calloc_fn == nullptr) return nullptr;
  return t.calloc_fn(static_cast<std::uint32_t>(size), t.user_context);
}

void release(void* block, std::size_t size) {
  if (block == nullptr) return;
  // The wipe has to come before the free, and size must be the block's true size: a smaller one
  // leaves bytes uncleared, a larger one writes past the end.
  wipe(block, size);
  release_unwiped(block);
}

void release_unwiped(void* block) {
  const auto& t = table();
  // Without a free entry the block simply stays allocated.
  if (block != nullptr && t.free_fn != nullptr) t.free_fn(block, t.user_context);
}

void wipe(void* p, std::size_t size) {
  if (p == nullptr || size == 0) return;
  const auto& t = table();
  if (t.memset_fn != nullptr && fits_u32(size)) {
    t.memset_fn(p, 0, static_cast<std::uint32_t>(size), t.user_context);
  } else {
    // A host table without a fill entry must not leave secrets behind.
    explicit_bzero(p, size);
  }
}

void copy(void* destination, const void* source, std::size_t size) {
  // An empty copy returns early, so its pointers may be null and the host entry isn't called.
  if (size == 0) return;
  const auto& t = table();
  if (t.memcpy_fn != nullptr && fits_u32(size)) {
    t.memcpy_fn(destination, source, static_cast<std::uint32_t>(size), t.user_context);
  } else if (destination != nullptr && source != nullptr) {
    // Reached when the table has no copy entry or size is above its range; the bytes are still
    // copied in full.
    std::memmove(destination, source, size);
  }
}

void fill(void* destination, std::uint8_t value, std::size_t size) {
  if (size == 0) return;
  const auto& t = table();
  if (t.memset_fn != nullptr && fits_u32(size)) {
    // The default entry turns a value of 0 into a fill that can't be dropped; the memset below
    // gives no such promise, so secrets go through wipe().
    t.memset_fn(destination, value, static_cast<std::uint32_t>(size), t.user_context);
  } else if (destination != nullptr) {
    std::memset(destination, value, size);
  }
}

std::int32_t compare(const void* a, const void* b, std::size_t size) {
  const auto& t = table();
  // There is no fallback here: without an entry, or above the size limit, the ranges are reported
  // as different. Size 0 is passed on, and the default entry answers -1 to it.
  if (t.memcmp_fn == nullptr || !fits_u32(size)) return -1;
  return t.memcmp_fn(a, b, static_cast<std::uint32_t>(size), t.user_context);
}

void yield() {
  const auto& t = table();
  if (t.yield_fn != nullptr) t.yield_fn(t.user_context);
}

}  // namespace quillon::core
