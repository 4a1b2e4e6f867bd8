// Differential tests against xdelta3, the RFC 3284 (VCDIFF) implementation our format
// follows. Neither reads the other's output, so a transcoder written here from the two
// formats' rules carries windows across: ours become VCDIFF windows with explicit sizes and
// absolute addresses that `xdelta3 -d` must decode to the target; xdelta3's become windows of
// ours (m = 4, explicit sizes, absolute addresses) that our decoder must decode to the
// target.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/streams/delta/delta_computor.h"
#include "engine/streams/delta/delta_reconstructor.h"
#include "engine/streams/delta/testing/delta_test_support.h"
#include "engine/streams/delta/testing/xdelta3_process.h"
#include "platform/testing/temp_dir.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using delta_testing::Bytes;
using delta_testing::PutVarint;
using stream_testing::RandomBytes;

struct op {
  enum kind { kRun, kAdd, kCopy } what;
  uint64_t size;
  Bytes bytes;       // RUN: its byte; ADD: its bytes
  uint64_t address;  // COPY: absolute, in the window's address space
};

// Reads bytes in order, failing the test on a read past the end.
struct reader {
  const Bytes& b;
  size_t at = 0;
  size_t end;
  reader(const Bytes& bytes, size_t from, size_t to) : b(bytes), at(from), end(to) {}
  uint8_t Byte() {
    EXPECT_LT(at, end);
    return at < end ? b[at++] : 0;
  }
  uint64_t Varint() {
    uint64_t v = 0;
    for (int i = 0; i < 10; ++i) {
      const uint8_t byte = Byte();
      v = (v << 7) | (byte & 0x7F);
      if ((byte & 0x80) == 0) return v;
    }
    ADD_FAILURE() << "varint too long";
    return v;
  }
  Bytes Take(uint64_t n) {
    EXPECT_LE(at + n, end);
    const size_t take = std::min<size_t>(n, end - at);
    Bytes out(b.begin() + static_cast<ptrdiff_t>(at),
              b.begin() + static_cast<ptrdiff_t>(at + take));
    at += take;
    return out;
  }
};

// The instructions of one window, decoded by the RFC 3284 section 5 rules: the default code
// table with copy sizes from `base` (4 in VCDIFF, m in ours) and a same cache of `same_size`
// entries (768 in VCDIFF, 763 in ours).
std::vector<op> Instructions(const Bytes& data, const Bytes& code, const Bytes& address,
                             uint64_t source_size, uint32_t base, uint32_t same_size) {
  reader d(data, 0, data.size());
  reader c(code, 0, code.size());
  reader a(address, 0, address.size());
  uint64_t near[4] = {};
  uint32_t next_near = 0;
  std::vector<uint64_t> same(same_size, 0);
  uint64_t produced = 0;
  std::vector<op> ops;
  auto copy = [&](uint64_t size, uint32_t mode) {
    uint64_t addr = 0;
    const uint64_t here = source_size + produced;
    if (mode == 0) addr = a.Varint();
    if (mode == 1) addr = here - a.Varint();
    if (mode >= 2 && mode <= 5) addr = near[mode - 2] + a.Varint();
    if (mode >= 6) addr = same[(mode - 6) * 256 + a.Byte()];
    near[next_near] = addr;
    next_near = (next_near + 1) % 4;
    same[addr % same_size] = addr;
    ops.push_back({op::kCopy, size, {}, addr});
    produced += size;
  };
  auto add = [&](uint64_t size) {
    ops.push_back({op::kAdd, size, d.Take(size), 0});
    produced += size;
  };
  while (c.at < c.end) {
    const uint32_t k = c.Byte();
    if (k == 0) {
      const uint64_t size = c.Varint();
      ops.push_back({op::kRun, size, d.Take(1), 0});
      produced += size;
    } else if (k <= 18) {
      add(k == 1 ? c.Varint() : k - 1);
    } else if (k <= 162) {
      const uint32_t mode = (k - 19) / 16;
      const uint32_t index = (k - 19) % 16;
      copy(index == 0 ? c.Varint() : base + index - 1, mode);
    } else if (k <= 234) {
      const uint32_t j = (k - 163) % 12;
      add(j / 3 + 1);
      copy(base + j % 3, (k - 163) / 12);
    } else if (k <= 246) {
      add((k - 235) % 4 + 1);
      copy(base, 6 + (k - 235) / 4);
    } else {
      copy(base, k - 247);
      add(1);
    }
  }
  return ops;
}

