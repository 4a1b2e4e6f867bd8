// Overwrites the members of the document and message records before they are freed: names,
// notes, tasks and flags are the user's private content, so a freed record leaves zeros,
// never its text, in the heap. The stores cannot be dropped by the optimiser.
#ifndef APP_RECORDS_WIPING_H
#define APP_RECORDS_WIPING_H

#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vaulder_app {

inline void WipeString(std::string& text) {
  // The whole allocation: an earlier, longer value may still sit past the end.
  explicit_bzero(text.data(), text.capacity());
  text.clear();
}

inline void WipeStrings(std::vector<std::string>& texts) {
  for (std::string& text : texts) WipeString(text);
  texts.clear();
}

template <class T>
void WipeValues(std::vector<T>& values) {
  if (values.capacity() != 0) explicit_bzero(values.data(), values.capacity() * sizeof(T));
  values.clear();
}

template <class T>
void WipeValue(T& value) {
  explicit_bzero(&value, sizeof(T));
}

}  // namespace vaulder_app

#endif  // APP_RECORDS_WIPING_H
