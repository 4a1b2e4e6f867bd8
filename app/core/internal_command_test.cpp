/*
 * Checks the command lookup against a second, independently written table held as text, then
 * checks the area-dependent ids case by case. The text is parsed into a map from id to number, and
 * that map judges both the lookup, over every 16-bit id, and the listing that CommandTable
 * returns.
 */
#include "app/core/internal_command.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace vaulder_app {
namespace {

// The command table as the menus' designers wrote it: number and ids, three columns a row; a
// range "a-b" gives every id from a to b.
constexpr char kReference[] =
    "0 32773 | 33 32807 | 66 32818\n"
    "1 32774 | 34 32777 | 67 32819\n"
    "2 32860 | 35 32895 | 68 32820\n"
    "3 32872 | 36 32808 | 69 32835\n"
    "4 32779 | 37 32809 | 70 32821\n"
    "5 32875-32880 | 38 32810 | 71 32830\n"
    "6 32863 | 39 32867 | 72 32831\n"
    "7 32775 | 40 32811 | 73 32866\n"
    "8 32813 | 41 32812 | 74 32832\n"
    "9 32848 | 42 32815 | 75 32833\n"
    "10 32798 | 43 61219 | 76 32834\n"
    "11 32887 | 44 61220 | 77 32843\n"
    "12 32888 | 45 32790 | 78 32846\n"
    "13 32793 | 46 32791 | 79 32859\n"
    "14 32796 | 47 32787 | 80 32896\n"
    "15 32797, 50001-51001 | 48 32865 | 81 32782\n"
    "16 32778 | 49 32828 | 82 61213\n"
    "17 32794 | 50 32816 | 83 32898\n"
    "18 32841 | 51 32817 | 84 32870\n"
    "19 32802 | 52 32839 | 85 32868\n"
    "20 32849 | 53 32852 | 86 32829\n"
    "21 32850 | 54 32847 | 87 32869\n"
    "22 32851 | 55 32897 | 88 32772\n"
    "23 32788 | 56 32856 | 89 none\n"
    "24 32795 | 57 32776 | 90 32861\n"
    "25 32824 | 58 32889 | 91 32862\n"
    "26 32822 | 59 32909 | 92 61214\n"
    "27 32823 | 60 32871 | 93 32780\n"
    "28 32825 | 61 32781 | 94 32891\n"
    "29 32826 | 62 32873 | 95 32890\n"
    "30 32785 | 63 32899 | 96 32893\n"
    "31 32804 | 64 32827 | 97 32892\n"
    "32 32805 | 65 32857 | 98 32894\n";

// Splits each row at the bars, then reads a number and its ids from each cell. The cell "15 32797,
// 50001-51001" yields 1002 entries, all mapped to 15.
std::map<uint32_t, int32_t> ReferenceTable() {
  std::map<uint32_t, int32_t> table;
  std::istringstream rows(kReference);
  std::string row;
  while (std::getline(rows, row)) {
    std::istringstream cells(row);
    std::string cell;
    while (std::getline(cells, cell, '|')) {
      std::istringstream words(cell);
      int32_t number;
      words >> number;
      std::string ids;
      while (words >> ids) {
        if (ids.back() == ',') ids.pop_back();
        // Leaves number 89 without an entry, as no id maps to it outside the user list.
        if (ids == "none") continue;
        const size_t dash = ids.find('-');
        // Without a dash, `dash` is npos and substr takes the whole word, so a single id becomes a
        // range of one.
        const uint32_t first = std::stoul(ids.substr(0, dash));
        const uint32_t last = dash == std::string::npos ? first : std::stoul(ids.substr(dash + 1));
        for (uint32_t id = first; id <= last; ++id) table[id] = number;
      }
    }
  }
  return table;
}

TEST(InternalCommandTest, EveryIdOfTheTableMapsToItsNumberAndNoOtherIdDoes) {
  const auto reference = ReferenceTable();
  // Guards the parser before its result is relied on: 98 numbers have ids, the status range adds
  // five more, which makes 103, and the New range adds 1001.
  ASSERT_EQ(reference.size(), 103u + 1001u);
  for (uint32_t id = 0; id <= 65535; ++id) {
    // A value the lookup can't produce, so a path that leaves `number` unset fails the checks.
    int32_t number = 1234;
    const bool found = GetInternalCommand(id, number);
    const auto it = reference.find(id);
    SCOPED_TRACE(id);
    if (it == reference.end()) {
      ASSERT_FALSE(found);
      ASSERT_EQ(number, -1);
    } else {
      ASSERT_TRUE(found);
      ASSERT_EQ(number, it->second);
    }
  }
  // The listing the menus use holds the same ids, the New range by its first id.
  size_t count = 0;
  const CommandTableEntry* table = CommandTable(count);
  std::set<uint32_t> listed;
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(reference.at(table[i].id), table[i].number) << table[i].id;
    listed.insert(table[i].id);
  }
  // A repeated id would collapse in the set and make it smaller than `count`.
  EXPECT_EQ(listed.size(), count);
  // The New range's 1001 ids count as one row in the listing, so 1104 becomes 104.
  EXPECT_EQ(count, reference.size() - 1000u);
}

// kIdConnect serves as the counterexample: it has no number in any area here, yet the general
// lookup finds it, while the three context ids behave the other way round.
TEST(InternalCommandTest, ContextIdsTakeTheActiveAreasNumber) {
  const struct {
    uint32_t id;
    int32_t by_area[5];  // no area, documents, messages, backup jobs, users
  } cases[] = {
      {kIdDelete, {-1, 53, 64, 87, -1}},
      {kIdSelectAll, {-1, 56, 65, 84, 89}},
      {kIdSearch, {63, 63, 83, 63, 63}},
      {kIdConnect, {-1, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsContextCommand(c.id), c.id != kIdConnect);
    for (int32_t area = 0; area <= 4; ++area) {
      EXPECT_EQ(ContextCommandNumber(c.id, area), c.by_area[area]) << c.id << " area " << area;
    }
    int32_t number;
    EXPECT_EQ(GetInternalCommand(c.id, number), c.id == kIdConnect);
  }
}

}  // namespace
}  // namespace vaulder_app
