// Share lists and their changes: the checks as a table over lists composed from the format's
// bytes, random edits against a sorted map, the change between two lists applied back, the
// combined and united lists against a reference written here from the rules, the digest feeds
// as golden bytes hashed by OpenSSL, and the trust queries.
#include "engine/records/share_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/signature_oracle.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using records_testing::fixture_office;
using vaulder::test_support::log_capture;
using list = vaulder_object_share_list;
using word_map = std::map<std::string, uint32_t>;

// Builds share lists in two ways and compares them with plain standard containers. Lists that the
// editing calls would not produce, with unsorted or repeated names, are read from hand-composed
// bytes by read_list; the rest come from list_of, which goes through set_permissions. words_of and
// names_of turn a list back into a map or a name sequence for comparison. The random tests run the
// same steps on a list and on a map model and compare after each step. kRemoved is bit 31 of a
// permission word: an entry carrying it stays in the list but no longer counts as shared.
constexpr uint32_t kRemoved = list::kRemovedMark;

// One entry as raw input. A vector of these keeps a wrong order and repeated names, both of which
// a word_map would lose.
struct entry_bytes {
  std::string name;
  uint32_t word;
};

// A list read from bytes composed from the format's rules, entries in the given order.
std::unique_ptr<list> read_list(uint32_t version, const std::vector<entry_bytes>& entries) {
  // An empty array is the single byte 0, with no null list, tag or version after it.
  bytes array = {0};
  if (!entries.empty()) {
    // The header of a filled array: the count, an empty null list, then element tag 5 with version
    // 2. The names and words follow without further framing.
    array = concat({varint(entries.size()), {0}, {5, 2}});
    for (const auto& e : entries) array = concat({array, text(e.name), varint(e.word)});
  }
  return read_object<list>(object_envelope(6, concat({varint(version), array})));
}

// The map sorts the names and folds repeated ones, so equality here says nothing about the order
// in the list; names_of is there for that.
word_map words_of(const list& l) {
  word_map out;
  for (const auto& e : l.get_entries()) out[e->get_user_name()] = e->get_permissions();
  return out;
}

std::vector<std::string> names_of(const list& l) {
  std::vector<std::string> out;
  for (const auto& e : l.get_entries()) out.push_back(e->get_user_name());
  return out;
}

// Each entry goes through set_permissions, so the list comes out sorted whatever the input. The
// list version is left at its default.
list list_of(const word_map& words) {
  list out;
  for (const auto& [name, word] : words) out.set_permissions(name, word);
  return out;
}

// The unnamed parameter makes the caller hold a live capture, although the lines are read
// statically. With nothing logged the result is an empty string, which fails the comparison
// instead of calling back() on an empty vector.
std::string last_line(const log_capture&) {
  return log_capture::lines().empty() ? std::string() : log_capture::lines().back();
}

TEST(ShareListTest, ValidationAndTheReceivedShapeAsATable) {
  const char* const kValidate = "vaulder_object_share_list::validate: ";
  const char* const kReceived = "vaulder_object_share_list::check_received: ";
  const struct {
    std::vector<entry_bytes> entries;
    const char* validate;  // the reason, or null when valid
    // Differs from `validate` where the two checks disagree: {b, a} is valid but unsorted for the
    // received shape, and a removed 0xFFF entry fails validation but is accepted as received.
    const char* received;
  } rows[] = {
      {{{"x", 0xFFF}}, nullptr, nullptr},
      {{{"x", 0x1FFF}}, nullptr, nullptr},
      {{{"x", 0x20000FFF}}, "invalid permissions", "invalid permissions"},
      {{{"a", 0x40000FFF}}, "invalid permissions", "invalid permissions"},
      {{{"x", 0x1F3}, {"y", 0x1F3}},
       "fails minimum share requirement",
       "fails minimum share requirement"},
      {{{"x", 0xFFF}, {"x", 0xFFF}}, "duplicate share list entries", "unsorted entries"},
      // The only Manager removed: a mark for validation, a Manager for the received shape.
      {{{"x", 0x80000FFF}}, "invalid permissions", nullptr},
      {{{"a", 0x80000FFF}, {"b", 0x001}}, "invalid permissions", nullptr},
      {{{"b", 0xFFF}, {"a", 0x001}}, nullptr, "unsorted entries"},
      // Byte-wise order: 0xC3 sorts after 'z'.
      {{{"z", 0xFFF}, {"\xC3\xA9", 0x001}}, nullptr, nullptr},
      {{{"\xC3\xA9", 0xFFF}, {"z", 0x001}}, nullptr, "unsorted entries"},
      {{}, "fails minimum share requirement", "fails minimum share requirement"},
  };
  for (const auto& row : rows) {
    const auto l = read_list(1, row.entries);
    // Serves as the label in failure messages; the last row has no entry to take a name from.
    const std::string first = row.entries.empty() ? "(empty)" : row.entries[0].name;
    log_capture log;
    EXPECT_EQ(list::validate(*l), row.validate == nullptr) << first;
    if (row.validate != nullptr) {
      EXPECT_EQ(last_line(log), std::string(kValidate) + row.validate);
    }
    // Drops what validate logged, so the reason read below can come from check_received alone.
    log_capture::clear();
    EXPECT_EQ(l->check_received(), row.received == nullptr) << first;
    if (row.received != nullptr) {
      EXPECT_EQ(last_line(log), std::string(kReceived) + row.received);
    }
  }
}

