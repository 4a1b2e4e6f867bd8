/*
 * Builds and opens the metadata block of the AES stage. The block does not store the HMAC's width:
 * the parser gets it from the key, so the key decides where the package starts. The parser writes
 * the HMAC, pad length and inner metadata only after every check has passed; on failure just the
 * reason is set.
 */
#include "engine/streams/aes_stage_metadata.h"

namespace vaulder {

void BuildAesStageMetadata(vaulder_crypto_manager& manager, const symmetric_key_reference& key,
                           const ClearBuffer& hmac, uint8_t pad_length, const uint8_t* inner,
                           uint32_t inner_size, ClearBuffer& out) {
  ClearBuffer plain;
  plain.Preallocate(1 + inner_size);
  plain.Append(&pad_length, 1);
  plain.Append(inner, inner_size);
  ClearBuffer package;
  manager.wrap_package(key, true, true, 0, plain.GetData(), plain.GetSize(), package);
  out.Clear();
  out.Preallocate(2 + hmac.GetSize() + package.GetSize());
  const uint8_t header[2] = {kAesStageMetadataType, kStageMetadataVersion};
  out.Append(header, 2);
  out.Append(hmac.GetData(), hmac.GetSize());
  out.Append(package.GetData(), package.GetSize());
}

bool ParseAesStageMetadata(vaulder_crypto_manager& manager, const symmetric_key_reference& key,
                           const ClearBuffer& block, ClearBuffer& hmac, uint8_t& pad_length,
                           ClearBuffer& inner, const char*& reason) {
  const uint32_t digest = static_cast<uint32_t>(manager.get_expected_hmac_digest_size(key));
  const uint32_t size = block.GetSize();
  // Must come before the header bytes are read, and keeps the size subtraction below from wrapping
  // around.
  if (size < 2 + digest) {
    reason = "invalid metadata size";
    return false;
  }
  if (block[0] != kAesStageMetadataType) {
    reason = "invalid metadata type";
    return false;
  }
  if (block[1] != kStageMetadataVersion) {
    reason = "invalid metadata version";
    return false;
  }
  // The header and HMAC fill the whole block, leaving no package: 34 bytes with a 32-byte digest.
  if (size == 2 + digest) {
    reason = "invalid metadata size";
    return false;
  }
  ClearBuffer plain;
  if (!manager.unwrap_package(key, 0, block.GetData() + 2 + digest, size - 2 - digest, plain)) {
    reason = "metadata package does not verify";
    return false;
  }
  // The pad length byte is mandatory; a package of just that byte gives empty inner metadata.
  if (plain.GetSize() == 0) {
    reason = "illegal unwrapped metadata size";
    return false;
  }
  if (plain[0] > kLargestPadLength) {
    reason = "illegal pad size";
    return false;
  }
  pad_length = plain[0];
  hmac.Set(block.GetData() + 2, digest);
  inner.Set(plain.GetData() + 1, plain.GetSize() - 1);
  return true;
}

}  // namespace vaulder
