// The reference implementation of the archive format (see reference_archive.h); it shares
// no code with the library beyond the format's definition.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "archive_format/testing/reference_archive.h"

#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vaulder::archive_testing {
namespace {

uint32_t get32(const uint8_t* p) {
  uint32_t v = 0;
  // Little-endian: starts at the highest byte and shifts down to p[0], so 01 02 00 00 gives 0x0201
  // = 513. The caller must have checked that four bytes are there.
  for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint64_t get64(const uint8_t* p) { return uint64_t{get32(p)} | uint64_t{get32(p + 4)} << 32; }
void put32(bytes* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(bytes* out, uint64_t v) {
  // Low word first, the order get64 reads back.
  put32(out, static_cast<uint32_t>(v));
  put32(out, static_cast<uint32_t>(v >> 32));
}
// Grown and copied rather than vector::insert, which g++ 12 at -O3 takes for a read out of bounds.
void append(bytes* out, const bytes& more) {
  // The old size is kept because resize moves the end. `more` must be a different vector from
  // *out, or it would grow along with it and the copy would run past the end.
  const std::size_t at = out->size();
  out->resize(at + more.size());
  std::copy(more.begin(), more.end(), out->begin() + static_cast<std::ptrdiff_t>(at));
}
bytes slice(const bytes& data, uint64_t at, uint64_t size) {
  // Does no bounds check; the caller has to establish that at + size lies within data.
  return bytes(data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + size));
}
// Rounds up to the 8-byte cipher block: 0 stays 0, 1 becomes 8 and 28 becomes 32.
uint64_t round8(uint64_t n) { return (n + 7) / 8 * 8; }

}  // namespace

bytes from_hex(const std::string& text) {
  bytes out;
  // Takes digits in pairs and in either case; an odd last digit is dropped, and a pair that does
  // not begin with a hex number makes std::stoul throw.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return out;
}

bytes openssl_sha1(const bytes& data) {
  bytes digest(SHA_DIGEST_LENGTH);
  SHA1(data.data(), data.size(), digest.data());
  return digest;
}

bytes openssl_hmac_sha1(const bytes& key, const bytes& data) {
  bytes mac(20);
  unsigned int size = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), mac.data(),
       &size);
  return mac;
}

bytes openssl_blowfish_cbc(const bytes& key, const bytes& vector, const bytes& data, bool encrypt) {
  // CBC here adds no padding, so callers must bring whole 8-byte blocks. The output has the length
  // of the input.
  if (data.size() % 8 != 0) throw std::invalid_argument("blowfish: not whole blocks");
  BF_KEY schedule;
  BF_set_key(&schedule, static_cast<int>(key.size()), key.data());
  // BF_cbc_encrypt advances the vector it is given, so it works on a copy and the caller's stays
  // as stored in the file.
  bytes iv = vector;
  bytes out(data.size());
  if (!data.empty()) {
    BF_cbc_encrypt(data.data(), out.data(), static_cast<long>(data.size()), &schedule, iv.data(),
                   encrypt ? BF_ENCRYPT : BF_DECRYPT);
  }
  return out;
}

bytes openssl_passphrase_key(const std::string& phrase, const bytes& salt, uint32_t rounds) {
  bytes input(phrase.begin(), phrase.end());
  append(&input, salt);
  bytes digest = openssl_sha1(input);
  // The phrase and salt have already been hashed once, so `rounds` counts the extra hashes of the
  // digest alone: 0 rounds is one SHA-1 in all, 1000 rounds is 1001. The key is then the first 16
  // of the 20 digest bytes.
  for (uint32_t i = 0; i < rounds; ++i) SHA1(digest.data(), digest.size(), digest.data());
  digest.resize(16);
  return digest;
}

bytes random_bytes(std::size_t size) {
  bytes out(size);
  if (size > 0) RAND_bytes(out.data(), static_cast<int>(size));
  return out;
}

