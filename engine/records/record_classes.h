// Registers the serializable records of the shared data model with the engine's object
// builder. Later record classes join the list in record_classes.cpp.
#ifndef ENGINE_RECORDS_RECORD_CLASSES_H
#define ENGINE_RECORDS_RECORD_CLASSES_H

namespace vaulder {

void register_record_classes();

}  // namespace vaulder

#endif  // ENGINE_RECORDS_RECORD_CLASSES_H
