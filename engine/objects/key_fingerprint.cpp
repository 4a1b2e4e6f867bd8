#include "engine/objects/key_fingerprint.h"

namespace vaulder {

namespace {

// Indexed by byte value. Not alphabetical in places ("ally" before "alien"): the order is
// the format's and must stay as it is.
constexpr const char* kWords[256] = {
    "ablaze", "abyss", "ache",   "adapt",  "agent",  "ahead",  "airy",   "ally",   "alien",
    "aloe",   "along", "amigo",  "anna",   "april",  "aside",  "aubrey", "august", "aviate",
    "azure",  "back",  "barth",  "base",   "batch",  "belle",  "below",  "bitten", "black",
    "bleak",  "blip",  "bliss",  "bole",   "bolt",   "bonn",   "briggs", "brood",  "brunt",
    "buddy",  "bust",  "case",   "cater",  "catkin", "cauchy", "cave",   "census", "ceres",
    "circa",  "clash", "climb",  "clio",   "cloy",   "clump",  "clumsy", "cobb",   "code",
    "comet",  "craig", "crater", "craw",   "crest",  "crete",  "curse",  "cyrus",  "dahlia",
    "daisy",  "dakar", "dante",  "depth",  "depute", "dingy",  "done",   "drag",   "drink",
    "droll",  "eider", "equal",  "eureka", "evoke",  "fare",   "ferric", "fibrin", "fiend",
    "fish",   "flak",  "flank",  "flush",  "focal",  "foci",   "fork",   "free",   "freud",
    "frill",  "front", "furl",   "galaxy", "gallop", "gamut",  "gaur",   "getty",  "gibby",
    "glade",  "glove", "glyph",  "goofy",  "grab",   "grope",  "groton", "grow",   "grub",
    "hays",   "hilly", "hilum",  "hiram",  "howdy",  "hush",   "hyde",   "hying",  "idea",
    "incur",  "isle",  "jilt",   "kiva",   "knock",  "kudo",   "kurt",   "larry",  "learn",
    "legal",  "lise",  "loam",   "loft",   "loren",  "lucas",  "lucid",  "lute",   "mace",
    "major",  "mann",  "maori",  "margo",  "mien",   "mild",   "mirth",  "molal",  "mold",
    "moon",   "mound", "mousy",  "movie",  "mull",   "munch",  "navy",   "nerve",  "nikko",
    "null",   "numb",  "offer",  "ogden",  "ogre",   "omen",   "orchid", "pain",   "panic",
    "park",   "pauli", "peel",   "peruse", "petty",  "piper",  "pitch",  "play",   "poem",
    "poesy",  "poise", "pont",   "prig",   "prowl",  "pulp",   "puny",   "quad",   "quark",
    "query",  "quint", "rare",   "rash",   "rift",   "room",   "runic",  "runty",  "sachs",
    "salon",  "sans",  "seamy",  "selma",  "send",   "shill",  "shrew",  "shunt",  "sick",
    "siege",  "sieve", "simons", "sims",   "skeet",  "skied",  "skim",   "sloe",   "snark",
    "snuff",  "soggy", "sonar",  "soot",   "speak",  "spell",  "splay",  "spot",   "spur",
    "storm",  "strut", "sturm",  "sweat",  "synod",  "taboo",  "tariff", "tease",  "those",
    "tint",   "tone",  "tonsil", "torch",  "torn",   "tweak",  "twine",  "umber",  "urbane",
    "vellum", "vinyl", "visit",  "wary",   "washy",  "watch",  "weak",   "weird",  "welt",
    "wham",   "whelk", "wick",   "wide",   "winter", "wish",   "wyatt",  "yates",  "yeats",
    "yodel",  "yoga",  "york",   "zomba",
};

}  // namespace

const char* KeyFingerprintWord(uint8_t byte) { return kWords[byte]; }

std::string KeyFingerprintHexText(const uint8_t (&fingerprint)[kKeyFingerprintSize]) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint32_t i = 0; i < kKeyFingerprintSize; ++i) {
    if (i != 0 && i % 4 == 0) text.push_back(' ');
    text.push_back(kDigits[fingerprint[i] >> 4]);
    text.push_back(kDigits[fingerprint[i] & 0x0F]);
  }
  return text;
}

std::string KeyFingerprintWordText(const uint8_t (&fingerprint)[kKeyFingerprintSize]) {
  std::string text;
  for (uint32_t i = 0; i < kKeyFingerprintSize; ++i) {
    if (i != 0) text.push_back(' ');
    text += kWords[fingerprint[i]];
  }
  return text;
}

}  // namespace vaulder
