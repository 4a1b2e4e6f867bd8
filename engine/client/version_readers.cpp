/*
 * Builds chains of input streams that turn encrypted stored versions back into plain content. A
 * stored reader is a database source wrapped in an AES reader, and a delta reader joins a base
 * with one stored reader. A chain starts from one stored reader and gains a delta reader for each
 * later id. Each new stream takes over the ones beneath it, so the caller holds a single pointer.
 * Missing data returns false, while a bad kind or index is fatal.
 */
#include "engine/client/version_readers.h"

#include <utility>

#include "engine/base/fatal_error.h"
#include "engine/streams/aes_reconstructor_input_stream.h"
#include "engine/streams/delta_reconstructor_input_stream.h"

namespace vaulder {

bool make_stored_version_reader(vaulder_database& database, vaulder_crypto_manager& manager,
                                uint64_t object_id, uint32_t version_id, database_stream_kind kind,
                                uint32_t chunk_size, std::unique_ptr<OutputStreamArray> outputs,
                                std::unique_ptr<ReconstructorInputStream>& out) {
  out.reset();
  ClearBuffer metadata;
  vaulder_object::symmetric_reference key;
  ClearBuffer iv;
  bool found = false;
  // Either lookup fills the same three locals, so the code below is shared. The kind also goes to
  // the database source, so the key found and the bytes read belong to the same datastream.
  switch (kind) {
    case database_stream_kind::kVersionData:
      found =
          database.get_version_datastream_key(manager, object_id, version_id, metadata, key, iv);
      break;
    case database_stream_kind::kCachedVersion:
      found = database.get_cached_reconstructed_version_datastream_key(
          manager, object_id, version_id, metadata, key, iv);
      break;
    default:
      VAULDER_FATAL_TEXT("vaulder::make_stored_version_reader", "invalid kind");
  }
  if (!found) return false;
  const stream_identity identity{0, object_id, version_id};
  auto source = std::make_unique<DatabaseReconstructorInputStream>(
      chunk_size, identity, nullptr, metadata, database, kind, kLookUpStreamLength);
  out = std::make_unique<AesReconstructorInputStream>(chunk_size, identity, std::move(outputs),
                                                      nullptr, std::move(source), manager, key, iv);
  return true;
}

bool stack_delta_version_reader(vaulder_database& database, vaulder_crypto_manager& manager,
                                uint64_t object_id, uint32_t version_id, uint32_t chunk_size,
                                DeltaReconstructor& decoder, std::unique_ptr<InputStream>& base) {
  std::unique_ptr<ReconstructorInputStream> delta;
  if (!make_stored_version_reader(database, manager, object_id, version_id,
                                  database_stream_kind::kVersionData, chunk_size, nullptr, delta)) {
    base.reset();
    return false;
  }
  // The old base moves into the new reader before the assignment stores that reader in the emptied
  // pointer, so the wrapped stream is not destroyed.
  base = std::make_unique<DeltaReconstructorInputStream>(
      chunk_size, stream_identity{0, object_id, version_id}, nullptr, std::move(base),
      std::move(delta), decoder);
  return true;
}

bool make_version_base_reader(vaulder_database& database, vaulder_crypto_manager& manager,
                              uint64_t object_id, const std::vector<uint32_t>& chain,
                              int32_t start_index, uint32_t chunk_size, DeltaReconstructor& decoder,
                              std::unique_ptr<InputStream>& out) {
  out.reset();
  if (start_index < 0 || static_cast<size_t>(start_index) >= chain.size()) {
    VAULDER_FATAL_TEXT("vaulder::make_version_base_reader", "invalid index");
  }
  const auto start = static_cast<size_t>(start_index);
  std::unique_ptr<ReconstructorInputStream> first;
  // With chain {4, 6, 9} and start_index 1, this opens the cached copy of 6 and the loop stacks
  // only 9. With start_index 0 it opens the datastream of 4, then stacks 6 and 9.
  if (!make_stored_version_reader(
          database, manager, object_id, chain[start],
          start > 0 ? database_stream_kind::kCachedVersion : database_stream_kind::kVersionData,
          chunk_size, nullptr, first)) {
    return false;
  }
  std::unique_ptr<InputStream> base = std::move(first);
  for (size_t i = start + 1; i < chain.size(); ++i) {
    if (!stack_delta_version_reader(database, manager, object_id, chain[i], chunk_size, decoder,
                                    base)) {
      return false;
    }
  }
  // Set only once the whole chain stands, so a failure part way leaves the null from the reset
  // above.
  out = std::move(base);
  return true;
}

}  // namespace vaulder
