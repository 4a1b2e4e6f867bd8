// A file container read back by the file source, as an export or cache file may arrive: a
// container that is read must hand out exactly its data part and the metadata that ends it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "engine/streams/file_constructor_input_stream.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int handle = memfd_create("container", MFD_CLOEXEC);
  if (handle < 0) return 0;
  if (size != 0 && write(handle, data, size) != static_cast<ssize_t>(size)) {
    close(handle);
    return 0;
  }
  FileConstructorInputStream source(4096, {}, nullptr, "", handle, true);
  uint64_t read = 0;
  bool ended = true;
  for (int step = 0; !source.IsEndOfData() && step < 1000; ++step) {
    if (!source.ProcessNextChunk()) {
      ended = false;
      break;
    }
    if (source.IsChunkReady()) read += source.GetChunkSize();
  }
  if (ended && (!source.IsEndOfData() || read + source.GetMetadataSize() + 12 != size)) {
    std::abort();
  }
  return 0;
}
