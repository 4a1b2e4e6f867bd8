// Readers of an object's stored versions for the engine client's stream chains. Every chain
// that needs the plain content of a stored version builds it here: an upload's delta base, the
// delta test's base and the passes of a version reconstruction.
//
//   stored reader = DatabaseReconstructorInputStream (the version's datastream, or its cached
//                   reconstruction) -> AesReconstructorInputStream
//   base reader   = stored reader of chain[s] (its cached copy when s > 0, else its datastream)
//                   then, for each later version v of the chain,
//                   DeltaReconstructorInputStream(base so far, stored reader of v's datastream)
//
// The readers hold references to the database, the crypto manager and the delta decoder, which
// must outlive them; the engine client builds and drives them under its lock, which is also what
// makes its one shared decoder safe to use from several chains.
#ifndef ENGINE_CLIENT_VERSION_READERS_H
#define ENGINE_CLIENT_VERSION_READERS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/database/database.h"
#include "engine/database/database_streams.h"
#include "engine/streams/delta/delta_reconstructor.h"
#include "engine/streams/input_stream.h"
#include "engine/streams/output_stream.h"

namespace vaulder {

// The AES reader of version `version_id` of `object_id`: its own datastream
// (kVersionData) or its cached reconstruction (kCachedVersion), `chunk_size` bytes a chunk,
// with `outputs` (may be null) attached to the AES reader. False, `out` empty and `outputs`
// deleted, when the database holds no such version or no such cached copy.
[[nodiscard]] bool make_stored_version_reader(vaulder_database& database,
                                              vaulder_crypto_manager& manager, uint64_t object_id,
                                              uint32_t version_id, database_stream_kind kind,
                                              uint32_t chunk_size,
                                              std::unique_ptr<OutputStreamArray> outputs,
                                              std::unique_ptr<ReconstructorInputStream>& out);

// Stacks the delta version `version_id` on `base`: a delta reader over `base` and the stored
// reader of the version's datastream, which replaces `base`. False when the version is not
// stored (`base` is then destroyed and empty).
[[nodiscard]] bool stack_delta_version_reader(vaulder_database& database,
                                              vaulder_crypto_manager& manager, uint64_t object_id,
                                              uint32_t version_id, uint32_t chunk_size,
                                              DeltaReconstructor& decoder,
                                              std::unique_ptr<InputStream>& base);

// The reader that rebuilds the last version of `chain` (a reconstruction chain of the
// database, vaulder_database::get_version_reconstruction_chain) from `start_index` on. False,
// `out` empty, when a version or the cached copy it starts from is not stored. An empty chain
// or a start index outside it is a broken invariant.
[[nodiscard]] bool make_version_base_reader(vaulder_database& database,
                                            vaulder_crypto_manager& manager, uint64_t object_id,
                                            const std::vector<uint32_t>& chain, int32_t start_index,
                                            uint32_t chunk_size, DeltaReconstructor& decoder,
                                            std::unique_ptr<InputStream>& out);

}  // namespace vaulder

#endif  // ENGINE_CLIENT_VERSION_READERS_H
