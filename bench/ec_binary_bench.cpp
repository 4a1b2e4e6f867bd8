// Binary-field and binary-curve benchmarks against OpenSSL: GF(2^m) multiplication, squaring
// and inversion against BN_GF2m, k*P and k*G on the ten binary curves against EC_POINT_mul,
// and the time of a curve set-up (the fixed-base precomputation that every login pays).
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/objects.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compare_with_openssl.h"
#include "ec/binary_field_curve.h"
#include "ec/curve_params.h"
#include "math/bigint.h"
#include "math/gf2m.h"

namespace {

using quillon::ec::Curve;
using quillon::ec::CurveParams;
using quillon::ec::Point;
using quillon::math::BigInt;

// Times the same operation in both libraries through compare_with_openssl, with operands, where
// needed, drawn from generators with fixed seeds so that runs repeat. to_bn and from_bn carry
// values across; CurvePair and FieldPair hold the operands of one benchmark and free their OpenSSL
// objects on destruction, so they must outlive the lambdas that borrow them. Those lambdas leave
// the operands unchanged, which keeps the work equal on each call. Registration happens while
// statics are initialised, through kRegistered, because the names and parameters come from the
// curve table and the field types.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn to_bn(const BigInt& v) {
  // The extra byte keeps the buffer non-empty even when byte_length() is 0. Only the n bytes that
  // to_bytes reports are passed on, and BN_bin2bn reads them most significant first.
  std::vector<uint8_t> bytes(v.byte_length() + 1);
  const size_t n = v.to_bytes(bytes);
  return Bn(BN_bin2bn(bytes.data(), static_cast<int>(n), nullptr));
}

BigInt from_bn(const BIGNUM* b) {
  // A zero BIGNUM has no bytes, so the buffer is then empty. A value that set_bytes rejects comes
  // back as a default BigInt, not as an error.
  std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(b)));
  BN_bn2bin(b, bytes.data());
  BigInt r;
  if (!r.set_bytes(bytes)) r = BigInt();
  return r;
}

BigInt random_scalar(std::mt19937_64& rng, const BigInt& n) {
  // Fills as many 64-bit limbs as the order n has and reduces them, so the result lies in 0 to
  // n-1. The slight bias of the reduction does not matter for timing.
  std::vector<uint64_t> limbs(n.size());
  for (auto& l : limbs) l = rng();
  return BigInt::from_limbs(limbs).mod(n);
}

// Our curve and OpenSSL's group for one method, with a random point and scalar shared by both.
struct CurvePair {
  // This unique_ptr makes the struct non-copyable, so the raw OpenSSL pointers below have one
  // owner and are freed once.
  std::unique_ptr<Curve> ours;
  EC_GROUP* group = nullptr;
  EC_POINT* p = nullptr;
  EC_POINT* r = nullptr;
  BN_CTX* ctx = nullptr;
  Point our_p;
  BigInt k;
  Bn ssl_k;

  // The seed is the method id, so a curve gets the same point and scalar in every run. The order
  // of the draws matters: t comes first and fixes the point, then k is the scalar that gets timed.
  explicit CurvePair(uint32_t method_id) {
    const CurveParams* params = quillon::ec::find_curve_params(method_id);
    if (quillon::ec::create_binary_curve(*params, ours) != 0) std::abort();
    // sec_name has to be OpenSSL's short name for the same curve, or the two sides would work in
    // different groups.
    group = EC_GROUP_new_by_curve_name(OBJ_sn2nid(params->sec_name));
    ctx = BN_CTX_new();
    std::mt19937_64 rng(method_id);
    const BigInt t = random_scalar(rng, ours->order());
    k = random_scalar(rng, ours->order());
    ssl_k = to_bn(k);
    p = EC_POINT_new(group);
    r = EC_POINT_new(group);
    Bn bt = to_bn(t);
    // OpenSSL computes the point as t*G, which puts it in the generator's subgroup. Its affine
    // coordinates are then handed to our curve, which must accept them or the run aborts.
    EC_POINT_mul(group, p, bt.get(), nullptr, nullptr, ctx);
    Bn x(BN_new()), y(BN_new());
    EC_POINT_get_affine_coordinates(group, p, x.get(), y.get(), ctx);
    if (!ours->set_affine(our_p, from_bn(x.get()), from_bn(y.get()))) std::abort();
  }
  ~CurvePair() {
    EC_POINT_free(p);
    EC_POINT_free(r);
    EC_GROUP_free(group);
    BN_CTX_free(ctx);
  }
};