TEST(ShareListTest, ANullEntryIsRefusedWhenRead) {
  // Two entries, the first null: count 2, null list {0}, tag 5 version 2, one element.
  const bytes members = concat({{1}, {2}, {1}, {0}, {5, 2}, text("a"), varint(0xFFF)});
  log_capture log;
  // The count promises two elements but one body follows, because the slot named in the null list
  // takes no bytes of its own.
  EXPECT_THROW(read_object<list>(object_envelope(6, members)), vaulder_serialization_exception);
  {
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "vaulder_object_share_list::bufferize: invalid entries"),
              log.lines().end());
  }
}

TEST(ShareListTest, WritesTheComposedBytes) {
  list l;
  l.set_list_version(3);
  // Set in reverse order on purpose: the expected bytes have alice first, so the list sorts on
  // insertion. Her removed mark is written out as part of the word.
  l.set_permissions("bob", 0x1F3);
  l.set_permissions("alice", 0x80000FFF);
  EXPECT_EQ(write_object(l), object_envelope(6, concat({{3},
                                                        {2},
                                                        {0},
                                                        {5, 2},
                                                        text("alice"),
                                                        varint(0x80000FFF),
                                                        text("bob"),
                                                        varint(0x1F3)})));
}

// A move hands the entries over (the same entries, not copies) and leaves an empty list of
// version 0 behind; swapping two lists exchanges their contents.
TEST(ShareListTest, AMoveTakesTheEntriesAndLeavesAnEmptyList) {
  list source = list_of({{"a", list::kAuthor}, {"b", list::kManager}});
  source.set_list_version(7);
  // The address is taken before the move. Comparing names and words alone would also pass for a
  // deep copy.
  const vaulder_object_share_list_entry* const first = source.get_entries().front().get();
  list moved(std::move(source));
  EXPECT_EQ(moved.get_list_version(), 7u);
  EXPECT_EQ(moved.get_entries().front().get(), first);
  EXPECT_EQ(words_of(moved), (word_map{{"a", list::kAuthor}, {"b", list::kManager}}));
  EXPECT_EQ(source.get_list_version(), 0u);
  EXPECT_TRUE(source.get_entries().empty());

  list target = list_of({{"c", list::kReader}});
  // The target already holds "c", which must be gone afterwards: assignment replaces the contents
  // and does not merge them.
  target = std::move(moved);
  EXPECT_EQ(words_of(target), (word_map{{"a", list::kAuthor}, {"b", list::kManager}}));
  EXPECT_TRUE(moved.get_entries().empty());
  EXPECT_EQ(moved.get_list_version(), 0u);

  list other = list_of({{"d", list::kReader}});
  std::swap(target, other);
  EXPECT_EQ(words_of(target), (word_map{{"d", list::kReader}}));
  EXPECT_EQ(words_of(other), (word_map{{"a", list::kAuthor}, {"b", list::kManager}}));
  // Version 7 was set on `source` and has travelled with the entries through the move
  // construction, the move assignment and the swap.
  EXPECT_EQ(other.get_list_version(), 7u);
}

