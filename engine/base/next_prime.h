// The prime sizes of the hash tables.
#ifndef ENGINE_BASE_NEXT_PRIME_H
#define ENGINE_BASE_NEXT_PRIME_H

#include <cstdint>

namespace vaulder {

// The smallest number above n with no divisor between 2 and ceil(sqrt(n)). The bound is taken
// from n, not from the candidate; a composite could only pass if no prime lay within 2 sqrt(n)
// above n, which no table size comes near, so for n >= 2 this is the next prime.
// NextPrime(0) is 1 and NextPrime(1) is 2.
uint32_t NextPrime(uint32_t n);

}  // namespace vaulder

#endif  // ENGINE_BASE_NEXT_PRIME_H
