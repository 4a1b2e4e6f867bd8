// zlib streams whose internal buffers (window, pending output, hash chains) are wiped before
// zlib frees them: they hold document data.
#ifndef ENGINE_STREAMS_WIPING_ZLIB_H
#define ENGINE_STREAMS_WIPING_ZLIB_H

#include <zlib.h>

namespace vaulder {

// Installs the wiping allocator on a z_stream before deflateInit2 or inflateInit2.
void UseWipingAllocator(z_stream& stream);

}  // namespace vaulder

#endif  // ENGINE_STREAMS_WIPING_ZLIB_H