TEST(ShareListTest, MembersRightsAndIterationSkipRemovedEntries) {
  list l;
  for (const char* name : {"b", "a", "c"}) l.set_permissions(name, list::kAuthor);
  EXPECT_EQ(names_of(l), (std::vector<std::string>{"a", "b", "c"}));
  l.set_manager("b");
  l.unshare("a");
  uint32_t word = 0;
  // False for a removed entry, yet the word is still written: 0x1F3 with bit 31 set gives
  // 0x800001F3. The return value, not the word, tells whether the user has access.
  EXPECT_FALSE(l.get_permissions("a", &word));
  EXPECT_EQ(word, 0x800001F3u);
  EXPECT_FALSE(l.is_shared_with("a"));
  EXPECT_FALSE(l.get_permissions("nobody", &word));
  EXPECT_EQ(l.get_share_count(), 2);

  const struct {
    uint32_t rights;
    bool b;
    bool c;
  } rows[] = {{list::kRead, true, true},
              {list::kLock, true, true},
              {list::kOverrideLock, true, false},
              {list::kRights008, true, false},
              {list::kRights030, true, true},
              {list::kRights1C0, true, true},
              {list::kRights200, true, false},
              {list::kDelete, true, false},
              {list::kModifyShareList, true, false}};
  // b holds the Manager word and c the Author word 0x1F3, which has the bits 0x030 and 0x1C0 but
  // neither 0x008 nor 0x200. That is where the two columns part.
  for (const auto& row : rows) {
    EXPECT_EQ(l.has_rights("b", row.rights), row.b) << row.rights;
    EXPECT_EQ(l.has_rights("c", row.rights), row.c) << row.rights;
    // The word of a still contains the Author bits; the removed mark alone must deny each right.
    EXPECT_FALSE(l.has_rights("a", row.rights)) << row.rights;
  }
  // A group is granted only whole.
  l.set_permissions("c", 0x101);
  // 0x101 & 0x1C0 is 0x100: part of the group is present, so a test for a nonzero result would
  // grant the right by mistake.
  EXPECT_FALSE(l.has_rights("c", list::kRights1C0));

  std::vector<std::string> seen;
  // The first position already skips the removed "a". get_next_share moves the position to the
  // next active entry and sets it to -1 after the last, which is what ends this loop.
  for (int32_t position = l.get_first_share_position(); position != -1;) {
    std::string name;
    l.get_next_share(&position, &name, &word);
    seen.push_back(name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"b", "c"}));

  l.unshare("b");
  l.unshare("c");
  // All three entries are still in the list here, marked as removed; remove_unshared below is what
  // deletes them.
  EXPECT_EQ(l.get_first_share_position(), -1);
  EXPECT_EQ(l.get_share_count(), 0);
  l.remove_unshared();
  EXPECT_TRUE(l.get_entries().empty());
}

// Random names over a small alphabet with bytes above 0x7F, so that signed and unsigned
// comparison would disagree.
std::string random_name(std::mt19937& rng) {
  // Seven letters and lengths of one to three give 7 + 49 + 343 = 399 names, few enough that edits
  // often hit an existing entry. 'B' sorts before 'a', so a comparison ignoring case would show as
  // well.
  static const char kLetters[] = {'a', 'b', 'B', '\x7F', '\x80', '\xC3', '\xFF'};
  std::string name(1 + rng() % 3, 'a');
  for (char& c : name) c = kLetters[rng() % sizeof kLetters];
  return name;
}

uint32_t random_word(std::mt19937& rng, bool with_removed) {
  static const uint32_t kWords[] = {0x001, 0x1F3, 0xFFF, 0x1FFF, 0x030, 0x400};
  uint32_t word = kWords[rng() % 6];
  // About a quarter of the words get the mark when it is allowed.
  if (with_removed && rng() % 4 == 0) word |= kRemoved;
  return word;
}

