// The callback table exports: setter, defaults, and one forwarder per entry with the guards
// that make a missing table, entry or argument give a neutral result. Also the two debugging
// helpers that write straight to standard output.
#include <cstdio>

#include "core/callbacks.h"
#include "core/export_guard.h"
#include "quillon.h"

namespace {

// Lengths and sizes are judged as signed 32-bit values.
bool below_one(uint32_t n) { return static_cast<int32_t>(n) < 1; }

}  // namespace

extern "C" {

// Lets a host supply memory, entropy, time and output routines as one table of function pointers.
// The setter stores the twelve pointers and the user context as given, null ones included, so a
// missing entry is noticed only when its forwarder runs. A forwarder checks the table before it
// reads an entry, then passes the table's user context as the last argument. Nothing is kept
// between calls: the caller owns the table and hands it in each time.
QN_API int32_t QN_InitializeCallbackFunctions(
    QN_Callback_Table* table, QN_Malloc_Callback malloc_fn, QN_Calloc_Callback calloc_fn,
    QN_Free_Callback free_fn, QN_Memcmp_Callback memcmp_fn, QN_Memcpy_Callback memcpy_fn,
    QN_Memset_Callback memset_fn, QN_Entropy_Callback entropy_fn, QN_Random_Callback random_fn,
    QN_Clock_Callback clock_fn, QN_Time_Callback time_fn, QN_Yield_Callback yield_fn,
    QN_Printf_Callback printf_fn, void* user_context) {
  if (table == nullptr) return QN_CALLBACK_MISSING;
  *table = QN_Callback_Table{malloc_fn, calloc_fn,  free_fn,     memcmp_fn, memcpy_fn,
                             memset_fn, entropy_fn, random_fn,   clock_fn,  time_fn,
                             yield_fn,  printf_fn,  user_context};
  return QN_OK;
}

// The defaults are gathered in a local table and stored through the setter, so a null table gets
// the setter's refusal. The local table starts zeroed, so an entry that the loader leaves alone
// ends up null.
QN_API int32_t QN_LoadDefaultCallbackFunctions(QN_Callback_Table* table, void* user_context) {
  QN_Callback_Table d{};
  quillon::core::load_default_callbacks(d, user_context);
  return QN_InitializeCallbackFunctions(
      table, d.malloc_fn, d.calloc_fn, d.free_fn, d.memcmp_fn, d.memcpy_fn, d.memset_fn,
      d.entropy_fn, d.random_fn, d.clock_fn, d.time_fn, d.yield_fn, d.printf_fn, d.user_context);
}

// The first argument is ignored; the result depends on the table alone.
QN_API void* QN_GetMemRef(uint32_t, const QN_Callback_Table* table) {
  return table == nullptr ? nullptr : table->user_context;
}

// Sizes from 1 to 0x7FFFFFFF reach the entry. 0 and anything from 0x80000000 up give null without
// a call, as does a missing entry.
QN_API void* QN_malloc(uint32_t size, const QN_Callback_Table* table) {
  if (table == nullptr || below_one(size) || table->malloc_fn == nullptr) return nullptr;
  return table->malloc_fn(size, table->user_context);
}

// Takes one total size in bytes, not the count and element size of the C function. Clearing the
// block is left to the entry.
QN_API void* QN_calloc(uint32_t size, const QN_Callback_Table* table) {
  if (table == nullptr || below_one(size) || table->calloc_fn == nullptr) return nullptr;
  return table->calloc_fn(size, table->user_context);
}

// A null block is dropped here, so the entry is never called with one.
QN_API void QN_free(void* block, const QN_Callback_Table* table) {
  if (block == nullptr || table == nullptr || table->free_fn == nullptr) return;
  table->free_fn(block, table->user_context);
}

// Length 0 gives -1, not the 0 of the C function. An entry may also return -1 for an ordinary
// difference, so the value alone does not tell a refused call from a comparison.
QN_API int32_t QN_memcmp(const void* a, const void* b, uint32_t length,
                         const QN_Callback_Table* table) {
  if (a == nullptr || b == nullptr || below_one(length) || table == nullptr ||
      table->memcmp_fn == nullptr) {
    return -1;
  }
  return table->memcmp_fn(a, b, length, table->user_context);
}

// A refused copy leaves the destination as it was and, with no return value, gives the caller no
// sign of it.
QN_API void QN_memcpy(void* destination, const void* source, uint32_t length,
                      const QN_Callback_Table* table) {
  if (table == nullptr || destination == nullptr || source == nullptr || below_one(length) ||
      table->memcpy_fn == nullptr) {
    return;
  }
  table->memcpy_fn(destination, source, length, table->user_context);
}

// The value is passed on in full 32 bits; reducing it to a byte is up to the entry.
QN_API void QN_memset(void* destination, uint32_t value, uint32_t length,
                      const QN_Callback_Table* table) {
  if (table == nullptr || destination == nullptr || below_one(length) ||
      table->memset_fn == nullptr) {
    return;
  }
  table->memset_fn(destination, value, length, table->user_context);
}

QN_API int32_t QN_entropy(void* buffer, uint32_t length, uint32_t* produced,
                          const QN_Callback_Table* table) {
  // This check comes first because the count is cleared next. Every later refusal therefore leaves
  // 0 in it, and no stale count can be taken for delivered bytes.
  if (produced == nullptr) return QN_CALLBACK_MISSING;
  *produced = 0;
  if (buffer == nullptr || table == nullptr) return QN_CALLBACK_MISSING;
  // Judged after the pointers and before the entry: a null buffer with length 0 reports the
  // missing pointer, while a bad length with an empty table reports the length.
  if (below_one(length)) return QN_LENGTH_BELOW_ONE;
  if (table->entropy_fn == nullptr) return QN_CALLBACK_MISSING;
  return table->entropy_fn(buffer, length, produced, table->user_context);
}

QN_API int32_t QN_random(void* buffer, uint32_t length, uint32_t a, uint32_t b,
                         const QN_Callback_Table* table) {
  if (buffer == nullptr || table == nullptr) return QN_CALLBACK_MISSING;
  // b has to pass the same signed test as the length, so 0 is refused; a goes through unchecked.
  if (below_one(length) || below_one(b)) return QN_LENGTH_BELOW_ONE;
  if (table->random_fn == nullptr) return QN_CALLBACK_MISSING;
  return table->random_fn(buffer, length, a, b, table->user_context);
}

// 0 stands for no clock, and a caller cannot tell it from a clock that reads 0.
QN_API uint32_t QN_clock(const QN_Callback_Table* table) {
  if (table == nullptr || table->clock_fn == nullptr) return 0;
  return table->clock_fn(table->user_context);
}

QN_API uint32_t QN_time(const QN_Callback_Table* table) {
  if (table == nullptr || table->time_fn == nullptr) return 0;
  return table->time_fn(table->user_context);
}

QN_API void QN_yield(const QN_Callback_Table* table) {
  if (table == nullptr || table->yield_fn == nullptr) return;
  table->yield_fn(table->user_context);
}

// The text travels as one string without format arguments, so how percent signs are treated
// depends on the entry.
QN_API void QN_printf(const char* text, const QN_Callback_Table* table) {
  if (table == nullptr || text == nullptr || table->printf_fn == nullptr) return;
  table->printf_fn(text, table->user_context);
}

// Null bytes skip the loop and only the line end is printed. The result is that of fflush: 0 on
// success, EOF on failure.
QN_API int32_t display_char(const uint8_t* bytes, uint32_t length) {
  for (uint32_t i = 0; bytes != nullptr && i < length; ++i) std::printf("%c ", bytes[i]);
  std::printf("\n");
  return std::fflush(stdout);
}

// Values are not padded: 10 prints as 0xA, 171 as 0xAB.
QN_API int32_t display_char_hex(const uint8_t* bytes, uint32_t length) {
  for (uint32_t i = 0; bytes != nullptr && i < length; ++i) std::printf("0x%X,", bytes[i]);
  std::printf("\n");
  return std::fflush(stdout);
}

}  // extern "C"
