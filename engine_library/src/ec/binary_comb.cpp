/*
 * Precomputes sums of widely spaced doublings of one point, then multiplies by reading one bit
 * from each row of the scalar per column. build has to run before mul, with the same curve, since
 * mul relies on its table and column count.
 */
#include "ec/binary_comb.h"

namespace quillon::ec {

template <class F>
void BinaryComb<F>::build(const BinaryCurve<F>& curve, const Affine& p, size_t max_bits) noexcept {
  using Ld = BinaryLd<F>;
  base_ = p;
  // Rounds up: 163 bits give 28 columns, which cover 168 bits.
  columns_ = (max_bits + kTeeth - 1) / kTeeth;
  if (columns_ == 0) columns_ = 1;
  // rows[i] = 2^(i d) p.
  Ld rows_ld[kTeeth];
  rows_ld[0] = BinaryCurve<F>::to_ld(p);
  for (unsigned i = 1; i < kTeeth; ++i) {
    rows_ld[i] = rows_ld[i - 1];
    for (size_t c = 0; c < columns_; ++c) curve.dbl(rows_ld[i], rows_ld[i]);
  }
  Affine rows[kTeeth];
  BinaryCurve<F>::normalize_batch(rows_ld, rows);
  // Entry j = entry (j without its top bit) + rows[top bit of j].
  Ld entries[(1u << kTeeth) - 1];
  for (unsigned j = 1; j < (1u << kTeeth); ++j) {
    unsigned top = 0;
    while ((j >> (top + 1)) != 0) ++top;
    const unsigned rest = j & ~(1u << top);
    // A single-bit j is a row itself. Otherwise rest is smaller than j and already built: entry 5
    // is entry 1 plus rows[2].
    if (rest == 0) {
      entries[j - 1] = BinaryCurve<F>::to_ld(rows[top]);
    } else {
      curve.add_mixed(entries[j - 1], entries[rest - 1], rows[top]);
    }
  }
  BinaryCurve<F>::normalize_batch(entries, table_);
}

template <class F>
bool BinaryComb<F>::mul(const BinaryCurve<F>& curve, Affine& out,
                        std::span<const uint64_t> k) const noexcept {
  size_t n = k.size();
  while (n > 0 && k[n - 1] == 0) --n;
  const size_t capacity = columns_ * kTeeth;
  if (n * 64 > capacity) {
    // Longer than the table only when the top limb reaches past it.
    if (n > kMaxScalarLimbs) return false;
    const uint64_t top = k[n - 1];
    // The top limb is non-zero here, as __builtin_clzll requires. A 163-bit scalar fills 3 limbs,
    // 192 bits, but still fits 168.
    const size_t bits = 64 * (n - 1) + (64 - static_cast<size_t>(__builtin_clzll(top)));
    if (bits > capacity) return curve.mul(out, base_, k);
  }
  auto bit = [&](size_t i) -> unsigned {
    // Rows may reach past the scalar's last limb, where bits read as zero.
    return i < 64 * n ? static_cast<unsigned>((k[i / 64] >> (i % 64)) & 1) : 0;
  };
  BinaryLd<F> q;
  for (size_t c = columns_; c-- > 0;) {
    curve.dbl(q, q);
    unsigned j = 0;
    // With 28 columns, column 0 gathers bits 0, 28, 56, 84, 112 and 140 into j.
    for (unsigned i = 0; i < kTeeth; ++i) j |= bit(i * columns_ + c) << i;
    if (j != 0) curve.add_mixed(q, q, table_[j - 1]);
  }
  out = BinaryCurve<F>::normalize(q);
  return true;
}

template class BinaryComb<math::Gf2m163>;
template class BinaryComb<math::Gf2m233>;
template class BinaryComb<math::Gf2m283>;
template class BinaryComb<math::Gf2m409>;
template class BinaryComb<math::Gf2m571>;

}  // namespace quillon::ec
