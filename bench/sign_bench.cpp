// Signing and verification against OpenSSL in the same run: RSA-2048 PKCS#1 v1.5 with
// SHA-256 digests, and ECDSA on the Koblitz curves of the client's security levels (and P-256)
// with SHA-256 digests. The counter "vs_openssl" is OpenSSL's time divided by ours (above 1.0:
// faster than OpenSSL).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <vector>

#include "compare_with_openssl.h"
#include "math/amm52.h"
#include "random/seeded_draw_source.h"
#include "rsa/rsa_openssl_test_util.h"
#include "sig/ecdsa.h"
#include "sig/ecdsa_openssl_test_util.h"
#include "sig/rsa_pkcs1.h"
#include "sig/test_curves.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace rsa = quillon::rsa;

// Signs and verifies with one key on both sides. The RSA key is generated by OpenSSL and converted
// for us, while the EC key is drawn by our code and exported to OpenSSL. The verification
// benchmarks make one signature with our code before timing and let both sides check it. OpenSSL
// contexts are initialised once per run, outside the timed calls. The RSA fixture is shared by its
// benchmarks, and an EC fixture is built for each run because the curve is an argument.
struct RsaFixture {
  // Must stay above `key`: members are initialised in declaration order, and `key` is converted
  // from this one.
  rsa::testing::PkeyPtr pkey = rsa::testing::openssl_generate(2048, 65537);
  rsa::PrivateKey key = rsa::testing::from_openssl(pkey.get());
  // 32 bytes, the length of a SHA-256 digest. No message is hashed, so hashing is not part of the
  // times.
  Bytes digest = Bytes(32, 0xA5);
  quillon::random::SeededDrawSource rng{1};
};

// Generating an RSA key is slow and varies in time, so it is done on the first call and kept.
RsaFixture& rsa_fixture() {
  static RsaFixture f;
  return f;
}

// Argument 1: the two CRT exponentiations together on AVX-512 IFMA where the processor has
// it; 0: one after the other on the Montgomery kernel.
void BM_Rsa2048Sign(benchmark::State& state) {
  const bool ifma = state.range(0) != 0;
  // The setter returns what is now in force, so a mismatch means the processor can't run the
  // requested path.
  if (quillon::math::amm52::set_enabled(ifma) != ifma) {
    state.SkipWithError("AVX-512 IFMA not available");
    return;
  }
  RsaFixture& f = rsa_fixture();
  // A 2048-bit modulus gives signatures of 256 bytes.
  Bytes ours(256);
  Bytes theirs(256);
  rsa::testing::CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, f.pkey.get(), nullptr));
  EVP_PKEY_sign_init(ctx.get());
  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
  // Names the digest's algorithm, which PKCS#1 v1.5 encodes in front of the digest. EVP_PKEY_sign
  // takes the finished digest and doesn't hash it.
  EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256());
  vaulder_bench::compare_with_openssl(
      state, 0,
      [&] {
        size_t written = 0;
        benchmark::DoNotOptimize(quillon::sig::rsa_sign(f.key, f.rng, f.digest, ours, &written));
      },
      [&] {
        // Holds the buffer size on entry and the signature length on return, so it is set again
        // for each call.
        size_t len = theirs.size();
        benchmark::DoNotOptimize(
            EVP_PKEY_sign(ctx.get(), theirs.data(), &len, f.digest.data(), f.digest.size()));
      });
  // Later benchmarks in the process would otherwise keep the path chosen here.
  quillon::math::amm52::set_enabled(true);
}
BENCHMARK(BM_Rsa2048Sign)->Arg(1)->Arg(0);

void BM_Rsa2048Verify(benchmark::State& state) {
  RsaFixture& f = rsa_fixture();
  Bytes signature(256);
  size_t written = 0;
  (void)quillon::sig::rsa_sign(f.key, f.rng, f.digest, signature, &written);
  // Derived once, so the timed call does just the verification.
  const rsa::PublicKey pub = f.key.public_key();
  rsa::testing::CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, f.pkey.get(), nullptr));
  EVP_PKEY_verify_init(ctx.get());
  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
  EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256());
  vaulder_bench::compare_with_openssl(
      state, 0,
      [&] { benchmark::DoNotOptimize(quillon::sig::rsa_verify(pub, f.digest, signature)); },
      [&] {
        benchmark::DoNotOptimize(EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(),
                                                 f.digest.data(), f.digest.size()));
      });
}
BENCHMARK(BM_Rsa2048Verify);

