/*
 * Builds, hands out and tears down the single module context and the sessions in it, all through
 * one shared pointer. Opening a session builds the context if there is none, marks the lowest free
 * bit in the bitmap, and stores the session pointer only once its tables are built. Closing undoes
 * this and releases the context when no bit is left set. Wiping the module is just closing every
 * index in turn.
 */
#include "core/module.h"

#include "core/bitmap.h"
#include "core/callbacks.h"

namespace quillon::core {
namespace {

// Null exactly while no context exists; get_context is the one place that assigns it.
QN_Module_Context* g_module = nullptr;

std::size_t session_array_bytes(std::uint32_t capacity) {
  return static_cast<std::size_t>(capacity) * sizeof(QN_Session*);
}

// Releases the module context's own blocks (all sessions are gone) and forgets it.
void release_module() {
  // The block sizes come from m->capacity, so the context itself has to be released after its two
  // arrays.
  QN_Module_Context* m = g_module;
  release(m->sessions, session_array_bytes(m->capacity));
  release(m->bitmap, bitmap::byte_size(m->capacity));
  release(m, sizeof(QN_Module_Context));
  static_cast<void>(get_context(nullptr, 1, 0));
}

}  // namespace

bool module_exists() { return g_module != nullptr; }

std::int32_t get_context(QN_Module_Context** out, std::int32_t reset, std::uint32_t capacity) {
  if (reset == 1) {
    g_module = nullptr;
    return QN_OK;
  }
  if (g_module == nullptr) {
    // A module without session entries could never open a session.
    if (capacity == 0) return QN_NO_RESOURCE;
    reset_callbacks();
    auto* m = static_cast<QN_Module_Context*>(allocate_zeroed(sizeof(QN_Module_Context)));
    auto* sessions = static_cast<QN_Session**>(allocate_zeroed(session_array_bytes(capacity)));
    auto* words = static_cast<std::uint32_t*>(allocate_zeroed(bitmap::byte_size(capacity)));
    // All three allocations are tried before the check, so the clean-up hands release() a null for
    // each one that failed.
    if (m == nullptr || sessions == nullptr || words == nullptr) {
      release(m, sizeof(QN_Module_Context));
      release(sessions, session_array_bytes(capacity));
      release(words, bitmap::byte_size(capacity));
      return QN_NO_RESOURCE;
    }
    m->callbacks = &library_table();
    m->sessions = sessions;
    m->bitmap = words;
    m->capacity = capacity;
    // Set only when every field is filled, so a failed build never leaves a partial context
    // behind.
    g_module = m;
  }
  if (out != nullptr) *out = g_module;
  return QN_OK;
}

QN_Session* find_session(std::int32_t index) {
  if (g_module == nullptr) return nullptr;
  // A negative index turns into a huge one (-1 becomes 4294967295) and fails the capacity check in
  // the bitmap.
  const auto i = static_cast<std::uint32_t>(index);
  if (!bitmap::in_use(g_module->bitmap, g_module->capacity, i)) return nullptr;
  return g_module->sessions[i];
}

std::int32_t open_session(const std::uint32_t* capacities, std::uint32_t count,
                          std::uint32_t* index) {
  const Capacities caps = resolve_capacities(capacities, count);
  QN_Module_Context* m = nullptr;
  // The session capacity matters only if this call builds the context; an existing one keeps its
  // own.
  if (const std::int32_t s = get_context(&m, 0, caps.entry[kCapSessions]); s != QN_OK) return s;

  // A module built just now for this call must not outlive its failure.
  const auto give_up = [m](std::uint32_t taken) {
    // The bit must be cleared before counting, or the index just taken would count as an open
    // session and keep the module alive.
    bitmap::clear(m->bitmap, taken);
    if (open_session_count() == 0) release_module();
    return QN_NO_RESOURCE;
  };
  std::uint32_t i = 0;
  if (!bitmap::take_lowest(m->bitmap, m->capacity, &i)) {
    if (open_session_count() == 0) release_module();
    return QN_NO_RESOURCE;
  }
  QN_Session* session = create<QN_Session>();
  if (session == nullptr) return give_up(i);
  if (!build_session_tables(*session, caps)) {
    destroy(session);
    return give_up(i);
  }
  m->sessions[i] = session;
  session->logged_in = 0;
  session->failed_logins = 0;
  session->role = QN_ROLE_NONE;
  session->active = 1;
  *index = i;
  return QN_OK;
}

void close_session(std::int32_t index) {
  QN_Session* session = find_session(index);
  if (session == nullptr) return;
  release_session_contents(*session);
  destroy(session);
  const auto i = static_cast<std::uint32_t>(index);
  g_module->sessions[i] = nullptr;
  bitmap::clear(g_module->bitmap, i);
  // Has to come last, because the lines above still use g_module.
  if (open_session_count() == 0) release_module();
}

std::int32_t zeroize() {
  QN_Module_Context* m = nullptr;
  // Passing capacity 0 makes get_context fail instead of building a context just to wipe it.
  if (const std::int32_t s = get_context(&m, 0, 0); s != QN_OK) return s;
  // Copied because closing the last session frees m; the module_exists() test then ends the loop.
  const std::uint32_t capacity = m->capacity;
  for (std::uint32_t i = 0; i < capacity && module_exists(); ++i) {
    close_session(static_cast<std::int32_t>(i));
  }
  return QN_OK;
}

std::uint32_t open_session_count() {
  if (g_module == nullptr) return 0;
  std::uint32_t n = 0;
  for (std::size_t w = 0; w < bitmap::word_count(g_module->capacity); ++w) {
    // Counts whole words, so no bit at or above the capacity may ever be set.
    n += static_cast<std::uint32_t>(__builtin_popcount(g_module->bitmap[w]));
  }
  return n;
}

}  // namespace quillon::core
