// The chain that rebuilds a stored version from the local database (version_readers.h):
//
//   first usable version: DatabaseReconstructorInputStream (its cached copy when the chain
//     starts above the version held whole, else its own datastream) -> AesReconstructorInputStream
//   each later version:   DeltaReconstructorInputStream(base so far,
//     DatabaseReconstructorInputStream (datastream) -> AesReconstructorInputStream)
//
// A delta upload reads its parent through it, and so does the delta test, so the delta is
// computed against exactly the bytes a reader of the parent rebuilds.
#include "engine/client/vaulder_client.h"
#include "engine/client/version_readers.h"

bool vaulder_client::make_version_rebuild_chain(uint64_t object_id, uint32_t version_id,
                                                uint32_t chunk_size,
                                                std::unique_ptr<InputStream>& out) {
  critical_section_guard lock(&lock_);
  out.reset();
  if (!is_session_ready()) return false;
  std::vector<uint32_t> chain;
  bool all_held = false;
  int32_t start = 0;
  if (!database_->get_version_reconstruction_chain(object_id, version_id, chain, &all_held,
                                                   &start) ||
      !all_held || chain.empty() || start < 0 || static_cast<size_t>(start) >= chain.size()) {
    return false;
  }
  return vaulder::make_version_base_reader(*database_, get_crypto_manager(), object_id, chain,
                                           start, chunk_size, delta_reconstructor_, out);
}
