// The delta codec: encodings checked byte for byte against windows composed from the format
// rules, round trips over edited buffers, every decoder bound, and windows that encode the
// same whatever the encoder did before.
#include <gtest/gtest.h>

#include <string>

#include "engine/streams/delta/delta_computor.h"
#include "engine/streams/delta/delta_reconstructor.h"
#include "engine/streams/delta/testing/delta_test_support.h"
#include "engine/streams/testing/stream_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using delta_testing::Bytes;
using delta_testing::Window;
using stream_testing::RandomBytes;

Bytes Encode(DeltaComputor& computor, const Bytes& source, const Bytes& target, uint32_t m,
             std::optional<uint32_t> shortcut = std::nullopt) {
  Bytes buffer = source;
  buffer.insert(buffer.end(), target.begin(), target.end());
  computor.CreateDelta(buffer.data(), static_cast<uint32_t>(source.size()), shortcut,
                       static_cast<uint32_t>(target.size()), m);
  Bytes encoded(computor.GetEncodedDeltaSize());
  computor.GetEncodedDelta(encoded.data());
  return encoded;
}

bool Decode(const Bytes& encoded, const Bytes& source, size_t target_size, Bytes& target) {
  DeltaReconstructor decoder;
  target.assign(target_size, 0);
  return decoder.ReconstructTarget(encoded.data(), static_cast<uint32_t>(encoded.size()),
                                   source.data(), static_cast<uint32_t>(source.size()),
                                   target.data(), static_cast<uint32_t>(target_size));
}

Bytes Slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + from, b.begin() + to);
}

// Source bytes that avoid 'Q', 'x', 'y' and 'z', so the fixtures below control every match.
Bytes PlainSource(size_t n) {
  Bytes s = RandomBytes(n, 3);
  for (auto& b : s) b = static_cast<uint8_t>(0x80 | (b & 0x7F));
  return s;
}

TEST(DeltaCodecTest, EncodingsMatchWindowsComposedFromTheFormat) {
  DeltaComputor computor;
  const Bytes source = PlainSource(100);
  const Bytes abc = {'x', 'y', 'z'};
  struct row {
    const char* name;
    Bytes source;
    Bytes target;
    uint32_t m;
    std::optional<uint32_t> shortcut;
    Bytes expected;
  };
  const Bytes shared = Slice(source, 40, 50);
  Bytes twice = shared;
  twice.push_back('Q');
  twice.insert(twice.end(), shared.begin(), shared.end());
  Bytes add_copy = abc;
  add_copy.insert(add_copy.end(), source.begin() + 1, source.begin() + 7);
  const row rows[] = {
      // The identical window: one COPY from the shortcut offset in mode self, its size in the
      // code (20 + 16 * 0 + (10 - 5)) or, beyond m + 14, in the instruction section.
      {"shortcut implicit size", Slice(source, 0, 20), Slice(source, 5, 15), 5, 5u,
       Window(20, 10, 5, {}, {25}, {5})},
      {"shortcut explicit size", Slice(source, 0, 40), Slice(source, 5, 35), 5, 5u,
       Window(40, 30, 5, {}, {19, 30}, {5})},
      // ADD 3 then COPY 6 in mode 0 with m = 5: the single code 163 + 3 * 2 + 1 = 170.
      {"add then copy", source, add_copy, 5, std::nullopt, Window(100, 9, 5, abc, {170}, {1})},
      // The second COPY from address 40 hits the same cache (mode 6, byte 40) although the
      // near cache would give the value 0.
      {"same cache", source, twice, 5, std::nullopt,
       Window(100, 21, 5, {'Q'}, {25, 2, 20 + 16 * 6 + 5}, {40, 40})},
      // A target shorter than m is one ADD (code size + 1).
      {"short target", source, abc, 5, std::nullopt, Window(100, 3, 5, abc, {4}, {})},
      // An empty target has no instructions.
      {"empty target", source, {}, 4, std::nullopt, Window(100, 0, 4, {}, {}, {})},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const Bytes encoded = Encode(computor, r.source, r.target, r.m, r.shortcut);
    EXPECT_EQ(encoded, r.expected);
    Bytes decoded;
    ASSERT_TRUE(Decode(r.expected, r.source, r.target.size(), decoded));
    EXPECT_EQ(decoded, r.target);
  }
}

