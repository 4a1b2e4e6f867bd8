// Serializing and deserializing against the floor of the same work: copying the envelope's
// bytes (memcpy) and checksumming them (zlib's adler32), in the same run. The counters
// "vs_memcpy" and "vs_adler32" are the reference's time divided by ours (1.0 is parity).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/secure/clear_buffer.h"
#include "engine/serialization/serialized_class.h"
#include "engine/serialization/serializer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A small record: an id, flags, a name and a time.
class small_record : public vaulder::serialized_class<small_record, 11, 2, 2> {
 public:
  // Serves both writing and reading, so the order of these calls is the order of the fields in the
  // bytes. Moving one changes the format for both directions.
  void bufferize(vaulder_serializer& s) override {
    s.bufferize(id);
    s.bufferize(flags);
    s.bufferize(name);
    s.bufferize_time(time);
  }
  uint64_t id = 0;
  uint32_t flags = 0;
  std::string name;
  int64_t time = 0;
};

class record_list : public vaulder::serialized_class<record_list, 9, 2, 2> {
 public:
  void bufferize(vaulder_serializer& s) override { s.bufferize(records); }
  // Each record is a heap object of its own, so reading a list also measures one allocation per
  // record.
  std::vector<std::unique_ptr<small_record>> records;
};

// Copies only the used part of the buffer, which is gone once the function returns. The object is
// not const because bufferize also serves for reading.
std::vector<uint8_t> serialize(vaulder_serialized_object& object) {
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(object);
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.used_size());
}

// One envelope written into the serializer's own block, as the client writes them.
void serialize_only(vaulder_serialized_object& object) {
  // Created anew at each call, so the cost of setting up and releasing the buffer is part of the
  // measured time.
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(object);
  benchmark::DoNotOptimize(buffer.data());
}

// Reads an object back through the same bufferize that wrote it, after deserialize() has run on
// the serializer. T must be the type that was serialized into bytes.
template <class T>
void deserialize(const std::vector<uint8_t>& bytes, T& object) {
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(bytes.data(), bytes.size());
  vaulder_serializer serializer(buffer);
  serializer.deserialize();
  serializer.bufferize(object);
}

// Times `ours` in the benchmark loop, then memcpy and adler32 over `bytes` as many times.
template <class Ours>
void compare_with_floor(benchmark::State& state, const std::vector<uint8_t>& bytes, Ours ours) {
  // Allocated and zeroed before any timing, so the memcpy reference pays neither for the
  // allocation nor for the first touch of its pages.
  std::vector<uint8_t> copy(bytes.size());
  // An untimed first call, so that one-time costs stay out of the loop.
  ours();
  const auto ours_start = Clock::now();
  for (auto _ : state) {
    ours();
    // Makes the compiler treat the written memory as used, so it can't drop the writes. The
    // reference loop does the same.
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> ours_time = Clock::now() - ours_start;
  const int64_t iterations = state.iterations();
  // Runs a reference exactly as often as the benchmark loop ran, so the total times can be divided
  // directly: 1 s of memcpy against 2 s of ours gives 0.5.
  auto time_of = [&](auto reference) {
    const auto start = Clock::now();
    for (int64_t i = 0; i < iterations; ++i) {
      reference();
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const double memcpy_time = time_of([&] { std::memcpy(copy.data(), bytes.data(), bytes.size()); });
  // 1 is the starting value of an Adler-32 checksum.
  const double adler_time = time_of(
      [&] { benchmark::DoNotOptimize(adler32(1, bytes.data(), static_cast<uInt>(bytes.size()))); });
  // Counts the bytes of the whole envelope, not just the payload in it.
  state.SetBytesProcessed(iterations * static_cast<int64_t>(bytes.size()));
  state.counters["vs_memcpy"] = memcpy_time / ours_time.count();
  state.counters["vs_adler32"] = adler_time / ours_time.count();
}

// Built at the first call and then shared by the benchmarks that use it, so callers must leave it
// unchanged.
ClearBuffer& eight_mib() {
  static ClearBuffer buffer = [] {
    ClearBuffer b;
    b.SetSize(8u << 20);
    // Since 31 is odd, each run of 256 bytes holds every byte value once; i = 9 gives 279, stored
    // as 23.
    for (uint32_t i = 0; i < b.GetSize(); ++i) b[i] = static_cast<uint8_t>(i * 31);
    return b;
  }();
  return buffer;
}

record_list& hundred_thousand_records() {
  static record_list list = [] {
    record_list l;
    for (uint32_t i = 0; i < 100000; ++i) {
      auto r = std::make_unique<small_record>();
      // Needs the 64-bit factor: from i = 5 on, the product no longer fits in 32 bits.
      r->id = 1000000007ull * i;
      r->flags = i & 0xFFF;
      // Names run from 6 characters ("user-0") to 10 ("user-99999"), so the records differ in
      // length.
      r->name = "user-" + std::to_string(i);
      r->time = 1700000000 + i;
      l.records.push_back(std::move(r));
    }
    return l;
  }();
  return list;
}

void BM_Serialize8MiBBuffer(benchmark::State& state) {
  const std::vector<uint8_t> bytes = serialize(eight_mib());
  compare_with_floor(state, bytes, [] { serialize_only(eight_mib()); });
}
BENCHMARK(BM_Serialize8MiBBuffer)->Unit(benchmark::kMillisecond);

void BM_Deserialize8MiBBuffer(benchmark::State& state) {
  const std::vector<uint8_t> bytes = serialize(eight_mib());
  compare_with_floor(state, bytes, [&] {
    // A new target at each iteration, so its allocation and release are timed too.
    ClearBuffer read;
    deserialize(bytes, read);
    benchmark::DoNotOptimize(read.GetData());
  });
}
BENCHMARK(BM_Deserialize8MiBBuffer)->Unit(benchmark::kMillisecond);

void BM_Serialize100kRecords(benchmark::State& state) {
  const std::vector<uint8_t> bytes = serialize(hundred_thousand_records());
  compare_with_floor(state, bytes, [] { serialize_only(hundred_thousand_records()); });
}
BENCHMARK(BM_Serialize100kRecords)->Unit(benchmark::kMillisecond);

void BM_Deserialize100kRecords(benchmark::State& state) {
  const std::vector<uint8_t> bytes = serialize(hundred_thousand_records());
  compare_with_floor(state, bytes, [&] {
    // Destroyed at the end of each iteration, so freeing the 100,000 records also counts as our
    // time.
    record_list read;
    deserialize(bytes, read);
    benchmark::DoNotOptimize(read.records.data());
  });
}
BENCHMARK(BM_Deserialize100kRecords)->Unit(benchmark::kMillisecond);

}  // namespace
