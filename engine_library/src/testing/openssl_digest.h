// Forwarding header for the engine's tests, which include this path and name the helper by
// the library's former namespace. The helper lives in the shared test support
// (testing/support/openssl_oracle.h); remove this file once the engine's tests use that.
#ifndef QUILLON_TESTING_OPENSSL_DIGEST_H
#define QUILLON_TESTING_OPENSSL_DIGEST_H

#include "testing/support/openssl_oracle.h"

namespace qn::testing {
using vaulder::test_support::openssl_digest;
}  // namespace qn::testing

#endif  // QUILLON_TESTING_OPENSSL_DIGEST_H
