// The four fixed labels of hybrid encryption: authenticated after the chunks (ECC) or bound
// into OAEP (RSA), never transmitted. Every build must keep these texts, since data
// encrypted by one party is decrypted by another.
#ifndef QUILLON_HYBRID_LABELS_H
#define QUILLON_HYBRID_LABELS_H

#include <cstdint>
#include <span>

namespace quillon::hybrid {

enum class Label : std::uint8_t { kEccStream, kRsaStream, kEccSecret, kRsaSecret };

// The label's ASCII text: 10 bytes for the stream labels, 9 for the one-shot ones.
[[nodiscard]] std::span<const std::uint8_t> label_text(Label label);

[[nodiscard]] constexpr Label label_for(bool ecc, bool one_shot) {
  if (ecc) return one_shot ? Label::kEccSecret : Label::kEccStream;
  return one_shot ? Label::kRsaSecret : Label::kRsaStream;
}

}  // namespace quillon::hybrid

#endif  // QUILLON_HYBRID_LABELS_H