void BM_VariablePoint(benchmark::State& state, uint32_t method_id) {
  CurvePair c(method_id);
  Point out;
  // The zero is the byte count per call, as throughput has no meaning here. The null generator
  // scalar makes EC_POINT_mul compute k*P alone, and neither lambda asks for affine coordinates.
  vaulder_bench::compare_with_openssl(
      state, 0, [&] { c.ours->multiply(out, c.k, c.our_p); },
      [&] { EC_POINT_mul(c.group, c.r, nullptr, c.p, c.ssl_k.get(), c.ctx); });
}

void BM_FixedBase(benchmark::State& state, uint32_t method_id) {
  CurvePair c(method_id);
  Point out;
  // Here the scalar goes into EC_POINT_mul's generator position and the point is null, so it
  // computes k*G, matching multiply_base.
  vaulder_bench::compare_with_openssl(
      state, 0, [&] { c.ours->multiply_base(out, c.k); },
      [&] { EC_POINT_mul(c.group, c.r, c.ssl_k.get(), nullptr, nullptr, c.ctx); });
}

// Our set-up against OpenSSL's creation of the named group (which precomputes nothing).
void BM_CurveSetUp(benchmark::State& state, uint32_t method_id) {
  // The table and name lookups stay outside the lambdas, so they are not timed.
  const CurveParams* params = quillon::ec::find_curve_params(method_id);
  const int nid = OBJ_sn2nid(params->sec_name);
  vaulder_bench::compare_with_openssl(
      state, 0,
      [&] {
        // The curve is destroyed at the end of each call, so tear-down is timed, as EC_GROUP_free
        // is on the other side.
        std::unique_ptr<Curve> curve;
        if (quillon::ec::create_binary_curve(*params, curve) != 0) std::abort();
        benchmark::DoNotOptimize(curve.get());
      },
      [&] { EC_GROUP_free(EC_GROUP_new_by_curve_name(nid)); });
}

// Two random elements of F with the same values as BIGNUMs, a result slot for each library, and
// the reduction polynomial in OpenSSL's form.
template <class F>
struct FieldPair {
  typename F::Element a, b, r;
  Bn ba, bb, br;
  BN_CTX* ctx = BN_CTX_new();
  std::vector<int> poly;

  FieldPair() {
    std::mt19937_64 rng(F::kM);
    for (size_t i = 0; i < F::kLimbs; ++i) {
      a[i] = rng();
      b[i] = rng();
    }
    // Clears the bits above degree kM-1. With kM = 283, 283 % 64 = 27, so the top limb keeps 27
    // bits and 4 * 64 + 27 = 283. A kM divisible by 64 would give a mask of 0 and lose the whole
    // limb.
    a[F::kLimbs - 1] &= (uint64_t{1} << (F::kM % 64)) - 1;
    b[F::kLimbs - 1] &= (uint64_t{1} << (F::kM % 64)) - 1;
    // Reading the limbs as little-endian bytes gives the same number only on a little-endian
    // machine with the lowest limb first.
    ba.reset(BN_lebin2bn(reinterpret_cast<const uint8_t*>(a.data()), sizeof(a), nullptr));
    bb.reset(BN_lebin2bn(reinterpret_cast<const uint8_t*>(b.data()), sizeof(b), nullptr));
    br.reset(BN_new());
    using P = typename F::Poly;
    // OpenSSL's _arr functions take the exponents of the non-zero terms in falling order, ended by
    // -1. A trinomial becomes {m, k1, 0, -1} and a pentanomial {m, k1, k2, k3, 0, -1}.
    poly = {static_cast<int>(P::kM), static_cast<int>(P::kK1)};
    if (!P::kTrinomial) {
      poly.push_back(static_cast<int>(P::kK2));
      poly.push_back(static_cast<int>(P::kK3));
    }
    poly.push_back(0);
    poly.push_back(-1);
  }
  ~FieldPair() { BN_CTX_free(ctx); }
};