// The three sections with every size explicit and every address absolute (mode 0): the same
// bytes in VCDIFF and, with m = 4, in ours.
void ExplicitSections(const std::vector<op>& ops, Bytes& data, Bytes& code, Bytes& address) {
  for (const op& o : ops) {
    code.push_back(o.what == op::kRun ? 0 : o.what == op::kAdd ? 1 : 19);
    PutVarint(code, o.size);
    if (o.what == op::kCopy) PutVarint(address, o.address);
    data.insert(data.end(), o.bytes.begin(), o.bytes.end());
  }
}

// One VCDIFF file of one window over the whole source (RFC 3284 sections 4.1 to 4.3).
Bytes VcdiffOf(const std::vector<op>& ops, uint64_t source_size, uint64_t target_size) {
  Bytes data;
  Bytes code;
  Bytes address;
  ExplicitSections(ops, data, code, address);
  Bytes encoding;
  PutVarint(encoding, target_size);
  encoding.push_back(0);  // Delta_Indicator: no secondary compression
  PutVarint(encoding, data.size());
  PutVarint(encoding, code.size());
  PutVarint(encoding, address.size());
  encoding.insert(encoding.end(), data.begin(), data.end());
  encoding.insert(encoding.end(), code.begin(), code.end());
  encoding.insert(encoding.end(), address.begin(), address.end());
  Bytes file = {0xD6, 0xC3, 0xC4, 0x00, 0x00};
  file.push_back(source_size != 0 ? 0x01 : 0x00);  // VCD_SOURCE
  if (source_size != 0) {
    PutVarint(file, source_size);
    PutVarint(file, 0);
  }
  PutVarint(file, encoding.size());
  file.insert(file.end(), encoding.begin(), encoding.end());
  return file;
}

// The sections of one of our windows.
void OurSections(const Bytes& window, uint64_t& s, uint64_t& t, uint32_t& m, Bytes& data,
                 Bytes& code, Bytes& address) {
  reader r(window, 4, window.size());
  s = r.Varint();
  t = r.Varint();
  m = r.Byte();
  const uint64_t nd = r.Varint();
  const uint64_t nc = r.Varint();
  const uint64_t na = r.Varint();
  data = r.Take(nd);
  code = r.Take(nc);
  address = r.Take(na);
}

// An xdelta3 file rewritten as our windows, each decoded by our decoder; gives the target.
Bytes DecodeXdelta3WithOurs(const Bytes& file, const Bytes& source) {
  reader r(file, 0, file.size());
  EXPECT_EQ(r.Byte(), 0xD6);
  EXPECT_EQ(r.Byte(), 0xC3);
  EXPECT_EQ(r.Byte(), 0xC4);
  r.Byte();  // version
  const uint8_t header = r.Byte();
  EXPECT_EQ(header & 0x03, 0) << "secondary compressor or code table";
  if ((header & 0x04) != 0) r.Take(r.Varint());  // application header
  Bytes target;
  DeltaReconstructor decoder;
  while (r.at < r.end && !::testing::Test::HasFailure()) {
    const uint8_t indicator = r.Byte();
    Bytes segment;
    if ((indicator & 0x03) != 0) {
      const uint64_t length = r.Varint();
      const uint64_t position = r.Varint();
      const Bytes& from = (indicator & 0x01) != 0 ? source : target;
      EXPECT_LE(position + length, from.size());
      segment.assign(from.begin() + static_cast<ptrdiff_t>(position),
                     from.begin() + static_cast<ptrdiff_t>(position + length));
    }
    r.Varint();  // length of the delta encoding
    const uint64_t target_size = r.Varint();
    EXPECT_EQ(r.Byte(), 0) << "compressed sections";
    const uint64_t nd = r.Varint();
    const uint64_t nc = r.Varint();
    const uint64_t na = r.Varint();
    if ((indicator & 0x04) != 0) r.Take(4);  // xdelta3's adler32 of the window
    const Bytes data = r.Take(nd);
    const Bytes code = r.Take(nc);
    const Bytes address = r.Take(na);
    // A COPY that runs from the segment into the target becomes two.
    std::vector<op> ops;
    for (op& o : Instructions(data, code, address, segment.size(), 4, 768)) {
      const uint64_t s = segment.size();
      if (o.what == op::kCopy && o.address < s && o.address + o.size > s) {
        ops.push_back({op::kCopy, s - o.address, {}, o.address});
        ops.push_back({op::kCopy, o.size - (s - o.address), {}, s});
      } else {
        ops.push_back(o);
      }
    }
    Bytes our_data;
    Bytes our_code;
    Bytes our_address;
    ExplicitSections(ops, our_data, our_code, our_address);
    const Bytes window =
        delta_testing::Window(segment.size(), target_size, 4, our_data, our_code, our_address);
    Bytes out(target_size);
    EXPECT_TRUE(decoder.ReconstructTarget(window.data(), static_cast<uint32_t>(window.size()),
                                          segment.data(), static_cast<uint32_t>(segment.size()),
                                          out.data(), static_cast<uint32_t>(target_size)));
    target.insert(target.end(), out.begin(), out.end());
  }
  return target;
}