TEST(ShareListTest, RandomEditsKeepTheOrderOfASortedMapAndLookupsEqualAScan) {
  // The standard fixes the output of mt19937 for a given seed, so a failing step can be
  // reproduced.
  std::mt19937 rng(17);
  list l;
  word_map reference;
  for (int step = 0; step < 3000; ++step) {
    const std::string name = random_name(rng);
    switch (rng() % 5) {
      case 0:
      case 1: {
        const uint32_t word = random_word(rng, true);
        l.set_permissions(name, word);
        reference[name] = word;
        break;
      }
      case 2:
        // Both sides report whether the name was present. An entry marked as removed counts as
        // present and is deleted too.
        EXPECT_EQ(l.remove(name), reference.erase(name) == 1);
        break;
      case 3:
        // unshare stops the program on a name that is not in the list, so it is called for known
        // names alone. On an entry already marked it must change nothing.
        if (reference.count(name) != 0) {
          l.unshare(name);
          reference[name] |= kRemoved;
        }
        break;
      default:
        // 60 of the 3000 steps are multiples of 50 and a fifth of those land in this case, so
        // about 12 sweeps run. Marked entries pile up in between and take part in the other edits.
        if (step % 50 == 0) {
          l.remove_unshared();
          std::erase_if(reference, [](const auto& e) { return (e.second & kRemoved) != 0; });
        }
        break;
    }
    // The entries in the map's order: std::string compares as unsigned bytes.
    std::vector<std::string> order;
    for (const auto& entry : reference) order.push_back(entry.first);
    // Checked before the words, since words_of would hide a wrong order or a repeated name.
    ASSERT_EQ(names_of(l), order);
    ASSERT_EQ(words_of(l), reference);
    // Every lookup agrees with a linear scan of the entries.
    const std::string probe = random_name(rng);
    const auto scan = std::find_if(l.get_entries().begin(), l.get_entries().end(),
                                   [&](const auto& e) { return e->get_user_name() == probe; });
    // A value no edit uses: it must survive the lookup of an absent name, which shows that the
    // output is left untouched.
    uint32_t word = 0xDEAD;
    const bool active = l.get_permissions(probe, &word);
    if (scan == l.get_entries().end()) {
      ASSERT_FALSE(active);
      ASSERT_EQ(word, 0xDEADu);
    } else {
      ASSERT_EQ(word, (*scan)->get_permissions());
      ASSERT_EQ(active, ((*scan)->get_permissions() & kRemoved) == 0);
    }
  }
  // Written and read back, the list passes the received shape whenever it has a Manager.
  const auto read = read_object<list>(write_object(l));
  EXPECT_TRUE(read->equals(l));
}

word_map random_words(std::mt19937& rng, bool with_removed) {
  word_map words;
  const int count = static_cast<int>(rng() % 6);
  // The right side of the assignment is evaluated first, so the word is drawn before the name. A
  // name drawn twice keeps the later word, and the map may then be smaller than `count`.
  for (int i = 0; i < count; ++i) words[random_name(rng)] = random_word(rng, with_removed);
  return words;
}

TEST(ShareListTest, TheChangeAppliedToTheOlderListGivesTheNewerOne) {
  std::mt19937 rng(23);
  for (int round = 0; round < 500; ++round) {
    const list older = list_of(random_words(rng, true));
    const list newer = list_of(random_words(rng, true));
    vaulder_object_share_list_change change;
    // Called on the newer list with the older one as argument; swapping them would describe the
    // opposite change.
    newer.make_change(older, change);
    list applied = older;
    // Removals go first. A changed word is recorded as a removal of the old entry and an addition
    // of the new one, and removal works by name, so in the other order it would delete the entry
    // just added. An empty array starts at -1 because reading from it is fatal.
    for (int32_t position = change.get_removals().empty() ? -1 : 0; position != -1;) {
      std::string name;
      uint32_t word = 0;
      bool removed = false;
      change.get_next_removal(&position, &name, &word, &removed);
      ASSERT_TRUE(applied.remove(name));
    }
    for (int32_t position = change.get_additions().empty() ? -1 : 0; position != -1;) {
      std::string name;
      uint32_t word = 0;
      bool removed = false;
      change.get_next_addition(&position, &name, &word, &removed);
      // The word comes back without bit 31 and the mark in a separate flag, so the two are joined
      // again here.
      applied.set_permissions(name, removed ? word | kRemoved : word);
    }
    // Whole words are compared, so an entry that differs in its removed mark alone must be part of
    // the change as well.
    ASSERT_EQ(words_of(applied), words_of(newer));
    // Nothing is recorded for an entry that stays as it was.
    const word_map old_words = words_of(older);
    for (const auto& e : change.get_additions()) {
      const auto it = old_words.find(e->get_user_name());
      ASSERT_TRUE(it == old_words.end() || it->second != e->get_permissions());
    }
  }
}