template <class F>
void BM_FieldMul(benchmark::State& state, bool clmul) {
  const bool initial = quillon::math::gf2m_clmul_enabled();
  // The setter's return value is compared with the request, so a machine without the instruction
  // skips this variant and does not time the portable code under the pclmul name.
  if (quillon::math::gf2m_set_clmul_enabled(clmul) != clmul) {
    state.SkipWithError("PCLMULQDQ not available");
    return;
  }
  FieldPair<F> f;
  vaulder_bench::compare_with_openssl(
      state, 0, [&] { F::mul(f.r, f.a, f.b); },
      [&] { BN_GF2m_mod_mul_arr(f.br.get(), f.ba.get(), f.bb.get(), f.poly.data(), f.ctx); });
  // The switch outlives this benchmark, and the squaring and inversion benchmarks do not set it
  // themselves, so the earlier setting is put back.
  quillon::math::gf2m_set_clmul_enabled(initial);
}

template <class F>
void BM_FieldSqr(benchmark::State& state) {
  FieldPair<F> f;
  vaulder_bench::compare_with_openssl(
      state, 0, [&] { F::sqr(f.r, f.a); },
      [&] { BN_GF2m_mod_sqr_arr(f.br.get(), f.ba.get(), f.poly.data(), f.ctx); });
}

template <class F>
void BM_FieldInv(benchmark::State& state) {
  FieldPair<F> f;
  vaulder_bench::compare_with_openssl(
      state, 0, [&] { F::inv(f.r, f.a); },
      [&] { BN_GF2m_mod_inv_arr(f.br.get(), f.ba.get(), f.poly.data(), f.ctx); });
}

template <class F>
void register_field(const std::string& m) {
  benchmark::RegisterBenchmark(("Gf2m/Mul/" + m + "/pclmul").c_str(), BM_FieldMul<F>, true);
  benchmark::RegisterBenchmark(("Gf2m/Mul/" + m + "/portable").c_str(), BM_FieldMul<F>, false);
  benchmark::RegisterBenchmark(("Gf2m/Sqr/" + m).c_str(), BM_FieldSqr<F>);
  benchmark::RegisterBenchmark(("Gf2m/Inv/" + m).c_str(), BM_FieldInv<F>);
}

// The initialiser exists for its side effect: it runs before main, so the benchmarks are
// registered by the time the library looks for them.
const bool kRegistered = [] {
  register_field<quillon::math::Gf2m283>("283");
  register_field<quillon::math::Gf2m571>("571");
  for (const CurveParams& p : quillon::ec::all_curve_params()) {
    if (p.kind != quillon::ec::FieldKind::kBinary) continue;
    const std::string name = p.name;
    benchmark::RegisterBenchmark(("EcBinary/VariablePoint/" + name).c_str(), BM_VariablePoint,
                                 p.method_id);
    benchmark::RegisterBenchmark(("EcBinary/FixedBase/" + name).c_str(), BM_FixedBase, p.method_id);
    // Set-up is timed for a subset only: a binary curve with a 233-bit field, or with an id ending
    // in 5, gets the two multiplication benchmarks above but not this one.
    if (p.method_id % 10 == 0 && p.field_bits >= 283) {
      benchmark::RegisterBenchmark(("EcBinary/SetUp/" + name).c_str(), BM_CurveSetUp, p.method_id)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