struct EcFixture {
  // Draws the private scalar d below the curve order, computes the public point q = d * G and
  // hands both to OpenSSL. The order can't change, since the key needs the encoded point.
  explicit EcFixture(uint32_t method) : context(quillon::sig::make_test_method(method)) {
    // Leaves pkey empty when the method can't be made; the benchmarks test both members before
    // using the curve.
    if (!context) return;
    const quillon::ec::Curve& curve = *context->curve;
    (void)rng.draw(curve.order(), d);
    curve.multiply_base(q, d);
    // Room for the two coordinates of the point, each at full length.
    Bytes part(2 * curve.coordinate_length());
    (void)quillon::sig::write_public_point(curve, q, part);
    pkey = quillon::sig::testing::openssl_ec_key(curve, d, part);
  }
  quillon::sig::TestMethod context;
  // The fixed seed gives the same private key in each run.
  quillon::random::SeededDrawSource rng{2};
  quillon::math::BigInt d;
  quillon::ec::Point q;
  rsa::testing::PkeyPtr pkey;
  Bytes digest = Bytes(32, 0x5C);
};

void BM_EcdsaSign(benchmark::State& state) {
  EcFixture f(static_cast<uint32_t>(state.range(0)));
  if (!f.context || !f.pkey) {
    state.SkipWithError("curve not available");
    return;
  }
  const quillon::ec::Curve& curve = *f.context->curve;
  Bytes ours(2 * curve.coordinate_length());
  // OpenSSL writes DER, whose length varies. On the 571-bit curve two integers of up to 72 bytes
  // take about 151 bytes with their headers, so 256 is enough.
  Bytes theirs(256);
  rsa::testing::CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, f.pkey.get(), nullptr));
  // No digest algorithm is set, because ECDSA signs the digest bytes as they are given.
  EVP_PKEY_sign_init(ctx.get());
  vaulder_bench::compare_with_openssl(
      state, 0,
      [&] {
        size_t written = 0;
        benchmark::DoNotOptimize(
            quillon::sig::ecdsa_sign(curve, f.d, f.digest, f.rng, ours, &written));
      },
      [&] {
        size_t len = theirs.size();
        benchmark::DoNotOptimize(
            EVP_PKEY_sign(ctx.get(), theirs.data(), &len, f.digest.data(), f.digest.size()));
      });
}
// The ids stand for K-283, K-409, K-571 and P-256, as in the method set-up benchmark.
BENCHMARK(BM_EcdsaSign)->Arg(120)->Arg(130)->Arg(140)->Arg(125);

void BM_EcdsaVerify(benchmark::State& state) {
  EcFixture f(static_cast<uint32_t>(state.range(0)));
  if (!f.context || !f.pkey) {
    state.SkipWithError("curve not available");
    return;
  }
  const quillon::ec::Curve& curve = *f.context->curve;
  // Our format is two numbers of fixed length, one after the other.
  Bytes signature(2 * curve.coordinate_length());
  size_t written = 0;
  (void)quillon::sig::ecdsa_sign(curve, f.d, f.digest, f.rng, signature, &written);
  // OpenSSL expects DER, so the same signature is re-encoded here, outside the timed calls.
  const Bytes der = quillon::sig::testing::to_der(signature);
  rsa::testing::CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, f.pkey.get(), nullptr));
  EVP_PKEY_verify_init(ctx.get());
  vaulder_bench::compare_with_openssl(
      state, 0,
      [&] {
        benchmark::DoNotOptimize(quillon::sig::ecdsa_verify(curve, f.q, f.digest, signature));
      },
      [&] {
        benchmark::DoNotOptimize(
            EVP_PKEY_verify(ctx.get(), der.data(), der.size(), f.digest.data(), f.digest.size()));
      });
}
BENCHMARK(BM_EcdsaVerify)->Arg(120)->Arg(130)->Arg(140)->Arg(125);

}  // namespace
