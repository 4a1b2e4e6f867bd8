// Memory for the uploaded version contents the office holds: blocks that grow with a content,
// and for large contents blocks whose pages a helper thread made beforehand.
//
// A server that keeps what is uploaded writes each chunk into fresh memory, and the first
// touch of every fresh page costs a fault (about as much as the copy into it). Made ahead on a
// helper thread, the pages cost the answer nothing: the thread keeps two large blocks ready,
// starts with the first large block asked for and lives until the process ends.
#ifndef TESTING_PEER_CONTENT_BLOCKS_H
#define TESTING_PEER_CONTENT_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vaulder::test_peer {

class content_block {
 public:
  // The size of a large block: the supply's, and the most a content's blocks grow to.
  static constexpr size_t kLarge = size_t{8} << 20;

  // `capacity` bytes; a large block's pages are made at once.
  explicit content_block(size_t capacity);
  ~content_block();
  content_block(const content_block&) = delete;
  content_block& operator=(const content_block&) = delete;

  uint8_t* data() const { return data_; }
  size_t capacity() const { return capacity_; }

 private:
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
  bool mapped_ = false;
};

// A block of at least `capacity` bytes: a large one from those made ahead (made here when none
// is ready), a smaller one at once.
std::unique_ptr<content_block> take_content_block(size_t capacity);

}  // namespace vaulder::test_peer

#endif  // TESTING_PEER_CONTENT_BLOCKS_H
