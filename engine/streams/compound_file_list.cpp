/*
 * Turns a vector of file entries into the stored list block and back. Building adds up the exact
 * size first, then appends header and entries in one pass; parsing walks a cursor through
 * untrusted bytes and tests it against the end before each read. Both sides share one layout, so a
 * change to a field must be made in both.
 */
#include "engine/streams/compound_file_list.h"

#include <cstring>

#include "engine/streams/aes_stage_metadata.h"
#include "engine/streams/stream_varint.h"

namespace vaulder {

void BuildCompoundFileList(const std::vector<compound_file_entry>& entries, ClearBuffer& out) {
  uint64_t size = 2;
  for (const compound_file_entry& entry : entries) {
    // The four terms are size varint, read-only byte, name and closing zero: a 3-byte file named
    // a.txt takes 1 + 1 + 5 + 1 = 8 bytes.
    size += GetVarintSize(entry.size) + 1 + entry.name.size() + 1;
  }
  out.Clear();
  out.Preallocate(static_cast<uint32_t>(size));
  const uint8_t header[2] = {kCompoundFileListType, kStageMetadataVersion};
  out.Append(header, 2);
  for (const compound_file_entry& entry : entries) {
    uint8_t field[kMaximumVarintSize + 1];
    const uint32_t width = WriteVarint(entry.size, field);
    field[width] = entry.read_only ? 1 : 0;
    out.Append(field, width + 1);
    // The extra byte is the terminator of c_str(), so a name must hold no zero byte itself: the
    // parser ends it at the first one.
    out.Append(reinterpret_cast<const uint8_t*>(entry.name.c_str()),
               static_cast<uint32_t>(entry.name.size() + 1));
  }
}

bool ParseCompoundFileList(const uint8_t* bytes, uint32_t length,
                           std::vector<compound_file_entry>& entries, const char*& reason) {
  entries.clear();
  if (length < 2) {
    reason = "illegal metadata size";
    return false;
  }
  if (bytes[0] != kCompoundFileListType) {
    reason = "illegal metadata type";
    return false;
  }
  if (bytes[1] != kStageMetadataVersion) {
    reason = "illegal version";
    return false;
  }
  const uint8_t* at = bytes + 2;
  const uint8_t* end = bytes + length;
  uint64_t total = 0;
  while (at != end) {
    compound_file_entry entry;
    const uint32_t read = ReadVarint(at, end, entry.size);
    // When the varint uses up all remaining bytes, no read-only byte is left to read.
    if (read == 0 || end - at == read) {
      reason = "file list entry runs past the list";
      return false;
    }
    at += read;
    entry.read_only = *at++ != 0;
    const void* terminator = std::memchr(at, 0, static_cast<size_t>(end - at));
    if (terminator == nullptr) {
      reason = "file list entry runs past the list";
      return false;
    }
    const uint8_t* name_end = static_cast<const uint8_t*>(terminator);
    entry.name.assign(reinterpret_cast<const char*>(at), static_cast<size_t>(name_end - at));
    at = name_end + 1;
    // Compared by subtraction because total + entry.size could wrap; the sink relies on this when
    // it adds up file offsets.
    if (entry.size > UINT64_MAX - total) {
      reason = "file sizes overflow";
      return false;
    }
    total += entry.size;
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace vaulder