TEST(DeltaCodecTest, OverlappingTargetCopyRepeatsWhatItWrites) {
  // ADD 'x', then COPY 10 bytes in mode here with value 1 (code 20 + 16 + (10 - 4) = 42).
  Bytes decoded;
  ASSERT_TRUE(Decode(Window(0, 11, 4, {'x'}, {2, 42}, {1}), {}, 11, decoded));
  EXPECT_EQ(decoded, Bytes(11, 'x'));
  // RUN of 5 bytes (code 0, size in the instruction section, the byte in the data section).
  ASSERT_TRUE(Decode(Window(0, 5, 4, {'r'}, {0, 5}, {}), {}, 5, decoded));
  EXPECT_EQ(decoded, Bytes(5, 'r'));
}

TEST(DeltaCodecTest, RoundTripsEditedBuffersForEveryMinimumMatch) {
  using delta_testing::edit;
  const Bytes base = RandomBytes(20000, 1);
  const Bytes low = delta_testing::LowEntropy(20000, 2);
  struct row {
    const char* name;
    Bytes source;
    Bytes target;
    double most;  // largest encoded size as a share of the target, when it is edited
  };
  Bytes runs(5000, 0);
  runs.insert(runs.end(), base.begin(), base.begin() + 64);
  runs.insert(runs.end(), 3000, 0xFF);
  const row rows[] = {
      {"insert", base, delta_testing::Edited(base, edit::kInsert, 1), 0.2},
      {"delete", base, delta_testing::Edited(base, edit::kDelete, 2), 0.05},
      {"move", base, delta_testing::Edited(base, edit::kMove, 3), 0.05},
      {"substitute", base, delta_testing::Edited(base, edit::kSubstitute, 4), 0.1},
      {"append", base, delta_testing::Edited(base, edit::kAppend, 5), 0.2},
      {"unrelated", base, delta_testing::Edited(base, edit::kUnrelated, 6), 1.1},
      {"low entropy", low, delta_testing::Edited(low, edit::kInsert, 7), 1.1},
      {"empty source, runs", {}, runs, 0.05},
      {"empty source, random", {}, base, 1.1},
      {"empty target", base, {}, 1.1},
      {"tiny target", base, Slice(base, 5, 7), 10},
  };
  DeltaComputor computor;
  for (const row& r : rows) {
    for (uint32_t m = 4; m <= 8; ++m) {
      SCOPED_TRACE(std::string(r.name) + " m=" + std::to_string(m));
      const Bytes encoded = Encode(computor, r.source, r.target, m);
      Bytes decoded;
      ASSERT_TRUE(Decode(encoded, r.source, r.target.size(), decoded));
      EXPECT_EQ(decoded, r.target);
      EXPECT_LE(encoded.size(), r.most * static_cast<double>(r.target.size()) + 64);
    }
  }
}

TEST(DeltaCodecTest, RoundTripsLargeWindowsWithSampledSources) {
  using delta_testing::edit;
  // Past 64 KiB the look grows to 16 bytes; past 256 KiB and 4 MiB the source is sampled at
  // every 2nd and 4th position.
  DeltaComputor computor;
  for (const size_t size : {size_t{300000}, size_t{5} << 20}) {
    const Bytes base = RandomBytes(size, 31);
    const Bytes low = delta_testing::LowEntropy(size, 32);
    const struct {
      const char* name;
      const Bytes& source;
      Bytes target;
    } rows[] = {
        {"insert", base, delta_testing::Edited(base, edit::kInsert, 33)},
        {"move", base, delta_testing::Edited(base, edit::kMove, 34)},
        {"substitute", base, delta_testing::Edited(base, edit::kSubstitute, 35)},
        {"low entropy", low, delta_testing::Edited(low, edit::kDelete, 36)},
    };
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.name) + " " + std::to_string(size));
      const Bytes encoded = Encode(computor, r.source, r.target, 5);
      Bytes decoded;
      ASSERT_TRUE(Decode(encoded, r.source, r.target.size(), decoded));
      EXPECT_EQ(decoded, r.target);
      EXPECT_LT(encoded.size(), r.target.size() / 5);
    }
  }
}

