/*
 * Wipes and serializes a chat item; one field sequence serves storing and reading, so its order is
 * the format.
 */
#include "app/records/chat.h"

#include "app/records/wiping.h"
#include "engine/serialization/serializer.h"

VaulderChat::~VaulderChat() {
  vaulder_app::WipeString(Sender);
  vaulder_app::WipeString(Text);
}

void VaulderChat::bufferize(vaulder_serializer& s) {
  s.bufferize(Sender);
  s.bufferize(Text);
  s.bufferize(State);
}
