// Chains of delta stages over versions stored in the version chunk format, as the engine
// client builds them: a delta upload reads the previous version back through its
// reconstructor, and a rebuild joins the previous version's reconstructor and the stored
// delta's.
#ifndef ENGINE_STREAMS_TESTING_DELTA_CHAIN_FIXTURE_H
#define ENGINE_STREAMS_TESTING_DELTA_CHAIN_FIXTURE_H

#include <memory>

#include "engine/streams/aes_reconstructor_input_stream.h"
#include "engine/streams/delta_constructor_input_stream.h"
#include "engine/streams/delta_reconstructor_input_stream.h"
#include "engine/streams/testing/stream_test_support.h"

namespace vaulder {

namespace stream_testing {

// Builds chains from three parts: Store makes a stored stream, Reader turns one back into plain
// bytes, and the delta stages sit on top of Readers. All share one key, IV and chunk size, so
// whatever Store or StoreDelta made can be handed to Reader.
class delta_chain_fixture : public crypto_fixture {
 protected:
  // A multiple of the 16-byte AES block, so stored bytes are handed to the Reader in whole blocks.
  static constexpr uint32_t kChunk = 4096;

  void SetUp() override {
    crypto_fixture::SetUp();
    key_ = Key(0);
    iv_ = Iv();
  }
  stored_stream Store(const Bytes& data, const Bytes& metadata = {}) {
    // The metadata goes in with the source, which stands where StoreDelta puts a delta upload. A
    // test can thus store edited windows with delta metadata of its choice.
    return Construct(manager_, key_, iv_, Memory(data, kChunk, metadata), kChunk);
  }
  std::unique_ptr<AesReconstructorInputStream> Reader(
      const stored_stream& stored, std::unique_ptr<OutputStreamArray> sinks = {}) {
    // Lives only until Reader returns, so the stream may use the pointer in its constructor but
    // not later.
    const ClearBuffer metadata = Buffer(stored.metadata);
    return std::make_unique<AesReconstructorInputStream>(
        kChunk, vaulder::stream_identity{}, std::move(sinks), &metadata,
        Memory(stored.bytes, kChunk), manager_, key_, iv_);
  }
  std::unique_ptr<DeltaConstructorInputStream> DeltaUpload(const stored_stream& previous,
                                                           const Bytes& next, uint32_t window,
                                                           uint8_t history, uint8_t minimum_match,
                                                           DeltaComputor& computor,
                                                           const Bytes& next_metadata = {}) {
    // The previous version comes in through a Reader, so the delta is computed between plain
    // bytes, not stored ones. This stage has no sinks.
    return std::make_unique<DeltaConstructorInputStream>(
        kChunk, vaulder::stream_identity{}, nullptr, window, Reader(previous),
        Memory(next, kChunk, next_metadata), computor, history, minimum_match);
  }
  // The stored delta of `next` against `previous`.
  stored_stream StoreDelta(const stored_stream& previous, const Bytes& next, uint32_t window,
                           uint8_t history, uint8_t minimum_match, DeltaComputor& computor,
                           const Bytes& next_metadata = {}) {
    // The delta stage is the source of the AES stage: draining the outer stream pulls the windows
    // through compression and encryption in one pass.
    AesConstructorInputStream stream(
        kChunk, {}, nullptr,
        DeltaUpload(previous, next, window, history, minimum_match, computor, next_metadata),
        manager_, key_, iv_);
    stored_stream out;
    EXPECT_TRUE(Drain(stream, &out.bytes, &out.chunks));
    // Taken after the drain, because the metadata carries the HMAC of the stored bytes, which is
    // known only when the last of them has been produced.
    out.metadata.assign(stream.GetMetadata(), stream.GetMetadata() + stream.GetMetadataSize());
    return out;
  }
  std::unique_ptr<DeltaReconstructorInputStream> Rebuild(
      const stored_stream& previous, const stored_stream& delta,
      std::unique_ptr<OutputStreamArray> sinks = {}) {
    // The sinks go to the outer stage alone, so they receive the rebuilt version; the two Readers
    // below have none.
    return std::make_unique<DeltaReconstructorInputStream>(kChunk, vaulder::stream_identity{},
                                                           std::move(sinks), Reader(previous),
                                                           Reader(delta), decoder_);
  }

  sym_ref key_;
  ClearBuffer iv_;
  // Used by each chain Rebuild makes. As a member it outlives the chains that a test body holds in
  // local variables.
  DeltaReconstructor decoder_;
};

}  // namespace stream_testing

}  // namespace vaulder

#endif  // ENGINE_STREAMS_TESTING_DELTA_CHAIN_FIXTURE_H