// combine_with and union_with written from the rules, over maps.
word_map reference_combine(word_map mine, const word_map& theirs) {
  // Gives the word of a member that is present and not removed, otherwise null. The pointer leads
  // into the map, so it shows the entry as it is at that moment.
  const auto active = [](const word_map& m, const std::string& n) {
    const auto it = m.find(n);
    return it != m.end() && (it->second & kRemoved) == 0 ? &it->second : nullptr;
  };
  // Taken before the loops, because the second one inserts into `mine`. The first list combined
  // into an empty one is copied unmarked; if that list had no active entry, `mine` stays empty and
  // the next list counts as the first.
  const bool was_empty = mine.empty();
  for (auto& [name, word] : mine) {
    if ((word & kRemoved) == 0 && active(theirs, name) == nullptr) word |= list::kPartialMark;
  }
  for (const auto& [name, o] : theirs) {
    if ((o & kRemoved) != 0) continue;
    // Null for a removed entry of `mine` too, which an active one from `theirs` then replaces.
    const uint32_t* c = active(mine, name);
    uint32_t word = 0;
    if (c != nullptr) {
      // The mask clears the top three bits, the removed, partial and or-better marks, so that the
      // bare rights are compared.
      const uint32_t a = o & 0x1FFFFFFF;
      const uint32_t b = *c & 0x1FFFFFFF;
      // The smaller word wins, and the or-better mark sticks once set: 0xFFF with 0x1F3 gives
      // 0x200001F3, and a further 0x1F3 leaves that unchanged although the rights are now equal.
      word = (a < b ? a : b) |
             ((a != b || (*c & list::kOrBetterMark) != 0) ? list::kOrBetterMark : 0) |
             (*c & list::kPartialMark);
    } else {
      word = was_empty ? o : o | list::kPartialMark;
    }
    mine[name] = word;
  }
  return mine;
}

word_map reference_union(word_map mine, const word_map& theirs) {
  for (const auto& [name, o] : theirs) {
    if ((o & kRemoved) != 0) continue;
    const auto it = mine.find(name);
    if (it != mine.end() && (it->second & kRemoved) == 0) {
      // The numerically larger word is taken, not the union of the bits: 0x030 and 0x400 give
      // 0x400, not 0x430. The marks of both sides are dropped.
      it->second = std::max(it->second & 0x1FFFFFFF, o & 0x1FFFFFFF);
    } else {
      // Covers a new name as well as one marked as removed here; the word is taken whole.
      mine[name] = o;
    }
  }
  return mine;
}

TEST(ShareListTest, CombiningAndUnitingRandomListsAgreeWithTheReference) {
  std::mt19937 rng(31);
  for (int round = 0; round < 300; ++round) {
    list combined;
    list united;
    word_map combined_reference;
    word_map united_reference;
    const int lists = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < lists; ++i) {
      const word_map words = random_words(rng, true);
      combined.combine_with(list_of(words));
      united.union_with(list_of(words));
      combined_reference = reference_combine(combined_reference, words);
      united_reference = reference_union(united_reference, words);
      // Compared after each list, since each result is the input of the next step and a mistake
      // could be covered up later.
      ASSERT_EQ(words_of(combined), combined_reference);
      ASSERT_EQ(words_of(united), united_reference);
    }
  }
}

