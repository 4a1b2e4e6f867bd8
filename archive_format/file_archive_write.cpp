// The writing side of file_archive (the layout is in file_archive.h).
#include <zlib.h>

#include <cstring>

#include "archive_format/file_archive.h"
#include "archive_format/sha1.h"

namespace vaulder::archive {
namespace {

// A null flag means that the caller cannot cancel. Relaxed order is enough, as no other data is
// passed through the flag; a change is simply seen at the next check.
bool is_set(const std::atomic<bool>* flag) {
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

// Ends a deflate stream on every path out of write_entry.
struct deflate_stream {
  z_stream stream{};
  // Set only once deflateInit2 has succeeded, so the destructor does not end a stream that was not
  // set up.
  bool started = false;
  ~deflate_stream() {
    if (started) deflateEnd(&stream);
  }
};

}  // namespace

// Fails when no random callback was given. Nothing is reported here; the callers stop and pass the
// failure on.
bool file_archive::random_bytes(uint8_t* data, std::size_t size) {
  return callbacks_.random && callbacks_.random(data, size);
}

bool file_archive::write_archive(const std::string& output_path, const uint8_t* extractor,
                                 std::size_t extractor_size, const uint8_t* user_interface,
                                 std::size_t user_interface_size, bool has_user_interface,
                                 bool no_secret_phrase, const phrase_source& phrase,
                                 const std::atomic<bool>* cancel) {
  // The archive is written under a name of its own and takes the target's name only when it
  // is complete and on the disk, so a failure never costs an earlier file of that name.
  int out = -1;
  std::string temp_path;
  // The mode includes execute permission, because the finished file begins with the extractor's
  // bytes.
  const int error = files_.create_beside(output_path, 0777, &out, &temp_path);
  if (error != 0) {
    report_error(kErrorCreateFile, error);
    return false;
  }
  const bool ok =
      write_contents(out, extractor, extractor_size, user_interface, user_interface_size,
                     has_user_interface, no_secret_phrase, phrase, cancel);
  // Looks at the flag once more, since write_entry checks it only before each block: a cancel
  // during the last block, or in an archive without files, is caught here and the target is not
  // replaced.
  return finish_new_file(out, temp_path, output_path, ok && !is_set(cancel));
}

// Writes in file order: extractor, archive header, user interface, key header, entries, directory.
// The key header is then written a second time, because it holds the directory's offset, known
// only after the last entry.
bool file_archive::write_contents(int out, const uint8_t* extractor, std::size_t extractor_size,
                                  const uint8_t* user_interface, std::size_t user_interface_size,
                                  bool has_user_interface, bool no_secret_phrase,
                                  const phrase_source& phrase, const std::atomic<bool>* cancel) {
  if (!write_all(out, extractor, extractor_size)) return false;

  uint8_t header[kArchiveHeaderSize] = {};
  secure_bytes block;
  uLongf block_size = 0;
  if (has_user_interface) {
    const uLong size = static_cast<uLong>(user_interface_size);
    // compressBound is the worst case for this size, so compress2 cannot run out of room. It sets
    // block_size to the length really used.
    block = secure_bytes(compressBound(size));
    block_size = static_cast<uLongf>(block.size());
    const int status =
        compress2(block.data(), &block_size, user_interface, size, Z_DEFAULT_COMPRESSION);
    if (status != Z_OK) {
      report_error(kErrorCompression, status);
      return false;
    }
  }
  const uint32_t flags =
      (no_secret_phrase ? kFlagNoSecretPhrase : 0) | (has_user_interface ? kFlagUserInterface : 0);
  store_u32(header, flags);
  // Compressed size first, plain size second; both are 0 when there is no user interface.
  store_u32(header + 4, has_user_interface ? static_cast<uint32_t>(block_size) : 0);
  store_u32(header + 8, has_user_interface ? static_cast<uint32_t>(user_interface_size) : 0);
  if (!write_all(out, header, sizeof header)) return false;
  if (has_user_interface && !write_all(out, block.data(), block_size)) return false;
  block.clear();

  uint64_t key_header_at = 0;
  if (!get_file_position(out, &key_header_at)) return false;
  // Offset 0 only reserves the room. This call must come before the entries because it also makes
  // the archive keys that they are encrypted and authenticated with.
  if (!write_key_header(out, 0, true, phrase)) return false;

  for (auto& file : entries_) {
    int in = -1;
    const int error = files_.open_read(file->path, &in);
    if (error != 0) {
      report_error(kErrorOpenFile, error);
      return false;
    }
    // Besides writing, this stores the size and offset in the entry, which write_directory needs
    // later. The source is closed before the result is looked at, so a failure does not leave it
    // open.
    const bool ok = write_entry(in, out, file.get(), cancel);
    (void)files_.close(in);
    if (!ok) return false;
  }

  uint64_t directory_at = 0;
  uint64_t end = 0;
  // The chain runs strictly from left to right and stops at the first failure: note where the
  // directory starts, write it, note the end, go back to fill in the offset, and return to the
  // end.
  return get_file_position(out, &directory_at) && write_directory(out) &&
         get_file_position(out, &end) && seek_file(out, key_header_at) &&
         write_key_header(out, directory_at, false, phrase) && seek_file(out, end);
}

bool file_archive::write_key_header(int out, uint64_t directory_offset, bool first,
                                    const phrase_source& phrase) {
  // Keys are made on the first call alone. The second must keep them, as the entries and the
  // directory are already encrypted with them, and it does not use the phrase.
  if (first) {
    // Two derivations with a salt and round count each give separate keys for cipher and MAC. The
    // archive's own keys are random; the phrase only protects them.
    if (!derive_passphrase_key_for_writing(phrase, callbacks_.random, callbacks_.tick,
                                           &cipher_key_) ||
        !derive_passphrase_key_for_writing(phrase, callbacks_.random, callbacks_.tick, &mac_key_) ||
        !random_bytes(archive_key_, sizeof archive_key_) ||
        !random_bytes(archive_mac_key_, sizeof archive_mac_key_)) {
      return false;
    }
    blowfish_set_key(&archive_schedule_, archive_key_, sizeof archive_key_);
  }

  // 4 random bytes, a MAC of 20, then the two archive keys of 16 each: 56 bytes, or seven cipher
  // blocks.
  uint8_t key_block[56];
  uint8_t vector[8];
  uint8_t chain[8];
  uint8_t key_header[kKeyHeaderSize];
  blowfish_schedule schedule;
  hmac_sha1_context mac;
  // Drawn again on the second call, so the rewritten key header has a new vector and different
  // cipher text, though the keys inside are the same.
  bool ok = random_bytes(key_block, 4) && random_bytes(vector, sizeof vector);
  if (ok) {
    blowfish_set_key(&schedule, cipher_key_.key, sizeof cipher_key_.key);
    hmac_sha1_init(&mac, mac_key_.key, sizeof mac_key_.key);
    // The MAC covers the 32 bytes of both archive keys, so keys decrypted with a wrong phrase do
    // not match it.
    hmac_sha1_update(&mac, archive_key_, sizeof archive_key_);
    hmac_sha1_update(&mac, archive_mac_key_, sizeof archive_mac_key_);
    hmac_sha1_final(&mac, key_block + 4);
    std::memcpy(key_block + 24, archive_key_, sizeof archive_key_);
    std::memcpy(key_block + 40, archive_mac_key_, sizeof archive_mac_key_);

    // Offset at 0, the cipher key's salt and rounds at 8 and 28, the MAC key's at 32 and 52, the
    // vector at 56, and the 56 encrypted bytes from 64 on. The length is the same in both calls,
    // so the second overwrites the first exactly.
    store_u64(key_header, directory_offset);
    std::memcpy(key_header + 8, cipher_key_.salt, kSaltSize);
    store_u32(key_header + 28, cipher_key_.rounds);
    std::memcpy(key_header + 32, mac_key_.salt, kSaltSize);
    store_u32(key_header + 52, mac_key_.rounds);
    std::memcpy(key_header + 56, vector, sizeof vector);
    std::memcpy(chain, vector, sizeof chain);
    blowfish_cbc_encrypt(schedule, key_block, key_header + 64, sizeof key_block, chain);
    ok = write_all(out, key_header, sizeof key_header);
  }
  // No return between the random bytes and here, so the wiping also happens when a step above
  // failed.
  blowfish_wipe(&schedule);
  wipe(&mac, sizeof mac);
  wipe(key_block, sizeof key_block);
  wipe(vector, sizeof vector);
  wipe(chain, sizeof chain);
  wipe(key_header, sizeof key_header);
  return ok;
}

// Reserves the header, writes the compressed and encrypted data, then goes back to fill the header
// in, because it holds the data's MAC and compressed length. On failure the output is left
// incomplete, for write_archive to discard.
bool file_archive::write_entry(int in, int out, archive_entry* file,
                               const std::atomic<bool>* cancel) {
  uint64_t size = 0;
  uint64_t start = 0;
  // The size is taken once and fixes how much is read. Bytes added to the file later are not read;
  // a file that has become shorter ends in a read error.
  if (!get_file_size(in, &size) || !get_file_position(out, &start)) return false;

  // Key material and buffers of one entry; wiped on every path out.
  struct entry_secrets {
    uint8_t header[kEntryHeaderSize] = {};
    uint8_t entry_key[16];
    uint8_t entry_mac_key[16];
    uint8_t entry_vector[8];
    uint8_t chain[8];
    uint8_t header_vector[8];
    uint8_t input[kArchiveBlockSize];
    uint8_t output[kArchiveBlockSize];
    blowfish_schedule schedule;
    hmac_sha1_context mac;
    ~entry_secrets() { wipe(this, sizeof *this); }
  };
  auto secrets = std::make_unique<entry_secrets>();
  entry_secrets& s = *secrets;

  if (!write_all(out, s.header, sizeof s.header)) return false;
  if (!random_bytes(s.entry_vector, 8) || !random_bytes(s.entry_key, 16) ||
      !random_bytes(s.entry_mac_key, 16)) {
    return false;
  }
  blowfish_set_key(&s.schedule, s.entry_key, sizeof s.entry_key);
  // The chain changes with each chunk, so the vector stays in its own field for the header.
  std::memcpy(s.chain, s.entry_vector, sizeof s.chain);
  hmac_sha1_init(&s.mac, s.entry_mac_key, sizeof s.entry_mac_key);

  deflate_stream zlib;
  int status =
      deflateInit2(&zlib.stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  if (status != Z_OK) {
    report_error(kErrorCompression, status);
    return false;
  }
  zlib.started = true;

  // Rounded up: two full blocks and 5 bytes make 3. An empty file gives 0, so the loop does not
  // run, there is no progress call, and the compressed size stays 0 with no stream written.
  const uint64_t blocks = size / kArchiveBlockSize + (size % kArchiveBlockSize != 0 ? 1 : 0);
  uint64_t compressed = 0;
  zlib.stream.next_out = s.output;
  zlib.stream.avail_out = kArchiveBlockSize;
  for (uint64_t j = 1; j <= blocks; ++j) {
    if (is_set(cancel)) return false;
    if (callbacks_.progress) {
      callbacks_.progress(file->name, 1, static_cast<double>(j) / static_cast<double>(blocks));
    }
    const bool last = j == blocks;
    const std::size_t want =
        last && size % kArchiveBlockSize != 0 ? size % kArchiveBlockSize : kArchiveBlockSize;
    std::size_t done = 0;
    const int error = files_.read(in, s.input, want, &done);
    // A short read with no system error also ends here, reported with error 0.
    if (error != 0 || done != want) {
      report_error(kErrorReadFile, error);
      return false;
    }
    zlib.stream.next_in = s.input;
    zlib.stream.avail_in = static_cast<uInt>(want);
    do {
      status = deflate(&zlib.stream, last ? Z_FINISH : Z_NO_FLUSH);
      // With Z_FINISH, Z_OK means that more output is waiting, so the loop goes round again with
      // an empty buffer; Z_STREAM_END means that all is out.
      if (status != Z_OK && !(last && status == Z_STREAM_END)) {
        report_error(kErrorCompression, status);
        return false;
      }
      // Before the last block a chunk goes out only when the buffer is full; a partly filled one
      // is kept and added to by the next input.
      if (zlib.stream.avail_out == 0 || last) {
        // A chunk of k bytes of zlib data, padded with random bytes to a multiple of 8.
        const std::size_t k = kArchiveBlockSize - zlib.stream.avail_out;
        // With k at 13 this gives 16, so 3 random bytes are added; with 16 it stays 16.
        const std::size_t padded = (k + 7) / 8 * 8;
        // Must come before the encryption, which overwrites the buffer in place. The MAC covers
        // the compressed bytes without padding.
        hmac_sha1_update(&s.mac, s.output, k);
        if (padded > k && !random_bytes(s.output + k, padded - k)) return false;
        blowfish_cbc_encrypt(s.schedule, s.output, s.output, padded, s.chain);
        if (!write_all(out, s.output, padded)) return false;
        // Counts k and not padded: the header gives the true length of the zlib data, while the
        // file holds it rounded up to whole cipher blocks.
        compressed += k;
        zlib.stream.next_out = s.output;
        zlib.stream.avail_out = kArchiveBlockSize;
      }
    } while (last ? status != Z_STREAM_END : zlib.stream.avail_in > 0);
  }

  // Plain header: entry MAC, then the 76 bytes it covers.
  uint8_t* plain = s.header + 8;
  std::memcpy(plain + kEntryKeyAt, s.entry_key, 16);
  std::memcpy(plain + kEntryMacKeyAt, s.entry_mac_key, 16);
  std::memcpy(plain + kEntryVectorAt, s.entry_vector, 8);
  hmac_sha1_final(&s.mac, plain + kEntryDataMacAt);
  store_u64(plain + kEntryFileSizeAt, size);
  store_u64(plain + kEntryCompressedSizeAt, compressed);
  hmac_sha1_init(&s.mac, archive_mac_key_, sizeof archive_mac_key_);
  // The 76 bytes are two keys of 16, the vector of 8, the data MAC of 20 and two sizes of 8. They
  // include the data MAC, so this one MAC, made with the archive's key, ties the header to the
  // data.
  hmac_sha1_update(&s.mac, plain + kEntryKeyAt, 76);
  hmac_sha1_final(&s.mac, plain + kEntryMacAt);

  uint64_t end = 0;
  if (!get_file_position(out, &end)) return false;
  if (!random_bytes(s.header_vector, 8)) return false;
  std::memcpy(s.header, s.header_vector, 8);
  std::memcpy(s.chain, s.header_vector, 8);
  blowfish_cbc_encrypt(archive_schedule_, plain, plain, 96, s.chain);
  // The header goes into the room reserved at the start, and the position returns to the end so
  // that the next entry or the directory follows the data.
  if (!seek_file(out, start) || !write_all(out, s.header, sizeof s.header) ||
      !seek_file(out, end)) {
    return false;
  }
  file->file_size = size;
  file->offset = start;
  return true;
}

bool file_archive::write_directory(int out) {
  // 8 bytes for the two counts. This sum must match the writes below byte for byte, since they do
  // not check for room. One file named a.txt with no text and no descriptions takes 8 + 4 + 5 + 4
  // + 16 = 37.
  uint64_t plain_size = 8;
  for (const auto& description : descriptions_) plain_size += 4 + description->size();
  for (const auto& file : entries_)
    plain_size += 4 + file->name.size() + 4 + file->text.size() + 16;
  secure_bytes plain(static_cast<std::size_t>(plain_size));
  uint8_t* p = plain.data();
  auto put_text = [&p](const std::string& text) {
    store_u32(p, static_cast<uint32_t>(text.size()));
    std::memcpy(p + 4, text.data(), text.size());
    p += 4 + text.size();
  };
  store_u32(p, static_cast<uint32_t>(descriptions_.size()));
  p += 4;
  for (const auto& description : descriptions_) put_text(*description);
  store_u32(p, static_cast<uint32_t>(entries_.size()));
  p += 4;
  for (const auto& file : entries_) {
    put_text(file->name);
    put_text(file->text);
    store_u64(p, file->file_size);
    store_u64(p + 8, file->offset);
    p += 16;
  }

  const uLong u = static_cast<uLong>(plain.size());
  secure_bytes packed(compressBound(u));
  uLongf c = static_cast<uLongf>(packed.size());
  const int status = compress2(packed.data(), &c, plain.data(), u, Z_DEFAULT_COMPRESSION);
  // Before the status is checked, so the plain directory is dropped on failure as well.
  plain.clear();
  if (status != Z_OK) {
    report_error(kErrorCompression, status);
    return false;
  }

  // 12 bytes of size and vector stay plain; the MAC, two sizes and stream, 28 + c, are rounded up
  // to whole cipher blocks. With c at 30 that is 12 + 64 = 76, leaving 6 bytes of random padding
  // after byte 70.
  const std::size_t s = 12 + (28 + c + 7) / 8 * 8;
  secure_bytes block(s);
  store_u32(block.data(), static_cast<uint32_t>(s));
  if (!random_bytes(block.data() + 4, 8)) return false;
  store_u32(block.data() + 32, static_cast<uint32_t>(u));
  store_u32(block.data() + 36, static_cast<uint32_t>(c));
  std::memcpy(block.data() + 40, packed.data(), c);
  if (s > 40 + c && !random_bytes(block.data() + 40 + c, s - 40 - c)) return false;
  hmac_sha1_context mac;
  hmac_sha1_init(&mac, archive_mac_key_, sizeof archive_mac_key_);
  // Covers both sizes and the stream, 8 + c bytes, and has to be taken while they are still plain.
  // The result goes in front of them and is encrypted along with them.
  hmac_sha1_update(&mac, block.data() + 32, 8 + c);
  hmac_sha1_final(&mac, block.data() + 12);
  uint8_t chain[8];
  // A copy, because encryption changes the chain and the vector in the block must be written as it
  // was used.
  std::memcpy(chain, block.data() + 4, 8);
  blowfish_cbc_encrypt(archive_schedule_, block.data() + 12, block.data() + 12, s - 12, chain);
  wipe(chain, sizeof chain);
  return write_all(out, block.data(), block.size());
}

}  // namespace vaulder::archive
