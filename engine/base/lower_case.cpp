/*
 * Lowers UTF-8 text by decoding each sequence, adding a delta looked up by code point, and
 * encoding the result again. The lookup table is unfolded from compact runs on first use and only
 * read afterwards. ASCII bytes and bytes that do not decode bypass the table, and a sequence whose
 * code point maps to itself is copied from the input.
 */
#include "engine/base/lower_case.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vaulder {
namespace {

// Covers `count` code points, `stride` apart from `first` on, each lowered by adding `delta`. A
// run {0x41, 26, 1, 32} would cover A to Z. `count` must be at least 1, because the constructor
// computes count - 1 unsigned.
struct lower_case_run {
  uint32_t first;
  uint32_t count;
  uint32_t stride;
  int32_t delta;
};

constexpr lower_case_run kRuns[] = {
#include "engine/base/lower_case_table.inc"
};

// The runs unfolded into a two-stage table of deltas: blocks of 256 code points, identical
// blocks shared (most are all zero), so a lookup is two loads.
class lower_case_table {
 public:
  static constexpr uint32_t kBlockBits = 8;
  static constexpr uint32_t kBlockSize = 1u << kBlockBits;

  lower_case_table() {
    uint32_t end = 0;
    for (const lower_case_run& run : kRuns) {
      end = std::max(end, run.first + (run.count - 1) * run.stride + 1);
    }
    limit_ = end;
    // Rounds up so that a partly used last block still exists: an end of 0x105 needs two blocks.
    std::vector<std::array<int32_t, kBlockSize>> unfolded((end + kBlockSize - 1) / kBlockSize);
    for (auto& block : unfolded) block.fill(0);
    for (const lower_case_run& run : kRuns) {
      for (uint32_t i = 0; i < run.count; ++i) {
        const uint32_t code_point = run.first + i * run.stride;
        unfolded[code_point >> kBlockBits][code_point & (kBlockSize - 1)] = run.delta;
      }
    }
    for (const auto& block : unfolded) {
      size_t index = 0;
      while (index < blocks_.size() && blocks_[index] != block) ++index;
      if (index == blocks_.size()) blocks_.push_back(block);
      // Code points end at 0x10FFFF, which makes at most 4352 blocks, so an index fits in 16 bits.
      stage_.push_back(static_cast<uint16_t>(index));
    }
  }

  uint32_t map(uint32_t code_point) const {
    // `stage_` has no entry for blocks past the last run, so this check must come before the
    // lookup.
    if (code_point >= limit_) return code_point;
    // U+0130, for example, is entry 0x30 of block 1.
    const int32_t delta = blocks_[stage_[code_point >> kBlockBits]][code_point & (kBlockSize - 1)];
    return static_cast<uint32_t>(static_cast<int32_t>(code_point) + delta);
  }

 private:
  uint32_t limit_ = 0;
  std::vector<uint16_t> stage_;
  std::vector<std::array<int32_t, kBlockSize>> blocks_;
};

const lower_case_table& table() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const lower_case_table instance;
  return instance;
}

// The code point of the well-formed sequence at `p` (at most `n` bytes), and its length in
// `length`; 0 in `length` when the bytes there are not well-formed UTF-8.
uint32_t decode(const unsigned char* p, size_t n, size_t& length) {
  length = 0;
  const unsigned char lead = p[0];
  uint32_t code_point = 0;
  size_t need = 0;
  uint32_t minimum = 0;
  // C0 and C1 could only begin overlong forms and F5 upwards only values above U+10FFFF; these and
  // stray continuation bytes end in the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    code_point = lead & 0x1Fu;
    need = 1;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    code_point = lead & 0x0Fu;
    need = 2;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    code_point = lead & 0x07u;
    need = 3;
    minimum = 0x10000;
  } else {
    return 0;
  }
  // Must precede the loop, which reads `need` bytes after the lead.
  if (n < need + 1) return 0;
  for (size_t i = 1; i <= need; ++i) {
    if ((p[i] & 0xC0u) != 0x80u) return 0;
    code_point = (code_point << 6) | (p[i] & 0x3Fu);
  }
  // The minimum catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800.
  if (code_point < minimum || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return 0;
  }
  length = need + 1;
  return code_point;
}

// Appends the shortest form: 0x3C3 becomes CF 83.
void encode(uint32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace

uint32_t lower_case_code_point(uint32_t code_point) { return table().map(code_point); }

std::string lower_case(std::string_view text) {
  const lower_case_table& map = table();
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char byte = p[i];
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
      ++i;
      continue;
    }
    size_t length = 0;
    const uint32_t code_point = decode(p + i, n - i, length);
    if (length == 0) {
      // Skips one byte only, so that the next is tried as a lead of its own.
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const uint32_t lower = map.map(code_point);
    if (lower == code_point) {
      out.append(text.data() + i, length);
    } else {
      encode(lower, out);
    }
    i += length;
  }
  return out;
}

}  // namespace vaulder
