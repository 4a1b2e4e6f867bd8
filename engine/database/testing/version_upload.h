// A version's stream stored in a local database the way the engine client's upload leaves it:
// through the AES stage under the version's upload key, chunk by chunk, each chunk stored with
// its upload-chunk change once the server has answered it. For tests that need versions held
// locally without running an upload against a server.
#ifndef ENGINE_DATABASE_TESTING_VERSION_UPLOAD_H
#define ENGINE_DATABASE_TESTING_VERSION_UPLOAD_H

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/database/database.h"
#include "engine/streams/aes_constructor_input_stream.h"

namespace vaulder::database_test {

// Stores what `source` yields as version `version` of object `id` in chunks of `chunk_size`.
// `answer` stamps each upload-chunk change as the server's answer (object id, timestamp, audit
// times) before the chunk is stored. Each step must succeed and the stream must end; the last
// chunk, and only it, completes the version.
inline void store_uploaded_version(vaulder_database& database, vaulder_crypto_manager& manager,
                                   uint64_t id, uint32_t version, uint32_t chunk_size,
                                   std::unique_ptr<ConstructorInputStream> source,
                                   const std::function<void(vaulder_object&)>& answer) {
  uint32_t delta_parent = 0;
  vaulder_object::symmetric_reference key;
  ClearBuffer iv;
  int64_t held = 0;
  ASSERT_TRUE(
      database.get_version_upload_info(manager, id, version, &delta_parent, key, iv, &held));
  AesConstructorInputStream aes(chunk_size, {}, nullptr, std::move(source), manager, key, iv);
  for (int step = 0; step < 100000 && !aes.IsEndOfData(); ++step) {
    ASSERT_TRUE(aes.ProcessNextChunk());
    if (!aes.IsChunkReady()) continue;
    const bool last = aes.IsLastChunk();
    ClearBuffer chunk;
    chunk.Set(aes.GetChunk(), aes.GetChunkSize());
    ClearBuffer metadata;
    ClearBuffer hmac;
    if (last) {
      metadata.Set(aes.GetMetadata(), aes.GetMetadataSize());
      hmac.Set(aes.GetHmac(), aes.GetHmacSize());
    }
    std::unique_ptr<vaulder_object> change;
    ASSERT_TRUE(database.make_upload_version_chunk_change(manager, id, version, metadata, hmac,
                                                          static_cast<int32_t>(chunk.GetSize()),
                                                          last, aes.GetProgress(), true, change));
    answer(*change);
    double progress = 0;
    bool complete = false;
    ASSERT_TRUE(database.store_local_object_version_upload_chunk(*change, manager, chunk, &progress,
                                                                 &complete));
    EXPECT_EQ(complete, last);
    aes.InvalidateChunk();
  }
  ASSERT_TRUE(aes.IsEndOfData());
}

}  // namespace vaulder::database_test

#endif  // ENGINE_DATABASE_TESTING_VERSION_UPLOAD_H