bool fill_random(uint8_t* data, std::size_t size) {
  return RAND_bytes(data, static_cast<int>(size)) == 1;
}

bytes zlib_compress(const bytes& data) {
  // compressBound gives the worst-case length; compress2 replaces it with the real one, to which
  // the buffer is then cut.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib_compress failed");
  }
  out.resize(size);
  return out;
}

bool zlib_inflate(const bytes& stream, bytes* data) {
  data->clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  uint8_t buffer[65536];
  int status = Z_OK;
  // Runs until the stream ends or inflate reports an error. A truncated stream stops with
  // Z_BUF_ERROR once neither input nor progress is left, so the loop cannot hang on it.
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    data->insert(data->end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  // True only for exactly one complete stream: leftover input fails just as a truncated stream
  // does. On failure *data may already hold part of the output.
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

std::string reference_read(const bytes& file, uint64_t offset, const std::string& phrase,
                           reference_archive* out) {
  reference_archive& a = *out;
  // Parses strictly and returns at the first departure from the format with a short reason, or an
  // empty string when all checks pass. After a failure *out keeps the fields read up to that
  // point. The directory is read before the entries, because it lists where they are.
  a = reference_archive{};
  uint64_t at = offset;
  // Compares by subtraction instead of adding size to at: at can be any 64-bit value from the
  // file, and the first test keeps the subtraction from wrapping.
  auto have = [&](uint64_t size) { return at <= file.size() && file.size() - at >= size; };
  if (!have(12)) return "no header";
  a.flags = get32(&file[at]);
  a.ui_compressed_size = get32(&file[at + 4]);
  a.ui_size = get32(&file[at + 8]);
  at += 12;
  // Bits 1 and 2 are the ones defined. Bit 2 announces the block that follows; without it both
  // sizes must be zero.
  if ((a.flags & ~3u) != 0) return "unknown flag bits";
  if ((a.flags & 2) != 0) {
    if (!have(a.ui_compressed_size)) return "block beyond the file";
    if (!zlib_inflate(slice(file, at, a.ui_compressed_size), &a.ui)) return "block not zlib";
    if (a.ui.size() != a.ui_size) return "block size differs";
    at += a.ui_compressed_size;
  } else if (a.ui_compressed_size != 0 || a.ui_size != 0) {
    return "block sizes without a block";
  }
  // Bit 1 marks an archive made with an empty phrase, so a non-empty one is refused before any key
  // is derived.
  if ((a.flags & 1) != 0 && !phrase.empty()) return "flag 1 with a phrase";

  a.key_header_offset = at;
  // The 120 bytes are the directory offset (8), a salt (20) and rounds (4) for the cipher key, the
  // same again for the MAC key, a vector (8) and the encrypted key block (56).
  if (!have(120)) return "no key header";
  const uint8_t* k = &file[at];
  a.directory_offset = get64(k);
  a.salt1 = bytes(k + 8, k + 28);
  a.rounds1 = get32(k + 28);
  a.salt2 = bytes(k + 32, k + 52);
  a.rounds2 = get32(k + 52);
  a.key_vector = bytes(k + 56, k + 64);
  // One phrase gives two independent keys because each has its own salt and round count.
  const bytes cipher_key = openssl_passphrase_key(phrase, a.salt1, a.rounds1);
  const bytes mac_key = openssl_passphrase_key(phrase, a.salt2, a.rounds2);
  a.key_block = openssl_blowfish_cbc(cipher_key, a.key_vector, bytes(k + 64, k + 120), false);
  // The decrypted block is 4 filler bytes, a 20-byte MAC, then the two 16-byte archive keys at 24
  // and 40. The MAC covers those 32 key bytes, so a wrong phrase shows up here as a differing
  // check.
  a.archive_key = slice(a.key_block, 24, 16);
  a.archive_mac_key = slice(a.key_block, 40, 16);
  if (openssl_hmac_sha1(mac_key, slice(a.key_block, 24, 32)) != slice(a.key_block, 4, 20)) {
    return "key check differs";
  }
  at += 120;

  at = a.directory_offset;
  if (!have(12)) return "no directory block";
  a.directory_block_size = get32(&file[at]);
  a.directory_vector = slice(file, at + 4, 8);
  // 40 is the 12 clear bytes plus a 20-byte MAC and two 4-byte sizes. Testing it first keeps the
  // subtraction of 12 from wrapping. With whole blocks required the smallest size that passes is
  // 44, which makes the fixed reads from the decrypted block below valid.
  if (a.directory_block_size < 40 || (a.directory_block_size - 12) % 8 != 0 ||
      !have(a.directory_block_size)) {
    return "directory block size";
  }
  const bytes block = openssl_blowfish_cbc(
      a.archive_key, a.directory_vector, slice(file, at + 12, a.directory_block_size - 12), false);
  a.directory_size = get32(&block[20]);
  a.directory_compressed_size = get32(&block[24]);
  // Widened to 64 bits so that 28 + c cannot wrap.
  const uint64_t c = a.directory_compressed_size;
  // Must come before the slices below, which rely on c fitting the block. For c = 101, 28 + 101 =
  // 129 rounds to 136, so the block size has to be 148.
  if (a.directory_block_size != 12 + round8(28 + c))
    return "directory block size is not 12 + (28 + C) rounded up";
  // The MAC covers both size fields and the compressed bytes but not the padding, and is checked
  // before anything is inflated.
  if (openssl_hmac_sha1(a.archive_mac_key, slice(block, 20, 8 + c)) != slice(block, 0, 20)) {
    return "directory MAC differs";
  }
  a.directory_padding = slice(block, 28 + c, block.size() - 28 - c);
  if (!zlib_inflate(slice(block, 28, c), &a.directory)) return "directory not zlib";
  if (a.directory.size() != a.directory_size) return "directory size differs";
  const uint64_t directory_end = at + a.directory_block_size;

  std::size_t d = 0;
  const bytes& dir = a.directory;
  auto u32 = [&](uint32_t* v) {
    // d stays at or below dir.size(), so the difference is the number of bytes left and cannot
    // wrap.
    if (dir.size() - d < 4) return false;
    *v = get32(&dir[d]);
    d += 4;
    return true;
  };
  auto text = [&](std::string* s) {
    uint32_t n = 0;
    // The length is compared with the bytes left before use, so a huge n ends the parse instead of
    // reading past the directory.
    if (!u32(&n) || dir.size() - d < n) return false;
    s->assign(dir.begin() + static_cast<std::ptrdiff_t>(d),
              dir.begin() + static_cast<std::ptrdiff_t>(d + n));
    d += n;
    return true;
  };
  uint32_t count = 0;
  if (!u32(&count)) return "directory: description count";
  for (uint32_t i = 0; i < count; ++i) {
    std::string s;
    if (!text(&s)) return "directory: description";
    a.descriptions.push_back(s);
  }
  if (!u32(&count)) return "directory: file count";
  // No memory is reserved from count; an inflated count simply runs out of directory bytes and
  // returns an error. Each record ends in 16 bytes, the file size and the entry offset.
  for (uint32_t i = 0; i < count; ++i) {
    reference_file_record r;
    if (!text(&r.name) || !text(&r.text) || dir.size() - d < 16) return "directory: file";
    r.file_size = get64(&dir[d]);
    r.offset = get64(&dir[d + 8]);
    d += 16;
    a.files.push_back(r);
  }
  if (d != dir.size()) return "directory: bytes after the last file";

  // Entries must follow the key header without gaps, in directory order, and the directory must
  // follow the last one. The layout reference_write makes with directory_first therefore does not
  // pass once it holds an entry.
  uint64_t expected_offset = a.key_header_offset + 120;
  for (const reference_file_record& r : a.files) {
    reference_entry e;
    e.offset = r.offset;
    if (r.offset != expected_offset) return "entry not where the previous one ends";
    at = r.offset;
    // An 8-byte clear vector and 96 encrypted bytes: entry MAC (20), entry key (16), entry MAC key
    // (16), data vector (8), data MAC (20) and two 8-byte sizes.
    if (!have(104)) return "entry header beyond the file";
    e.header_vector = slice(file, at, 8);
    const bytes plain =
        openssl_blowfish_cbc(a.archive_key, e.header_vector, slice(file, at + 8, 96), false);
    e.entry_mac = slice(plain, 0, 20);
    e.entry_key = slice(plain, 20, 16);
    e.entry_mac_key = slice(plain, 36, 16);
    e.entry_vector = slice(plain, 52, 8);
    e.data_mac = slice(plain, 60, 20);
    e.file_size = get64(&plain[80]);
    e.compressed_size = get64(&plain[88]);
    // Covers the 76 bytes after the MAC itself, and so the keys and sizes, before any of them is
    // used on the data.
    if (openssl_hmac_sha1(a.archive_mac_key, slice(plain, 20, 76)) != e.entry_mac) {
      return "entry MAC differs";
    }
    at += 104;
    const uint64_t padded = round8(e.compressed_size);
    if (!have(padded)) return "entry data beyond the file";
    const bytes data =
        openssl_blowfish_cbc(e.entry_key, e.entry_vector, slice(file, at, padded), false);
    e.zlib = slice(data, 0, e.compressed_size);
    e.padding = slice(data, e.compressed_size, padded - e.compressed_size);
    // Computed over the compressed bytes without the padding, so the padding is only recorded.
    if (openssl_hmac_sha1(e.entry_mac_key, e.zlib) != e.data_mac) return "data MAC differs";
    // An empty file is stored as no bytes at all, not as a compressed empty stream; zlib_inflate
    // would reject zero bytes as an incomplete stream.
    if (e.compressed_size == 0) {
      e.data.clear();
    } else if (!zlib_inflate(e.zlib, &e.data)) {
      return "entry data not one zlib stream";
    }
    // The size is held in the entry header and in the directory, and both must equal what was
    // actually inflated.
    if (e.data.size() != e.file_size || e.file_size != r.file_size) return "file size differs";
    e.end = at + padded;
    expected_offset = e.end;
    a.entries.push_back(e);
  }
  if (a.directory_offset != expected_offset) return "directory not after the last entry";
  if (directory_end != file.size()) return "bytes after the directory";
  return "";
}

namespace {

// One entry: header and encrypted data, given the archive's keys.
bytes write_entry(const reference_file& f, const bytes& archive_key, const bytes& archive_mac_key) {
  // The trailer and edit_zlib change the stream before the data MAC and the sizes are computed, so
  // an altered stream still authenticates and the reader gets as far as inflating it.
  bytes zlib = f.data.empty() ? bytes() : zlib_compress(f.data);
  append(&zlib, f.zlib_trailer);
  if (f.edit_zlib) f.edit_zlib(zlib);
  const bytes entry_key = random_bytes(16);
  const bytes entry_mac_key = random_bytes(16);
  const bytes entry_vector = random_bytes(8);
  // The first 20 bytes hold the place of the entry MAC, which can be filled in only once the 76
  // bytes it covers are complete.
  bytes plain(20);
  append(&plain, entry_key);
  append(&plain, entry_mac_key);
  append(&plain, entry_vector);
  append(&plain, openssl_hmac_sha1(entry_mac_key, zlib));
  put64(&plain, f.header_file_size.value_or(f.data.size()));
  // Unsigned addition wraps, so a negative change subtracts: 50 with -1 gives 49. The entry MAC is
  // taken afterwards and so matches the false size.
  put64(&plain, zlib.size() + static_cast<uint64_t>(f.header_compressed_size_change));
  const bytes mac = openssl_hmac_sha1(archive_mac_key, slice(plain, 20, 76));
  std::copy(mac.begin(), mac.end(), plain.begin());
  const bytes header_vector = random_bytes(8);
  bytes out = header_vector;
  append(&out, openssl_blowfish_cbc(archive_key, header_vector, plain, true));
  bytes data = zlib;
  // Random filler up to a whole block: 13 bytes get 3 more, and 16 get none. Neither the MAC nor
  // the size field includes it.
  append(&data, random_bytes(round8(zlib.size()) - zlib.size()));
  append(&out, openssl_blowfish_cbc(entry_key, entry_vector, data, true));
  return out;
}

bytes write_directory(const reference_options& o, const std::vector<uint64_t>& offsets,
                      const bytes& archive_key, const bytes& archive_mac_key) {
  bytes dir;
  put32(&dir, static_cast<uint32_t>(o.descriptions.size()));
  for (const std::string& s : o.descriptions) {
    put32(&dir, static_cast<uint32_t>(s.size()));
    dir.insert(dir.end(), s.begin(), s.end());
  }
  put32(&dir, static_cast<uint32_t>(o.files.size()));
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    const reference_file& f = o.files[i];
    put32(&dir, static_cast<uint32_t>(f.name.size()));
    dir.insert(dir.end(), f.name.begin(), f.name.end());
    put32(&dir, static_cast<uint32_t>(f.text.size()));
    dir.insert(dir.end(), f.text.begin(), f.text.end());
    // Overrides replace one directory field at a time, which lets a test make the directory
    // disagree with the entry it points to while its MAC stays valid.
    put64(&dir, f.directory_file_size.value_or(f.data.size()));
    put64(&dir, f.directory_offset.value_or(offsets[i]));
  }
  // Edits happen before compression, so the size field, the compressed stream and the MAC all
  // describe the edited bytes.
  if (o.edit_directory) o.edit_directory(dir);
  bytes zlib = zlib_compress(dir);
  append(&zlib, o.directory_zlib_trailer);
  // Puts zero bytes inside the counted and authenticated part, so that no padding is left to add.
  // For 50 bytes, 28 + 50 = 78 and two zeros make 80; the outer % 8 keeps an already whole block
  // unchanged. zlib_inflate then sees input after the stream's end and refuses it.
  if (o.directory_unpadded) zlib.resize(zlib.size() + (8 - (28 + zlib.size()) % 8) % 8, 0);
  bytes inner;
  put32(&inner, o.directory_size_field.value_or(static_cast<uint32_t>(dir.size())));
  put32(&inner, static_cast<uint32_t>(zlib.size() + o.directory_compressed_size_change));
  append(&inner, zlib);
  // The MAC covers the sizes and the stream and is placed in front of them, inside the encrypted
  // part.
  bytes encrypted = openssl_hmac_sha1(archive_mac_key, inner);
  append(&encrypted, inner);
  const uint32_t size =
      o.directory_block_size.value_or(static_cast<uint32_t>(12 + round8(encrypted.size())));
  // An override may enlarge the block, and the surplus becomes padding. A smaller one would make
  // the padding length below wrap, and a partial block cannot be encrypted, so both throw.
  if (size < 12 + encrypted.size() || (size - 12) % 8 != 0) {
    throw std::invalid_argument("directory block size too small or not whole blocks");
  }
  append(&encrypted, random_bytes(size - 12 - encrypted.size()));
  const bytes vector = random_bytes(8);
  bytes out;
  put32(&out, size);
  append(&out, vector);
  append(&out, openssl_blowfish_cbc(archive_key, vector, encrypted, true));
  return out;
}

}  // namespace

reference_file file_entry(std::string name, std::string text, bytes data) {
  reference_file f;
  f.name = std::move(name);
  f.text = std::move(text);
  f.data = std::move(data);
  return f;
}

bytes reference_write(const reference_options& o) {
  bytes file(o.extractor_size);
  // A fixed, repeatable pattern (7, 38, 69, ...) stands in front of the archive; reference_read
  // has to be given extractor_size as its offset to skip it.
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 31 + 7);
  const bool has_ui = o.ui.has_value();
  bytes ui_zlib;
  if (has_ui) {
    ui_zlib = zlib_compress(*o.ui);
    append(&ui_zlib, o.ui_zlib_trailer);
  }
  // An empty phrase sets bit 1 and a ui block sets bit 2, so both together give 3. An override
  // changes the flags alone and leaves the block and the keys as they are.
  const uint32_t flags = o.flags.value_or((o.phrase.empty() ? 1u : 0u) | (has_ui ? 2u : 0u));
  put32(&file, flags);
  put32(&file, o.ui_compressed_size.value_or(static_cast<uint32_t>(ui_zlib.size())));
  put32(&file, o.ui_size.value_or(has_ui ? static_cast<uint32_t>(o.ui->size()) : 0));
  append(&file, ui_zlib);
  const uint64_t key_header_at = file.size();
  // Leaves room for the key header, which is written last because it contains the directory's
  // position.
  file.resize(file.size() + 120);

  const bytes archive_key = random_bytes(16);
  const bytes archive_mac_key = random_bytes(16);
  // Entries are encrypted once, before the layout is settled: their lengths do not depend on
  // offsets, so the passes below only move them.
  std::vector<bytes> entries;
  for (const reference_file& f : o.files)
    entries.push_back(write_entry(f, archive_key, archive_mac_key));

  // Entry offsets depend on where the directory goes, and with the directory first its size
  // on the offsets it holds: settle both by repeating until the size stays.
  std::vector<uint64_t> offsets(o.files.size());
  bytes directory;
  uint64_t directory_size = 0;
  // With the directory last, its size affects no offset and one pass is enough. With it first,
  // pass one assumes a size of 0 and later passes use the size just produced, stopping when the
  // result has the length its offsets assumed; five passes is the cap.
  for (int pass = 0; pass < 5; ++pass) {
    uint64_t at = key_header_at + 120 + (o.directory_first ? directory_size : 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      offsets[i] = at;
      at += entries[i].size();
    }
    directory = write_directory(o, offsets, archive_key, archive_mac_key);
    if (!o.directory_first || directory.size() == directory_size) break;
    directory_size = directory.size();
  }
  uint64_t directory_at = 0;
  if (o.directory_first) {
    directory_at = file.size();
    append(&file, directory);
    for (const bytes& e : entries) append(&file, e);
  } else {
    for (const bytes& e : entries) append(&file, e);
    directory_at = file.size();
    append(&file, directory);
  }

  const bytes salt1 = random_bytes(20);
  const bytes salt2 = random_bytes(20);
  const bytes cipher_key = openssl_passphrase_key(o.phrase, salt1, o.rounds1);
  const bytes mac_key = openssl_passphrase_key(o.phrase, salt2, o.rounds2);
  // Four filler bytes, the 20-byte MAC and 32 bytes of keys make 56, seven whole cipher blocks, so
  // no padding is needed.
  bytes key_block = random_bytes(4);
  bytes keys = archive_key;
  append(&keys, archive_mac_key);
  append(&key_block, openssl_hmac_sha1(mac_key, keys));
  append(&key_block, keys);
  const bytes vector = random_bytes(8);
  bytes key_header;
  // Counted from the start of the file, extractor bytes included, like the entry offsets.
  put64(&key_header, directory_at);
  append(&key_header, salt1);
  put32(&key_header, o.rounds1);
  append(&key_header, salt2);
  put32(&key_header, o.rounds2);
  append(&key_header, vector);
  append(&key_header, openssl_blowfish_cbc(cipher_key, vector, key_block, true));
  // The fields add up to exactly the 120 bytes reserved above, so the copy neither reaches the
  // first entry nor leaves a gap.
  std::copy(key_header.begin(), key_header.end(),
            file.begin() + static_cast<std::ptrdiff_t>(key_header_at));
  return file;
}

}  // namespace vaulder::archive_testing