TEST(DeltaCodecTest, AWindowEncodesTheSameAfterAnyHistory) {
  // Low-entropy data: many candidates per position, so the table's shape decides the matches.
  const Bytes base = delta_testing::LowEntropy(30000, 11, 16);
  const Bytes target = delta_testing::Edited(base, delta_testing::edit::kSubstitute, 12);
  DeltaComputor fresh;
  const Bytes expected = Encode(fresh, base, target, 5);
  // Larger and smaller windows before it, other minimum matches, low-entropy data.
  DeltaComputor reused;
  Encode(reused, RandomBytes(200000, 13), RandomBytes(150000, 14), 4);
  EXPECT_EQ(Encode(reused, base, target, 5), expected);
  Encode(reused, delta_testing::LowEntropy(5000, 15), delta_testing::LowEntropy(5000, 16), 8);
  EXPECT_EQ(Encode(reused, base, target, 5), expected);
}

TEST(DeltaCodecTest, MalformedWindowsFailWithTheirReason) {
  const Bytes source = RandomBytes(50, 21);
  // Target size 8 unless a row says otherwise; source size 50.
  struct row {
    const char* reason;
    Bytes window;
    uint64_t target_size = 8;
  };
  Bytes short_length = Window(50, 8, 4, Bytes(8, 1), {9}, {});
  short_length[0] = static_cast<uint8_t>(short_length[0] + 1);
  Bytes long_sections = Window(50, 8, 4, Bytes(8, 1), {9}, {});
  long_sections[9] = 9;  // the address section length, now past the window
  const row rows[] = {
      {"window length exceeds the bytes given", short_length},
      {"window header runs past the window", {2, 0, 0, 0, 50, 0x88}},
      {"sections run past the window", long_sections},
      {"source size does not match", Window(49, 8, 4, Bytes(8, 1), {9}, {})},
      {"target size does not match", Window(50, 7, 4, Bytes(8, 1), {9}, {})},
      {"minimum match below 4", Window(50, 8, 3, Bytes(8, 1), {9}, {})},
      {"instruction size runs past the instruction section",
       Window(50, 8, 4, Bytes(8, 1), {1}, {})},
      {"instruction writes past the target", Window(50, 8, 4, Bytes(9, 1), {10}, {})},
      {"run byte past the data section", Window(50, 8, 4, {}, {0, 8}, {})},
      {"add runs past the data section", Window(50, 8, 4, Bytes(7, 1), {9}, {})},
      {"address runs past the address section", Window(50, 8, 4, {}, {24}, {})},
      {"here address before the window", Window(50, 8, 4, {}, {24 + 16}, {51})},
      // COPY from 42 (near[0] := 42), then COPY in mode near 0 with the value 2^64 - 1.
      {"near address overflows",
       Window(50, 16, 4, {}, {24, 24 + 32},
              {42, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
       16},
      {"same cache index out of range", Window(50, 8, 4, {}, {24 + 16 * 8}, {251})},
      {"copy runs past the source", Window(50, 8, 4, {}, {24}, {45})},
      {"copy from target bytes not yet produced", Window(50, 8, 4, {}, {24}, {50})},
      {"address runs past the address section", Window(50, 8, 4, {}, {24 + 16 * 6}, {})},
      {"decoded length differs from the target size", Window(50, 8, 4, Bytes(7, 1), {8}, {})},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.reason);
    stream_testing::log_capture log;
    Bytes target;
    EXPECT_FALSE(Decode(r.window, source, r.target_size, target));
    EXPECT_TRUE(log.contains(std::string("DeltaReconstructor::ReconstructTarget: ") + r.reason))
        << log.all();
  }
}

TEST(DeltaCodecTest, HeaderInformationIsBounded) {
  const Bytes window = Window(300, 70000, 5, {}, {}, {});
  uint64_t s = 0;
  uint64_t t = 0;
  ASSERT_TRUE(DeltaReconstructor::GetReconstructionInfo(
      window.data(), static_cast<uint32_t>(window.size()), s, t));
  EXPECT_EQ(s, 300u);
  EXPECT_EQ(t, 70000u);
  EXPECT_EQ(
      DeltaReconstructor::GetDeltaWindowSize(static_cast<uint32_t>(window.size()), window.data()),
      window.size());
  stream_testing::log_capture log;
  EXPECT_FALSE(DeltaReconstructor::GetReconstructionInfo(window.data(), 6, s, t));
  EXPECT_TRUE(log.contains("DeltaReconstructor::GetReconstructionInfo: "));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
