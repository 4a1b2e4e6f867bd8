// Registers the serializable secure buffers (ObfuscatedString, ClearBuffer) with the
// engine's object builder.
#pragma once

namespace vaulder {

void register_secure_buffer_classes();

}  // namespace vaulder
