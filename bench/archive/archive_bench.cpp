// The archive writer and reader against the same work composed from zlib, OpenSSL's
// Blowfish-CBC (its low-level BF_ calls) and OpenSSL's HMAC-SHA1: 20 MB and 200 MB of
// incompressible and of text-like bytes, streamed in 4096-byte blocks from a file into a file
// and back, as the archive does. Counter vs_openssl = the composed peer's time / ours, both
// by thread CPU time (bench/compare_with_openssl.h); the files live in $VAULDER_BENCH_DIR,
// else $TMPDIR, else /tmp. The write uses the empty phrase, so the key derivation is left
// out; BM_Archive_KeyDerivation measures it alone (1,000,000 rounds, the most the reader
// accepts) and BM_Archive_Open the reader's open with both counts at 1,000,000.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive_format/file_archive.h"
#include "archive_format/testing/reference_archive.h"
#include "archive_format/testing/test_folder.h"
#include "compare_with_openssl.h"

namespace {

using vaulder::archive::archive_callbacks;
using vaulder::archive::file_archive;
using vaulder::archive::kArchiveBlockSize;
using vaulder::archive::plain_phrase;
using vaulder::archive::posix_file_system;

std::string bench_folder() {
  for (const char* name : {"VAULDER_BENCH_DIR", "TMPDIR"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != 0) return value;
  }
  return "/tmp";
}

// The source file of `megabytes` MB, text-like or incompressible, made once per run.
std::string source_file(int64_t megabytes, bool text) {
  const std::string path = bench_folder() + "/vaulder-archive-bench-" + std::to_string(megabytes) +
                           (text ? "-text" : "-random");
  if (vaulder::archive_testing::file_exists(path)) return path;
  const std::size_t size = static_cast<std::size_t>(megabytes) * 1000 * 1000;
  vaulder::archive_testing::write_file(path, text ? vaulder::archive_testing::text_bytes(size, 1)
                                                  : vaulder::archive_testing::noise_bytes(size, 1));
  return path;
}

archive_callbacks bench_callbacks() {
  archive_callbacks c;
  c.random = [](uint8_t* data, std::size_t size) {
    return RAND_bytes(data, static_cast<int>(size)) == 1;
  };
  c.error = [](int, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
  };
  return c;
}

bool write_with_library(const std::string& source, const std::string& out) {
  file_archive archive(posix_file_system(), bench_callbacks());
  archive.add_description("bench");
  archive.add_file(source, "");
  return archive.write_archive(out, nullptr, 0, nullptr, 0, false, true, plain_phrase(""), nullptr);
}

void write_all(int fd, const uint8_t* data, std::size_t size) {
  if (::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
}

void hmac_of(const uint8_t* key, const uint8_t* data, std::size_t size, uint8_t* mac) {
  unsigned int length = 0;
  HMAC(EVP_sha1(), key, 16, data, size, mac, &length);
}

// The peer's writing of one entry: the same stream, chunks, padding, MACs and encryption
// with zlib and OpenSSL, into a file synced at the end, as the archive is.
void write_with_openssl(const std::string& source, const std::string& out) {
  const int in = ::open(source.c_str(), O_RDONLY);
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  uint8_t entry_key[16], mac_key[16], vector[8], archive_key[16], archive_mac_key[16];
  RAND_bytes(entry_key, 16);
  RAND_bytes(mac_key, 16);
  RAND_bytes(vector, 8);
  RAND_bytes(archive_key, 16);
  RAND_bytes(archive_mac_key, 16);
  BF_KEY schedule;
  BF_set_key(&schedule, 16, entry_key);
  HMAC_CTX* mac = HMAC_CTX_new();
  HMAC_Init_ex(mac, mac_key, 16, EVP_sha1(), nullptr);
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  uint8_t header[104] = {};
  write_all(fd, header, sizeof header);
  uint8_t input[kArchiveBlockSize], output[kArchiveBlockSize];
  z.next_out = output;
  z.avail_out = sizeof output;
  ssize_t got = 0;
  int status = Z_OK;
  bool last = false;
  while (!last) {
    got = ::read(in, input, sizeof input);
    if (got < 0) std::abort();
    last = got < static_cast<ssize_t>(sizeof input);
    z.next_in = input;
    z.avail_in = static_cast<uInt>(got);
    do {
      status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (z.avail_out == 0 || last) {
        const std::size_t k = sizeof output - z.avail_out;
        const std::size_t padded = (k + 7) / 8 * 8;
        HMAC_Update(mac, output, k);
        if (padded > k) RAND_bytes(output + k, static_cast<int>(padded - k));
        BF_cbc_encrypt(output, output, static_cast<long>(padded), &schedule, vector, BF_ENCRYPT);
        write_all(fd, output, padded);
        z.next_out = output;
        z.avail_out = sizeof output;
      }
    } while (last ? status != Z_STREAM_END : z.avail_in > 0);
  }
  deflateEnd(&z);
  unsigned int length = 0;
  HMAC_Final(mac, header + 68, &length);
  HMAC_CTX_free(mac);
  hmac_of(archive_mac_key, header + 28, 76, header + 8);
  BF_set_key(&schedule, 16, archive_key);
  RAND_bytes(vector, 8);
  BF_cbc_encrypt(header + 8, header + 8, 96, &schedule, vector, BF_ENCRYPT);
  ::pwrite(fd, header, sizeof header, 0);
  ::fsync(fd);
  ::close(fd);
  ::close(in);
}

void BM_Archive_Write(benchmark::State& state) {
  const std::string source = source_file(state.range(0), state.range(1) != 0);
  const std::string ours = bench_folder() + "/vaulder-archive-bench-ours.archive";
  const std::string theirs = bench_folder() + "/vaulder-archive-bench-theirs.archive";
  vaulder_bench::compare_with_openssl(
      state, state.range(0) * 1000 * 1000,
      [&] {
        if (!write_with_library(source, ours)) std::abort();
      },
      [&] { write_with_openssl(source, theirs); });
  ::unlink(ours.c_str());
  ::unlink(theirs.c_str());
}

// The keys and place of the one entry of an archive without a phrase, found with OpenSSL.
struct entry_keys {
  uint64_t offset = 0;
  BF_KEY archive_schedule;
  uint8_t archive_mac_key[16];
};

entry_keys find_entry(const std::string& path) {
  const auto file = vaulder::archive_testing::read_file(path);
  vaulder::archive_testing::reference_archive a;
  if (!vaulder::archive_testing::reference_read(file, 0, "", &a).empty()) std::abort();
  entry_keys keys;
  keys.offset = a.entries.at(0).offset;
  BF_set_key(&keys.archive_schedule, 16, a.archive_key.data());
  std::memcpy(keys.archive_mac_key, a.archive_mac_key.data(), 16);
  return keys;
}

// The peer's extraction of that entry: header, MACs, decryption and inflation in the
// archive's 4096-byte chunks, into a file synced at the end.
void extract_with_openssl(const std::string& archive, const entry_keys& keys,
                          const std::string& out) {
  const int in = ::open(archive.c_str(), O_RDONLY);
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  uint8_t header[104];
  if (::pread(in, header, sizeof header, static_cast<off_t>(keys.offset)) != 104) std::abort();
  uint8_t vector[8];
  std::memcpy(vector, header, 8);
  BF_cbc_encrypt(header + 8, header + 8, 96, &keys.archive_schedule, vector, BF_DECRYPT);
  uint8_t check[20];
  hmac_of(keys.archive_mac_key, header + 28, 76, check);
  if (CRYPTO_memcmp(check, header + 8, 20) != 0) std::abort();
  BF_KEY schedule;
  BF_set_key(&schedule, 16, header + 28);
  std::memcpy(vector, header + 60, 8);
  uint64_t compressed = 0;
  for (int i = 7; i >= 0; --i) compressed = compressed << 8 | header[96 + i];
  HMAC_CTX* mac = HMAC_CTX_new();
  HMAC_Init_ex(mac, header + 44, 16, EVP_sha1(), nullptr);
  z_stream z{};
  inflateInit2(&z, 15);
  ::lseek(in, static_cast<off_t>(keys.offset + 104), SEEK_SET);
  uint8_t input[kArchiveBlockSize], output[kArchiveBlockSize];
  z.next_out = output;
  z.avail_out = sizeof output;
  int status = Z_OK;
  for (uint64_t done = 0; done < compressed;) {
    const std::size_t k = compressed - done < sizeof input
                              ? static_cast<std::size_t>(compressed - done)
                              : sizeof input;
    const std::size_t padded = (k + 7) / 8 * 8;
    if (::read(in, input, padded) != static_cast<ssize_t>(padded)) std::abort();
    BF_cbc_encrypt(input, input, static_cast<long>(padded), &schedule, vector, BF_DECRYPT);
    HMAC_Update(mac, input, k);
    done += k;
    const bool last = done == compressed;
    z.next_in = input;
    z.avail_in = static_cast<uInt>(k);
    do {
      status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && !(last && status == Z_STREAM_END)) std::abort();
      if (z.avail_out == 0 || last) {
        write_all(fd, output, sizeof output - z.avail_out);
        z.next_out = output;
        z.avail_out = sizeof output;
      }
    } while (last ? status != Z_STREAM_END : z.avail_in > 0);
  }
  inflateEnd(&z);
  unsigned int length = 0;
  HMAC_Final(mac, check, &length);
  HMAC_CTX_free(mac);
  if (CRYPTO_memcmp(check, header + 68, 20) != 0) std::abort();
  ::fsync(fd);
  ::close(fd);
  ::close(in);
}

void BM_Archive_Extract(benchmark::State& state) {
  const std::string source = source_file(state.range(0), state.range(1) != 0);
  const std::string archive = bench_folder() + "/vaulder-archive-bench-extract.archive";
  if (!write_with_library(source, archive)) std::abort();
  const entry_keys keys = find_entry(archive);
  file_archive reader(posix_file_system(), bench_callbacks());
  vaulder::archive::archive_header_info header;
  if (!reader.read_header(archive, 0, &header) || !reader.open(plain_phrase(""))) std::abort();
  const std::string ours = bench_folder() + "/vaulder-archive-bench-ours.out";
  const std::string theirs = bench_folder() + "/vaulder-archive-bench-theirs.out";
  vaulder_bench::compare_with_openssl(
      state, state.range(0) * 1000 * 1000,
      [&] {
        if (!reader.extract_entry(nullptr, 0, ours)) std::abort();
      },
      [&] { extract_with_openssl(archive, keys, theirs); });
  ::unlink(ours.c_str());
  ::unlink(theirs.c_str());
  ::unlink(archive.c_str());
}

void BM_Archive_KeyDerivation(benchmark::State& state) {
  uint8_t salt[20] = {1, 2, 3};
  uint8_t key[16];
  vaulder_bench::compare_with_openssl(
      state, 0,
      [&] {
        vaulder::archive::derive_passphrase_key_for_reading(plain_phrase("a phrase"), salt,
                                                            vaulder::archive::kMaximumRounds, key);
        benchmark::DoNotOptimize(key);
      },
      [&] {
        benchmark::DoNotOptimize(vaulder::archive_testing::openssl_passphrase_key(
            "a phrase", std::vector<uint8_t>(salt, salt + 20), vaulder::archive::kMaximumRounds));
      });
}

// Opening an archive whose two counts are 1,000,000: the wait a recipient sees after typing
// the phrase.
void BM_Archive_Open(benchmark::State& state) {
  vaulder::archive_testing::reference_options o;
  o.phrase = "a phrase";
  o.rounds1 = o.rounds2 = vaulder::archive::kMaximumRounds;
  o.extractor_size = 0;
  o.files.push_back(vaulder::archive_testing::file_entry("a", "", {1, 2, 3}));
  const std::string archive = bench_folder() + "/vaulder-archive-bench-open.archive";
  vaulder::archive_testing::write_file(archive, vaulder::archive_testing::reference_write(o));
  for (auto _ : state) {
    file_archive reader(posix_file_system(), bench_callbacks());
    vaulder::archive::archive_header_info header;
    if (!reader.read_header(archive, 0, &header) || !reader.open(plain_phrase("a phrase"))) {
      std::abort();
    }
  }
  ::unlink(archive.c_str());
}

// A sparse file just over 4 GiB (zeros, one byte of text at the end) written into an archive
// and extracted again: sizes and offsets beyond 32 bits, in constant memory. Counter
// max_rss_mb is the process's peak resident size afterwards; run this benchmark alone
// (--benchmark_filter=BM_Archive_LargeFile) for it to speak of this work only.
void BM_Archive_LargeFile(benchmark::State& state) {
  const uint64_t size = (uint64_t{4} << 30) + 4097;
  const std::string source = bench_folder() + "/vaulder-archive-bench-sparse";
  const std::string archive = bench_folder() + "/vaulder-archive-bench-sparse.archive";
  const std::string out = bench_folder() + "/vaulder-archive-bench-sparse.out";
  {
    const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size - 1)) != 0) std::abort();
    if (::pwrite(fd, "x", 1, static_cast<off_t>(size - 1)) != 1) std::abort();
    ::close(fd);
  }
  for (auto _ : state) {
    if (!write_with_library(source, archive)) std::abort();
    file_archive reader(posix_file_system(), bench_callbacks());
    vaulder::archive::archive_header_info header;
    if (!reader.read_header(archive, 0, &header) || !reader.open(plain_phrase("")) ||
        reader.get_entry(0).file_size != size || !reader.extract_entry(nullptr, 0, out)) {
      std::abort();
    }
    struct stat st {};
    if (::stat(out.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) != size) std::abort();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["max_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size * 2));
  ::unlink(source.c_str());
  ::unlink(archive.c_str());
  ::unlink(out.c_str());
}

}  // namespace

BENCHMARK(BM_Archive_LargeFile)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Archive_Write)
    ->ArgsProduct({{20, 200}, {0, 1}})
    ->ArgNames({"MB", "text"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Archive_Extract)
    ->ArgsProduct({{20, 200}, {0, 1}})
    ->ArgNames({"MB", "text"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Archive_KeyDerivation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Archive_Open)->Unit(benchmark::kMillisecond)->Iterations(3);
