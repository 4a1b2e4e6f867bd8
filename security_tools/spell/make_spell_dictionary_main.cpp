// Build step: makes the spell-check dictionary resource from a word list (one word a line)
// and writes it as a C++ source holding the bytes.
//   make_spell_dictionary <word list> <output.cpp>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "security_tools/spell/spell_dictionary_builder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_spell_dictionary <word list> <output.cpp>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "make_spell_dictionary: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::string> words;
  for (std::string line; std::getline(in, line);) words.push_back(line);
  std::vector<uint8_t> resource;
  if (!vaulder::BuildSpellDictionary(words, &resource)) {
    std::fprintf(stderr, "make_spell_dictionary: the list does not fit the format\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::trunc);
  out << "// Made by make_spell_dictionary from " << argv[1] << "; do not edit.\n"
      << "#include \"security_tools/spell/spell_dictionary_resource.h\"\n\n"
      << "namespace vaulder {\n\nconst unsigned char kSpellDictionaryResource[] = {";
  for (size_t i = 0; i < resource.size(); ++i) {
    out << (i % 24 == 0 ? "\n" : "") << static_cast<unsigned>(resource[i]) << ',';
  }
  out << "\n};\nconst size_t kSpellDictionaryResourceSize = " << resource.size()
      << ";\n\n}  // namespace vaulder\n";
  return out.good() ? 0 : 1;
}
