// Registers the serializable secure buffers (ObfuscatedString, ClearBuffer) with the
// engine's object builder.
#ifndef ENGINE_SECURE_SECURE_BUFFER_CLASSES_H
#define ENGINE_SECURE_SECURE_BUFFER_CLASSES_H

namespace vaulder {

void register_secure_buffer_classes();

}  // namespace vaulder

#endif  // ENGINE_SECURE_SECURE_BUFFER_CLASSES_H