struct pair {
  const char* name;
  Bytes source;
  Bytes target;
};

std::vector<pair> Pairs() {
  using delta_testing::edit;
  const Bytes base = RandomBytes(300000, 41);
  const Bytes low = delta_testing::LowEntropy(200000, 42);
  Bytes runs(40000, 0);
  runs.insert(runs.end(), base.begin(), base.begin() + 5000);
  return {
      {"insert", base, delta_testing::Edited(base, edit::kInsert, 43)},
      {"delete", base, delta_testing::Edited(base, edit::kDelete, 44)},
      {"move", base, delta_testing::Edited(base, edit::kMove, 45)},
      {"substitute", base, delta_testing::Edited(base, edit::kSubstitute, 46)},
      {"low entropy", low, delta_testing::Edited(low, edit::kInsert, 47)},
      {"small", RandomBytes(3000, 48),
       delta_testing::Edited(RandomBytes(3000, 48), edit::kMove, 49)},
      {"runs without a source", {}, runs},
  };
}

TEST(DeltaXdelta3Test, OurWindowsAsVcdiffDecodeWithXdelta3) {
  platform::testing::TempDir dir;
  DeltaComputor computor;
  for (const pair& p : Pairs()) {
    for (const uint32_t m : {4u, 5u, 8u}) {
      SCOPED_TRACE(std::string(p.name) + " m=" + std::to_string(m));
      Bytes buffer = p.source;
      buffer.insert(buffer.end(), p.target.begin(), p.target.end());
      computor.CreateDelta(buffer.data(), static_cast<uint32_t>(p.source.size()), std::nullopt,
                           static_cast<uint32_t>(p.target.size()), m);
      Bytes window(computor.GetEncodedDeltaSize());
      computor.GetEncodedDelta(window.data());
      uint64_t s = 0;
      uint64_t t = 0;
      uint32_t window_m = 0;
      Bytes data;
      Bytes code;
      Bytes address;
      OurSections(window, s, t, window_m, data, code, address);
      ASSERT_EQ(window_m, m);
      const Bytes vcdiff = VcdiffOf(Instructions(data, code, address, s, m, 763), s, t);
      const std::string source_file = dir / "source";
      const std::string delta_file = dir / "delta";
      const std::string out_file = dir / "out";
      stream_testing::WriteFile(source_file, p.source);
      stream_testing::WriteFile(delta_file, vcdiff);
      std::vector<std::string> arguments = {"-d", "-f"};
      if (!p.source.empty()) arguments.insert(arguments.end(), {"-s", source_file});
      arguments.insert(arguments.end(), {delta_file, out_file});
      ASSERT_TRUE(delta_testing::RunXdelta3(arguments));
      EXPECT_EQ(stream_testing::ReadFile(out_file), p.target);
    }
  }
}

TEST(DeltaXdelta3Test, Xdelta3WindowsRewrittenAsOursDecodeWithOurDecoder) {
  platform::testing::TempDir dir;
  for (const pair& p : Pairs()) {
    SCOPED_TRACE(p.name);
    const std::string source_file = dir / "source";
    const std::string target_file = dir / "target";
    const std::string delta_file = dir / "delta";
    stream_testing::WriteFile(source_file, p.source);
    stream_testing::WriteFile(target_file, p.target);
    std::vector<std::string> arguments = {"-e", "-S", "none", "-A", "-n", "-f"};
    if (!p.source.empty()) arguments.insert(arguments.end(), {"-s", source_file});
    arguments.insert(arguments.end(), {target_file, delta_file});
    ASSERT_TRUE(delta_testing::RunXdelta3(arguments));
    EXPECT_EQ(DecodeXdelta3WithOurs(stream_testing::ReadFile(delta_file), p.source), p.target);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
