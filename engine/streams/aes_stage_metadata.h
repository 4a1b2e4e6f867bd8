// The metadata block of the version chunk format, kept beside the encrypted stream:
//
//   offset  width  field
//   0       1      type: 0 (the AES stage)
//   1       1      version: 0
//   2       D      HMAC of every encrypted byte, D the digest size of the key's HMAC
//   2 + D   rest   encrypted package (wrap_package, compressed and salted, sequence 0) under
//                  the stream's key, holding: u8 pad length (0 to 15), then the inner
//                  metadata of the stage or source below (possibly empty)
#ifndef ENGINE_STREAMS_AES_STAGE_METADATA_H
#define ENGINE_STREAMS_AES_STAGE_METADATA_H

#include <cstdint>

#include "engine/crypto/crypto_manager.h"
#include "engine/secure/clear_buffer.h"

namespace vaulder {

inline constexpr uint8_t kAesStageMetadataType = 0;
inline constexpr uint8_t kStageMetadataVersion = 0;
inline constexpr uint32_t kAesBlockSize = 16;
inline constexpr uint8_t kLargestPadLength = 15;

using symmetric_key_reference =
    vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>;

// Builds the block from the finished HMAC, the pad length and the inner metadata.
void BuildAesStageMetadata(vaulder_crypto_manager& manager, const symmetric_key_reference& key,
                           const ClearBuffer& hmac, uint8_t pad_length, const uint8_t* inner,
                           uint32_t inner_size, ClearBuffer& out);

// Checks a block (size, type, version), unwraps its package and reads the pad length. Gives
// the expected HMAC and the inner metadata; false with the reason when anything is wrong.
[[nodiscard]] bool ParseAesStageMetadata(vaulder_crypto_manager& manager,
                                         const symmetric_key_reference& key,
                                         const ClearBuffer& block, ClearBuffer& hmac,
                                         uint8_t& pad_length, ClearBuffer& inner,
                                         const char*& reason);

}  // namespace vaulder

#endif  // ENGINE_STREAMS_AES_STAGE_METADATA_H
