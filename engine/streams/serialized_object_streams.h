// The two ends of a chain that carries one serializable object: a source over the object's
// serialized bytes and a sink that collects a rebuilt stream and reads the object back.
#ifndef ENGINE_STREAMS_SERIALIZED_OBJECT_STREAMS_H
#define ENGINE_STREAMS_SERIALIZED_OBJECT_STREAMS_H

#include <memory>

#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serializer.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/output_stream.h"

// Serializes the object at construction (a failure there is a broken invariant) and hands
// its envelope out through an inner memory stream. It is the source of a stage, which pulls
// its chunks; it has no sinks of its own.
class SerializedObjectConstructorInputStream : public ConstructorInputStream {
 public:
  SerializedObjectConstructorInputStream(uint32_t nominal_chunk_size,
                                         const vaulder::stream_identity& identity,
                                         vaulder_serialized_object& object);

  void SetNominalChunkSize(uint32_t size) override;
  [[nodiscard]] bool ProcessNextChunk() override { return inner_->ProcessNextChunk(); }
  bool IsChunkReady() override { return inner_->IsChunkReady(); }
  const uint8_t* GetChunk() override { return inner_->GetChunk(); }
  uint32_t GetChunkSize() override { return inner_->GetChunkSize(); }
  bool IsEndOfData() override { return inner_->IsEndOfData(); }
  bool IsLastChunk() override { return inner_->IsLastChunk(); }
  void Abort() override { inner_->Abort(); }
  double GetProgress() override { return inner_->GetProgress(); }
  uint64_t GetTotalSize() override { return inner_->GetTotalSize(); }
  uint32_t GetBufferMemory() override { return inner_->GetBufferMemory(); }
  uint32_t GetProgressWeight() override { return inner_->GetProgressWeight(); }
  uint64_t GetChunkOffset() override { return inner_->GetChunkOffset(); }
  void InvalidateChunk() override { inner_->InvalidateChunk(); }

 private:
  std::unique_ptr<MemoryConstructorInputStream> inner_;
};

// Collects the stream and, at its end, reads one object of the expected class with the
// given object builder into the caller's pointer. The bytes come from a stored or received
// version, so a stream longer than a server message (kLargestSerializedObject) or one that
// does not read back as one object of the expected class is a logged failure, and nothing is
// stored.
class SerializedObjectOutputStream : public OutputStream {
 public:
  static constexpr uint32_t kLargestSerializedObject = 0x4000000;

  // `object` must outlive the sink.
  SerializedObjectOutputStream(std::unique_ptr<vaulder_serialized_object>& object,
                               uint32_t expected_class_tag, vaulder_object_builder builder);

  [[nodiscard]] bool AppendData(const uint8_t* bytes, uint32_t length, bool last) override;
  [[nodiscard]] bool SetEndOfData() override;
  void Abort() override { bytes_.Clear(); }

 private:
  ClearBuffer bytes_;
  std::unique_ptr<vaulder_serialized_object>& object_;
  const uint32_t expected_class_tag_;
  const vaulder_object_builder builder_;
};

#endif  // ENGINE_STREAMS_SERIALIZED_OBJECT_STREAMS_H
