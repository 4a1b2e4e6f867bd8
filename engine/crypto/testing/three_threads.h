// Three threads sharing one crypto manager, each making and using keys, packages, hash
// contexts, shared keys and random values; run under ThreadSanitizer (see README) to check
// that the manager's lock covers every record, count and engine call.
#ifndef ENGINE_CRYPTO_TESTING_THREE_THREADS_H
#define ENGINE_CRYPTO_TESTING_THREE_THREADS_H

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/crypto/crypto_manager.h"

namespace vaulder {

namespace crypto_manager_testing {

// Runs `rounds` rounds on each of three threads, then closes the session: every table empty.
inline void RunThreeThreads(vaulder_crypto_manager& m, int rounds) {
  using manager = vaulder_crypto_manager;
  m.initialize_session();
  manager::reference<manager::asymmetric_key_data> holder;
  m.get_common_asymmetric_key(0, holder);
  auto work = [&m, &holder, rounds](int seed) {
    for (int i = 0; i < rounds; ++i) {
      ClearBuffer iv;
      m.make_iv(iv);
      manager::reference<manager::symmetric_key_data> key;
      m.make_symmetric_key(holder, key);
      manager::reference<manager::symmetric_key_data> copy(key);
      ClearBuffer wrapped;
      m.make_symmetric_key(copy, key);
      m.encrypt_symmetric_key_with_symmetric_key(copy, key, wrapped);
      std::vector<int> p;
      m.make_pseudorandom_permutation(3 + seed, p);
      manager::reference<manager::asymmetric_key_data> common;
      m.get_common_asymmetric_key(seed % 3, common);
      ClearBuffer package;
      m.encrypt_buffer_with_symmetric_key(key, iv, package);
      ClearBuffer opened;
      m.decrypt_buffer_with_symmetric_key(key, package, opened);
      manager::reference<manager::hash_context_data> hash;
      m.initialize_hash(seed % 3, hash);
      m.hash_chunk(hash, opened.GetData(), opened.GetSize());
      ClearBuffer digest;
      m.finalize_hash(hash, digest);
      std::vector<manager::shared_key> shared;
      m.share_symmetric_key(key, {holder.get_data()->public_key}, shared);
      manager::reference<manager::symmetric_key_data> received;
      m.receive_shared_symmetric_key(holder, holder.get_data()->public_key, shared[0], received);
    }
  };
  std::thread a(work, 0);
  std::thread b(work, 1);
  std::thread c(work, 2);
  a.join();
  b.join();
  c.join();
  holder.reset();
  m.close_session();
  EXPECT_EQ(m.table_sizes(), std::vector<int>(7, 0));
}

}  // namespace crypto_manager_testing

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_TESTING_THREE_THREADS_H
