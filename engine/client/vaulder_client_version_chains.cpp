// The chain that rebuilds a stored version from the local database:
//
//   first usable version: DatabaseReconstructorInputStream (its cached copy when the chain
//     starts above the version held whole, else its own datastream) -> AesReconstructorInputStream
//   each later version:   DeltaReconstructorInputStream(base so far,
//     DatabaseReconstructorInputStream (datastream) -> AesReconstructorInputStream)
//
// A delta upload reads its parent through it, so the delta is computed against exactly the
// bytes a reader of the parent rebuilds.
#include "engine/client/vaulder_client.h"
#include "engine/database/database_streams.h"
#include "engine/streams/aes_reconstructor_input_stream.h"
#include "engine/streams/delta_reconstructor_input_stream.h"

namespace {

using vaulder::database_stream_kind;

}  // namespace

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
  // One version's stored stream, decrypted.
  const auto reader = [&](uint32_t id,
                          database_stream_kind kind) -> std::unique_ptr<ReconstructorInputStream> {
    ClearBuffer metadata;
    vaulder_object::symmetric_reference key;
    ClearBuffer iv;
    const bool keyed = kind == database_stream_kind::kCachedVersion
                           ? database_->get_cached_reconstructed_version_datastream_key(
                                 get_crypto_manager(), object_id, id, metadata, key, iv)
                           : database_->get_version_datastream_key(get_crypto_manager(), object_id,
                                                                   id, metadata, key, iv);
    if (!keyed) return nullptr;
    const vaulder::stream_identity identity{0, object_id, id};
    auto source = std::make_unique<DatabaseReconstructorInputStream>(
        chunk_size, identity, nullptr, metadata, *database_, kind, vaulder::kLookUpStreamLength);
    return std::make_unique<AesReconstructorInputStream>(
        chunk_size, identity, nullptr, nullptr, std::move(source), get_crypto_manager(), key, iv);
  };

  const auto first = static_cast<size_t>(start);
  std::unique_ptr<InputStream> base =
      reader(chain[first],
             first > 0 ? database_stream_kind::kCachedVersion : database_stream_kind::kVersionData);
  if (base == nullptr) return false;
  for (size_t i = first + 1; i < chain.size(); ++i) {
    std::unique_ptr<ReconstructorInputStream> delta =
        reader(chain[i], database_stream_kind::kVersionData);
    if (delta == nullptr) return false;
    base = std::make_unique<DeltaReconstructorInputStream>(
        chunk_size, vaulder::stream_identity{0, object_id, chain[i]}, nullptr, std::move(base),
        std::move(delta), delta_reconstructor_);
  }
  out = std::move(base);
  return true;
}