TEST(ShareListTest, TheCombinedUnitedAndUpdatedExamples) {
  list combined;
  combined.combine_with(list_of({{"alice", 0xFFF}}));
  combined.combine_with(list_of({{"alice", 0x1F3}, {"bob", 0x001}}));
  // alice has 0xFFF and 0x1F3, so the smaller word with the or-better mark 0x20000000. bob is
  // missing from the first list, so his word gets the partial mark 0x40000000.
  EXPECT_EQ(words_of(combined), (word_map{{"alice", 0x200001F3}, {"bob", 0x40000001}}));

  list united = list_of({{"alice", 0x001}});
  united.union_with(list_of({{"alice", 0x1F3}}));
  EXPECT_EQ(words_of(united), (word_map{{"alice", 0x1F3}}));

  const struct {
    word_map mine;
    word_map theirs;
    bool changed;
    word_map result;
  } rows[] = {
      {{{"a", 0xFFF}}, {{"a", 0xFFF}}, false, {{"a", 0xFFF}}},
      // An active member gone there is deleted; a removed one stays.
      {{{"a", 0xFFF}, {"b", 0x1}, {"c", 0x80000001}},
       {{"a", 0xFFF}},
       true,
       {{"a", 0xFFF}, {"c", 0x80000001}}},
      // New and changed words are taken, editing marks and removed entries there are not.
      {{{"a", 0xFFF}, {"b", 0x1}},
       {{"a", 0xFFF}, {"b", 0x1F3}, {"c", 0x40000001}, {"d", 0x80000001}, {"e", 0x1}},
       true,
       {{"a", 0xFFF}, {"b", 0x1F3}, {"e", 0x1}}},
  };
  for (const auto& row : rows) {
    list l = list_of(row.mine);
    // The return value must be false when nothing was altered, as in the first row, where both
    // lists are the same.
    EXPECT_EQ(l.update_from(list_of(row.theirs)), row.changed);
    EXPECT_EQ(words_of(l), row.result);
  }
}

// The SHA-1 the crypto manager computes over what `feed` gives its hash context.
bytes manager_sha1(
    const std::function<void(vaulder_crypto_manager&, const list::hash_reference&)>& feed) {
  vaulder_crypto_manager& manager = fixture_office::at_level(0).manager();
  list::hash_reference hash;
  manager.initialize_sha1_hash(hash);
  // Runs between initialize and finalize on the same context, so the digest covers just the bytes
  // that `feed` adds.
  feed(manager, hash);
  ClearBuffer digest;
  manager.finalize_hash(hash, digest);
  return bytes_of(digest);
}

TEST(ShareListTest, TheDigestFeedsAreTheGoldenBytes) {
  // make_change from [alice 0x1F3] to [alice 0xFFF, bob 0x001].
  const list older = list_of({{"alice", 0x1F3}});
  const list newer = list_of({{"alice", 0xFFF}, {"bob", 0x001}});
  vaulder_object_share_list_change change;
  newer.make_change(older, change);
  // The additions are alice with her new word and bob; the removal is alice with her old word.
  ASSERT_EQ(change.get_additions().size(), 2u);
  ASSERT_EQ(change.get_removals().size(), 1u);
  // Additions first, then four 0xFF bytes as a separator, then removals. Each entry is its name,
  // with no length or terminator, followed by the word as four little-endian bytes: 0xFFF becomes
  // FF 0F 00 00.
  const bytes change_feed = concat({bytes{'a', 'l', 'i', 'c', 'e'},
                                    {0xFF, 0x0F, 0, 0},
                                    bytes{'b', 'o', 'b'},
                                    {0x01, 0, 0, 0},
                                    {0xFF, 0xFF, 0xFF, 0xFF},
                                    bytes{'a', 'l', 'i', 'c', 'e'},
                                    {0xF3, 0x01, 0, 0}});
  EXPECT_EQ(manager_sha1([&](auto& m, const auto& h) { change.hash_into(m, h); }),
            records_testing::openssl_digest(EVP_sha1(), change_feed));

  // A removed mark never reaches the feeds: bit 31 is cleared, the entry stays.
  list all_removed = list_of({{"alice", 0x80000FFF}, {"bob", 0x80000001}});
  // Four different bytes, so the feed shows the byte order of the version, which comes before the
  // entries.
  all_removed.set_list_version(0x01020304);
  const bytes list_feed = concat({{0x04, 0x03, 0x02, 0x01},
                                  bytes{'a', 'l', 'i', 'c', 'e'},
                                  {0xFF, 0x0F, 0, 0},
                                  bytes{'b', 'o', 'b'},
                                  {0x01, 0, 0, 0}});
  EXPECT_EQ(manager_sha1([&](auto& m, const auto& h) { all_removed.hash_into(m, h); }),
            records_testing::openssl_digest(EVP_sha1(), list_feed));

  vaulder_object_share_list_change removal;
  // With no additions the separator is still fed, so the same entry as an addition would give
  // another digest.
  removal.remove(0x80000001, "bob");
  EXPECT_EQ(
      manager_sha1([&](auto& m, const auto& h) { removal.hash_into(m, h); }),
      records_testing::openssl_digest(
          EVP_sha1(), concat({{0xFF, 0xFF, 0xFF, 0xFF}, bytes{'b', 'o', 'b'}, {1, 0, 0, 0}})));
  int32_t position = 0;
  std::string name;
  uint32_t word = 0;
  bool removed = false;
  removal.get_next_removal(&position, &name, &word, &removed);
  EXPECT_EQ(word, 1u);
  EXPECT_TRUE(removed);
  EXPECT_EQ(position, -1);
}

