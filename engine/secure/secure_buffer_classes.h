// Registers the serializable secure buffers (ObfuscatedString, ClearBuffer) with the
// engine's object builder.
#pragma once

void register_secure_buffer_classes();
