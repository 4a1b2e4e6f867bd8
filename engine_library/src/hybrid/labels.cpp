/*
 * Maps each label to its fixed ASCII bytes, held in static arrays without a terminating zero, so
 * the returned spans stay valid for the whole run.
 */
#include "hybrid/labels.h"

namespace quillon::hybrid {
namespace {

constexpr std::uint8_t kEccStream[] = {'Q', 'N', '-', 'E', 'C', 'C', '-', 'S', 'T', 'M'};
constexpr std::uint8_t kRsaStream[] = {'Q', 'N', '-', 'R', 'S', 'A', '-', 'S', 'T', 'M'};
constexpr std::uint8_t kEccSecret[] = {'Q', 'N', '-', 'E', 'C', 'C', '-', 'K', 'Y'};
constexpr std::uint8_t kRsaSecret[] = {'Q', 'N', '-', 'R', 'S', 'A', '-', 'K', 'Y'};

}  // namespace

std::span<const std::uint8_t> label_text(Label label) {
  switch (label) {
    case Label::kEccStream:
      return kEccStream;
    case Label::kRsaStream:
      return kRsaStream;
    case Label::kEccSecret:
      return kEccSecret;
    case Label::kRsaSecret:
      return kRsaSecret;
  }
  // Reached only for a value outside the four enumerators.
  return {};
}

}  // namespace quillon::hybrid