TEST(ShareListTest, TrustWalksEveryEntryAndCountsUnknownUsersAsUntrusted) {
  vaulder_user_info users;
  for (const auto& [name, level] :
       std::vector<std::pair<std::string, int32_t>>{{"full", 3}, {"indirect", 2}, {"none", 1}}) {
    auto user = std::make_unique<vaulder_user>();
    user->set_username(name);
    // Set directly, so no signatures or trust calculation take part in this test.
    user->get_trust_path().level = level;
    users.add(std::move(user));
  }
  const struct {
    word_map entries;
    int32_t level;
    std::vector<std::string> untrusted;
    bool logged;
  } rows[] = {
      {{{"full", 0xFFF}}, 3, {}, false},
      {{{"full", 0xFFF}, {"indirect", 0x80000001}}, 2, {}, false},
      {{{"full", 0xFFF}, {"indirect", 0x1}, {"none", 0x80000001}}, 1, {"none"}, false},
      {{{"ghost", 0x1}, {"full", 0xFFF}, {"none", 0x1}}, 1, {"none", "ghost"}, true},
  };
  for (const auto& row : rows) {
    const list l = list_of(row.entries);
    log_capture log;
    // The level of a list is the lowest among its entries, removed ones included: full with a
    // removed "indirect" gives 2.
    EXPECT_EQ(l.get_trust_level(users), row.level);
    // The leftover name must be gone afterwards: the call replaces the contents of the vector
    // instead of appending.
    std::vector<std::string> names = {"stale"};
    l.get_untrusted_users(users, &names);
    // In the last row "ghost" sorts before "none" in the list but is expected after it: the known
    // untrusted user comes first, the unknown one follows.
    EXPECT_EQ(names, row.untrusted);
    {
      const std::vector<std::string> lines = log.lines();
      // One unknown user must give exactly one line, although both queries ran under this capture.
      EXPECT_EQ(std::count(lines.begin(), lines.end(),
                           "vaulder_object_share_list::get_trust_level: unknown user"),
                row.logged ? 1 : 0);
    }
  }
}

TEST(ShareListDeathTest, BrokenInvariantsOfIterationAndEditingStop) {
  list l = list_of({{"a", 0x80000FFF}, {"b", 0xFFF}});
  int32_t position = 0;
  std::string name;
  uint32_t word = 0;
  // Position 0 is the removed "a". A position has to come from get_first_share_position or a
  // previous step, and those skip removed entries.
  EXPECT_VAULDER_FATAL(l.get_next_share(&position, &name, &word),
                       "Function: vaulder_object_share_list::get_next_share\n");
  EXPECT_VAULDER_FATAL(l.unshare("c"), "Function: vaulder_object_share_list::unshare\n");
  vaulder_object_share_list_change change;
  // 0x20000001 carries the or-better mark, which exists while lists are combined and has no place
  // in a recorded change.
  EXPECT_VAULDER_FATAL(change.add(0x20000001, "a"),
                       "Function: vaulder_object_share_list_change::add\n");
  bool removed = false;
  // Nothing was added to the change, so position 0 is already past its end.
  EXPECT_VAULDER_FATAL(change.get_next_addition(&position, &name, &word, &removed),
                       "Function: vaulder_object_share_list_change::get_next_addition\n");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
