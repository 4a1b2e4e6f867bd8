// A raw TCP peer for transport tests: it listens on 127.0.0.1 (a port the system picks),
// accepts one connection at a time and frames packages by hand from the format rules, with
// zlib's adler32 and compress/uncompress and OpenSSL's AES-CBC and HMAC, never with the
// transport's own code.
#ifndef ENGINE_TRANSPORT_TESTING_RAW_PEER_H
#define ENGINE_TRANSPORT_TESTING_RAW_PEER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/testing/loopback_listener.h"

namespace vaulder {

namespace transport_test {

using PeerBytes = std::vector<uint8_t>;

// Writes the low byte first whatever the host's byte order: 0x80000005 is appended as 05 00 00 80.
inline void PutLe32(PeerBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Needs four readable bytes at p. Each byte is widened before the shift, so a top byte of 0x80 or
// more does not run into the sign bit of an int.
inline uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Holds at most one accepted connection. Accept must succeed before Send and the reading methods
// are of use; the static framing helpers keep no state and work without a connection.
class RawPeer {
 public:
  RawPeer() = default;
  ~RawPeer() { CloseConnection(); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  uint16_t port() const { return listener_.port(); }
  int connection() const { return connection_; }

  // Ends the previous connection before waiting. False on a timeout or a failed accept, with
  // connection_ left negative.
  bool Accept(int patience_ms = 10000) {
    CloseConnection();
    pollfd p{listener_.fd(), POLLIN, 0};
    if (poll(&p, 1, patience_ms) != 1) return false;
    // SOCK_CLOEXEC keeps the descriptor from leaking into a program the test process may exec.
    connection_ = accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0;
  }
  void CloseConnection() {
    if (connection_ >= 0) close(connection_);
    // Resetting to -1 makes a second call harmless, which Accept and the destructor rely on.
    connection_ = -1;
  }
  bool Send(const PeerBytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
      // closed connection into an error return, where SIGPIPE would end the test process.
      const ssize_t n = send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Exactly n bytes within the patience (counted from the call).
  bool ReadExactly(size_t n, PeerBytes& out, int patience_ms = 10000) {
    // Sized up front as recv's target; after a failure it holds the bytes that came, followed by
    // zeros.
    out.assign(n, 0);
    size_t done = 0;
    // One deadline for the whole read, so bytes that trickle in do not extend the patience.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
    while (done < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd p{connection_, POLLIN, 0};
      // Less than a whole millisecond left is truncated to 0 and counts as expired.
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
      const ssize_t got = recv(connection_, out.data() + done, n - done, 0);
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }
  // One package: its u32 length, then the rest.
  bool ReadPackage(PeerBytes& package, int patience_ms = 10000) {
    if (!ReadExactly(4, package, patience_ms)) return false;
    const uint32_t length = GetLe32(package.data());
    // A zero length field is a complete read: package then holds just those four zero bytes, and
    // the caller has to tell this case apart.
    if (length == 0) return true;
    // The length counts its own four bytes, so 1 to 3 would make the subtraction below wrap
    // around.
    if (length < 4 || length > 8192) return false;
    PeerBytes rest;
    // The patience starts anew for the rest, so the whole call can take up to twice patience_ms.
    if (!ReadExactly(length - 4, rest, patience_ms)) return false;
    package.insert(package.end(), rest.begin(), rest.end());
    return true;
  }
  // True when the peer has closed (or reset) the connection within the patience.
  bool WaitClosed(int patience_ms = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
    // Data still queued ahead of the close is read and dropped, since recv reports the end only
    // after it.
    uint8_t sink[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd p{connection_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
      if (recv(connection_, sink, sizeof(sink), 0) <= 0) return true;
    }
  }

  // ---- Framing by hand -----------------------------------------------------------------

  // The queued form of a message: u32 length, then its bytes.
  static PeerBytes Message(const PeerBytes& serialized) {
    PeerBytes out;
    PutLe32(out, static_cast<uint32_t>(serialized.size()));
    out.insert(out.end(), serialized.begin(), serialized.end());
    return out;
  }
  static PeerBytes Piece(uint32_t id, bool last, const uint8_t* bytes, size_t n) {
    PeerBytes out;
    // The top bit marks the last piece and the other 31 carry the id, so an id must stay below
    // 0x80000000.
    PutLe32(out, id | (last ? 0x80000000u : 0));
    out.insert(out.end(), bytes, bytes + n);
    return out;
  }
  // The pieces of one message as a sender cuts them (4092 bytes each but the last).
  static std::vector<PeerBytes> Pieces(uint32_t id, const PeerBytes& serialized) {
    // The length prefix is cut along with the message: 5000 serialized bytes become 5004, sent as
    // pieces of 4092 and 912. An empty message still gives one piece, holding the prefix alone.
    const PeerBytes all = Message(serialized);
    std::vector<PeerBytes> pieces;
    for (size_t at = 0; at < all.size(); at += 4092) {
      const size_t n = std::min<size_t>(4092, all.size() - at);
      pieces.push_back(Piece(id, at + n == all.size(), all.data() + at, n));
    }
    return pieces;
  }
  static uint32_t Adler(const PeerBytes& bytes) {
    return static_cast<uint32_t>(adler32(1, bytes.data(), static_cast<uInt>(bytes.size())));
  }
  static PeerBytes Unencrypted(const PeerBytes& piece) {
    PeerBytes out;
    // The 8 covers the length field itself and the checksum: a 10-byte piece gives a package of
    // 18.
    PutLe32(out, static_cast<uint32_t>(piece.size() + 8));
    PutLe32(out, Adler(piece));
    out.insert(out.end(), piece.begin(), piece.end());
    return out;
  }
  static bool OpenUnencrypted(const PeerBytes& package, PeerBytes& piece) {
    // The size test comes first because GetLe32 needs four bytes; a package with an empty piece is
    // refused as well.
    if (package.size() <= 8 || GetLe32(package.data()) != package.size()) return false;
    piece.assign(package.begin() + 8, package.end());
    return GetLe32(package.data() + 4) == Adler(piece);
  }

  // Level 0: AES-128-CBC and HMAC-SHA256 over the ciphertext and the u64 LE counter.
  static PeerBytes Mac(const PeerBytes& key, const uint8_t* data, size_t n, uint64_t counter) {
    PeerBytes covered(data, data + n);
    // The counter is covered but not sent in the package, so both sides must count alike.
    for (int i = 0; i < 8; ++i) covered.push_back(static_cast<uint8_t>(counter >> (8 * i)));
    PeerBytes mac(32);
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), covered.data(), covered.size(),
         mac.data(), &length);
    return mac;
  }
  static void Cbc(bool encrypt, const PeerBytes& key, const uint8_t* iv, uint8_t* data, size_t n) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0);
    // Works in place on whole blocks: n must be a multiple of 16. With padding off, the update
    // call yields all n bytes and no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int produced = 0;
    EVP_CipherUpdate(ctx, data, &produced, data, static_cast<int>(n));
    EVP_CIPHER_CTX_free(ctx);
  }
  // An encrypted package of the piece; `compress` stores it as a zlib stream (compress2).
  static PeerBytes Encrypted(const PeerBytes& key, uint64_t counter, const PeerBytes& piece,
                             bool compress) {
    PeerBytes data = piece;
    if (compress) {
      // n goes in as the worst-case room and comes back as the stream's real size.
      uLongf n = compressBound(static_cast<uLong>(piece.size()));
      data.assign(n, 0);
      compress2(data.data(), &n, piece.data(), static_cast<uLong>(piece.size()), -1);
      data.resize(n);
    }
    // The 5 is the pad length byte plus the u32 length. With 20 data bytes, 25 % 16 is 9, so the
    // pad is 7 and the part 32 bytes.
    const size_t pad = (16 - (5 + data.size()) % 16) % 16;
    PeerBytes part;
    part.push_back(static_cast<uint8_t>(pad));
    for (size_t i = 0; i < pad; ++i) part.push_back(static_cast<uint8_t>(0x11 + i));
    PutLe32(part, static_cast<uint32_t>(piece.size()));
    part.insert(part.end(), data.begin(), data.end());
    uint8_t iv[16];
    // The IV depends on the counter alone, so equal inputs give equal packages.
    for (int i = 0; i < 16; ++i) iv[i] = static_cast<uint8_t>(0x30 + i * 7 + counter);
    Cbc(true, key, iv, part.data(), part.size());
    PeerBytes out;
    PutLe32(out, static_cast<uint32_t>(4 + 1 + 16 + 32 + part.size()));
    out.push_back(compress ? 0x80 : 0x00);
    out.insert(out.end(), iv, iv + 16);
    const PeerBytes mac = Mac(key, part.data(), part.size(), counter);
    out.insert(out.end(), mac.begin(), mac.end());
    out.insert(out.end(), part.begin(), part.end());
    return out;
  }
  // Opens a level-0 package; `format` receives its format byte and `data` the bytes after the
  // length (the zlib stream of a compressed package).
  static bool OpenEncrypted(const PeerBytes& key, uint64_t counter, const PeerBytes& package,
                            PeerBytes& piece, uint8_t* format = nullptr,
                            PeerBytes* data_out = nullptr) {
    // 53 bytes of length, format, IV and MAC, then at least one cipher block.
    if (package.size() < 53 + 16 || GetLe32(package.data()) != package.size()) return false;
    if (format != nullptr) *format = package[4];
    PeerBytes part(package.begin() + 53, package.end());
    if (part.size() % 16 != 0) return false;
    // Checked on the ciphertext, before decryption; a wrong counter fails here too.
    if (Mac(key, part.data(), part.size(), counter) !=
        PeerBytes(package.begin() + 21, package.begin() + 53)) {
      return false;
    }
    Cbc(false, key, package.data() + 5, part.data(), part.size());
    const size_t pad = part[0];
    // The pad byte can be as high as 255, so it is held against the part before the length behind
    // it is read.
    if (1 + pad + 4 > part.size()) return false;
    const uint32_t length = GetLe32(part.data() + 1 + pad);
    const PeerBytes data(part.begin() + static_cast<long>(1 + pad + 4), part.end());
    if (data_out != nullptr) *data_out = data;
    if ((package[4] & 0x80) == 0) {
      piece = data;
      return piece.size() == length;
    }
    piece.assign(length, 0);
    uLongf n = length;
    // A stream that yields fewer bytes than claimed also returns Z_OK, hence the second test.
    return uncompress(piece.data(), &n, data.data(), static_cast<uLong>(data.size())) == Z_OK &&
           n == length;
  }

 private:
  platform::testing::LoopbackListener listener_;
  int connection_ = -1;
};

}  // namespace transport_test

}  // namespace vaulder

#endif  // ENGINE_TRANSPORT_TESTING_RAW_PEER_H
