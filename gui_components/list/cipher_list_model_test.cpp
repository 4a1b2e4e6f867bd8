/*
 * Drives CipherListModel through its public setters, getters, sorting and Qt signals, with a fixed
 * random source and clock so that the mask and the date texts are the same on each run. The
 * fixture sets up seven columns of different kinds; tests then call InitRows or Fill, change
 * cells, and compare what data(), the getters or the signal spies report. A storage peer, a friend
 * of the model, reads the raw table to show that values are kept masked. The last test checks that
 * misuse stops the process with the operation's name.
 */
#include "gui_components/list/cipher_list_model.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLocale>
#include <QSignalSpy>
#include <algorithm>
#include <cstdio>

#include "engine/base/log.h"
#include "engine/base/test_time_zone.h"
#include "testing/support/log_capture.h"

namespace vaulder_gui {

// Reads the model's storage as the bytes it holds in memory.
class CipherListModelStoragePeer {
 public:
  // The table holds only pointers to the texts, so the text blocks are appended after it. A block
  // is read only once the column is known to hold text, because the value bytes of other kinds are
  // not a pointer.
  static std::string AllBytes(const CipherListModel& model) {
    std::string bytes(reinterpret_cast<const char*>(model.table_.data()),
                      model.table_.size() * sizeof(CipherListModel::Slot));
    for (int32_t r = 0; r < model.rows_; ++r) {
      for (int32_t c = 0; c < model.ColumnCount(); ++c) {
        if (const uint8_t* block = CipherListModel::TextBlock(model.CellAt(r, c));
            block != nullptr &&
            (model.Kind(c) == ColumnKind::kText || model.Kind(c) == ColumnKind::kSubject)) {
          bytes.append(reinterpret_cast<const char*>(block), 1u + block[0]);
        }
      }
    }
    return bytes;
  }
};

namespace {

// Hands out the given bytes in turn and starts over at the end; the position carries on from one
// Fill to the next. Needs at least one byte, since the position is taken modulo their number.
class FixedRandom final : public platform::RandomSource {
 public:
  explicit FixedRandom(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Fill(uint8_t* buffer, size_t length) override {
    for (size_t i = 0; i < length; ++i) buffer[i] = bytes_[next_++ % bytes_.size()];
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t next_ = 0;
};

// Column positions in AllKinds, so the two must stay in the same order. kCount is the integer
// column titled "Count", index 6, and not the number of columns, which is 7.
enum Col { kName, kSubject, kModified, kSize, kIcon, kProgress, kCount };

std::vector<ColumnDescription> AllKinds() {
  return {{ColumnKind::kText, "Name", -1, 120, false, false},
          {ColumnKind::kSubject, "Subject", -1, 160, true, false},
          {ColumnKind::kDateTimeToday, "Modified", -1, 120, true, false},
          {ColumnKind::kSize, "Size", -1, 80, false, false},
          {ColumnKind::kImage, "ignored", 3, 0, false, false},
          {ColumnKind::kProgress, "Progress", -1, 100, false, false},
          {ColumnKind::kInteger, "Count", -1, 60, false, false}};
}

class CipherListModelTest : public ::testing::Test {
 protected:
  // The mask is a non-zero byte from the source, so 0x5A is the only one here that can serve. With
  // -1 as first sort column, the list starts out sorted by the tie-break column, the name.
  CipherListModelTest() : random_({0, 0, 0x5A}), clock_(1797253200), model_(random_, clock_) {
    model_.InitColumns(kName, AllKinds(), -1, true);
  }
  // Rows named by `names`, user value = position + 1.
  void Fill(const std::vector<std::string>& names) {
    // The cells are set with filling true, right after InitRows, so no row is marked as changed.
    // User values start at 1 because 0 means none and is never found by look-up.
    model_.InitRows(static_cast<int32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      model_.SetRowUserData(static_cast<int32_t>(i), static_cast<int64_t>(i + 1));
      model_.SetText(static_cast<int32_t>(i), kName, names[i], true);
    }
  }
  // Reads the rows from the top, which is the order shown, so tests can compare it with the
  // expected list after a sort.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32_t r = 0; r < model_.RowCount(); ++r) names.push_back(model_.GetItemText(r, kName));
    return names;
  }
  // The model is given references to the random source and the clock, so both must be declared
  // before it: they are then built first and destroyed last.
  FixedRandom random_;
  platform::FakeClock clock_;
  CipherListModel model_;
};

TEST_F(CipherListModelTest, CellsReadAsTheirColumnKindShowsThem) {
  // The expected date texts depend on the time zone and on the default locale, so both are fixed
  // before any cell is shown.
  vaulder::ScopedTimeZone zone("UTC");
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  model_.InitRows(1);
  const int64_t now = clock_.Now();  // 2026-12-14 13:00:00 UTC
  // All cases use the same row, and later ones overwrite earlier ones in the same column. With now
  // at 13:00, a minute earlier shows as 12:59 PM. 1023 is still below one kilobyte, and 1536
  // bytes, one and a half, shows the whole part only.
  const struct {
    const char* name;
    std::function<void()> set;
    int column;
    const char* shown;
  } cases[] = {
      {"text", [&] { model_.SetText(0, kName, "Plan.doc", false); }, kName, "Plan.doc"},
      {"subject keeps its mark", [&] { model_.SetText(0, kSubject, "RE: Budget", false); },
       kSubject, "RE: Budget"},
      {"today: time only", [&] { model_.SetDate(0, kModified, now - 60, false); }, kModified,
       "12:59 PM"},
      {"yesterday: date and time", [&] { model_.SetDate(0, kModified, now - 86400, false); },
       kModified, "12/13/2026 1:00 PM"},
      {"no date", [&] { model_.SetDate(0, kModified, 0, false); }, kModified, ""},
      {"bytes", [&] { model_.SetSize(0, kSize, 1023, false); }, kSize, "1023 bytes"},
      {"kilobytes", [&] { model_.SetSize(0, kSize, 1536, false); }, kSize, "1 KB"},
      {"unknown size", [&] { model_.SetSize(0, kSize, -1, false); }, kSize, ""},
      {"image: no text", [&] { model_.SetImage(0, kIcon, 4, false); }, kIcon, ""},
      {"progress: drawn, no text", [&] { model_.SetProgress(0, kProgress, 0.5, -1, false); },
       kProgress, ""},
      {"integer", [&] { model_.SetInteger(0, kCount, -42, false); }, kCount, "-42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    EXPECT_EQ(model_.data(model_.index(0, c.column), Qt::DisplayRole).toString().toStdString(),
              c.shown);
  }
  // The default locale is shared by the whole process, so it is put back for the tests that
  // follow.
  QLocale::setDefault(QLocale::system());
  // The image and the progress cell show no text, so their values are checked through the getter
  // and the role instead.
  EXPECT_EQ(model_.GetItemImage(0, kIcon), 4);
  EXPECT_EQ(model_.data(model_.index(0, kProgress), CipherListModel::kProgressRole).toPointF(),
            QPointF(0.5, -1));
  EXPECT_EQ(model_.headerData(kIcon, Qt::Horizontal, Qt::DisplayRole).toString(), "");
  EXPECT_EQ(model_.headerData(kSize, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignRight,
            Qt::AlignRight);
}

TEST_F(CipherListModelTest, SubjectsSortWithoutTheirMarkThenByTieBreakAndUserValue) {
  model_.InitRows(4);
  const char* subjects[] = {"RE: Budget", "fwd:Budget", "Budget", "Agenda"};
  const char* names[] = {"b", "a", "a", "z"};
  for (int r = 0; r < 4; ++r) {
    // User values fall as the rows go down: 10, 9, 8, 7. Rows 1 and 2 agree in subject and name,
    // so they must swap to 8, 9; merely keeping their old order would give 9, 8 and fail.
    model_.SetRowUserData(r, 10 - r);
    model_.SetText(r, kSubject, subjects[r], true);
    model_.SetText(r, kName, names[r], true);
  }
  model_.Sort(kSubject, true);
  std::vector<int64_t> ids;
  for (int r = 0; r < 4; ++r) ids.push_back(model_.GetRowUserData(r));
  // Agenda; then the three equal subjects by name (a, a, b), the two a's by user value.
  EXPECT_EQ(ids, (std::vector<int64_t>{7, 8, 9, 10}));
  model_.Sort(kSubject, false);
  ids.clear();
  for (int r = 0; r < 4; ++r) ids.push_back(model_.GetRowUserData(r));
  // Descending reverses the subject only; ties still ascend.
  EXPECT_EQ(ids, (std::vector<int64_t>{8, 9, 10, 7}));
}

TEST_F(CipherListModelTest, SortingKeepsSelectionAndCurrentRowOnTheirRows) {
  Fill({"delta", "alpha", "echo", "charlie", "bravo"});
  QItemSelectionModel selection(&model_);
  selection.select(model_.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection.select(model_.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // NoUpdate moves the current row to "bravo" without selecting it, so current row and selection
  // are checked apart from each other.
  selection.setCurrentIndex(model_.index(4, 0), QItemSelectionModel::NoUpdate);
  model_.Sort(kName, true);
  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "echo"}));
  std::vector<std::string> selected;
  for (const QModelIndex& i : selection.selectedRows()) {
    selected.push_back(model_.GetItemText(i.row(), kName));
  }
  // The order in which selectedRows lists the rows is not part of the check, so the names are
  // sorted before comparing.
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{"charlie", "delta"}));
  EXPECT_EQ(model_.GetItemText(selection.currentIndex().row(), kName), "bravo");
  EXPECT_EQ(model_.FindRowByUserData(1), 3);  // "delta" was row 0
}

TEST_F(CipherListModelTest, NamesSortByTheirNumbers) {
  // Compared character by character, "document 12" would come before "document 2". Here the digits
  // count as numbers, 1, 2, 2, 12, the capital D makes no difference, and the extra "b" puts "02b"
  // after "2".
  Fill({"document 12", "document 2", "Document 1", "document 02b"});
  model_.Sort(kName, true);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Document 1", "document 2", "document 02b", "document 12"}));
}

// Rows move whole however the order cycles through them: every cell stays with its row's
// record, whichever column is sorted, texts and empty texts alike.
TEST_F(CipherListModelTest, SortingMovesEveryRowWholeThroughAnyOrder) {
  constexpr int32_t kRows = 257;
  model_.InitRows(kRows);
  // Distinct dates in a scrambled order (97 is prime to 257): many cycles of many lengths.
  const auto date_of = [](int32_t r) { return static_cast<int64_t>(r * 97 % kRows); };
  for (int32_t r = 0; r < kRows; ++r) {
    const int64_t date = date_of(r);
    // Everything else in a row is derived from its date, so a row can be checked from the date
    // alone wherever it ends up. Date 34 gives user value 1034, name "n34", size 102, image 6,
    // progress 0.5 and no bold.
    model_.SetRowUserData(r, 1000 + date);
    // Every fifth row has no name.
    model_.SetText(r, kName, date % 5 == 0 ? std::string() : "n" + std::to_string(date), true);
    model_.SetText(r, kSubject, "s" + std::to_string(date), true);
    model_.SetDate(r, kModified, date, true);
    model_.SetSize(r, kSize, date * 3, true);
    model_.SetImage(r, kIcon, static_cast<int32_t>(date % 7), true);
    // Quarters are exact in a float, so the value can later be compared for equality after being
    // stored as one.
    model_.SetProgress(r, kProgress, static_cast<double>(date % 4) / 4, -1, true);
    model_.SetRowBold(r, date % 2 == 1, true);
  }
  // Recomputes each row's cells from its date; a cell left behind by a move would disagree. A
  // failed ASSERT leaves only this lambda, and the test itself goes on.
  const auto rows_whole = [this] {
    for (int32_t r = 0; r < kRows; ++r) {
      const int64_t date = model_.GetItemDate(r, kModified);
      SCOPED_TRACE(date);
      ASSERT_EQ(model_.GetRowUserData(r), 1000 + date);
      ASSERT_EQ(model_.GetItemText(r, kName),
                date % 5 == 0 ? std::string() : "n" + std::to_string(date));
      ASSERT_EQ(model_.GetItemText(r, kSubject), "s" + std::to_string(date));
      ASSERT_EQ(model_.GetItemSize(r, kSize), date * 3);
      ASSERT_EQ(model_.GetItemImage(r, kIcon), date % 7);
      ASSERT_EQ(model_.GetItemProgress(r, kProgress).first, static_cast<double>(date % 4) / 4);
      ASSERT_EQ(model_.GetRowBold(r), date % 2 == 1);
    }
  };
  model_.Sort(kModified, false);
  rows_whole();
  // Descending dates run from 256 in row 0 down to 0 in row 256.
  for (int32_t r = 0; r < kRows; ++r) EXPECT_EQ(model_.GetItemDate(r, kModified), kRows - 1 - r);
  model_.Sort(kName, true);
  rows_whole();
  // The empty names first (by user value), then the names by their numbers.
  std::vector<int64_t> expected;
  // Dates divisible by five have no name: 0, 5, up to 255, which makes 52 rows at the top. The
  // other 205 follow in rising order, as "n2" sorts before "n11".
  for (int64_t date = 0; date < kRows; date += 5) expected.push_back(date);
  for (int64_t date = 0; date < kRows; ++date) {
    if (date % 5 != 0) expected.push_back(date);
  }
  for (int32_t r = 0; r < kRows; ++r) {
    EXPECT_EQ(model_.GetItemDate(r, kModified), expected[static_cast<size_t>(r)]) << r;
  }
  model_.Sort(kIcon, true);
  rows_whole();
  for (int32_t r = 1; r < kRows; ++r) {
    EXPECT_LE(model_.GetItemImage(r - 1, kIcon), model_.GetItemImage(r, kIcon));
  }
  // Image 0, no name and the lowest user value: date 0 leads; the look-ups follow the rows.
  EXPECT_EQ(model_.FindRowByUserData(1000), 0);
  EXPECT_EQ(model_.GetItemDate(model_.FindRowByUserData(1000 + 36), kModified), 36);
}

TEST_F(CipherListModelTest, RedisplayReSortsOnlyWhenTheSortColumnChanged) {
  Fill({"a", "b", "c"});
  for (int r = 0; r < 3; ++r) model_.SetDate(r, kModified, 100 + r, true);
  // InitRows asked for a full sort. Sorting here settles that and makes the date the sort column;
  // otherwise the first Redisplay would re-sort instead of reporting one row.
  model_.Sort(kModified, true);
  // The spies are attached after the first sort, so that its signals are not counted.
  QSignalSpy layout(&model_, &QAbstractItemModel::layoutChanged);
  QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);

  model_.SetSize(1, kSize, 5, false);  // not the sort column: that row alone is redrawn
  model_.Redisplay();
  EXPECT_EQ(layout.count(), 0);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
  EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 1);

  model_.SetDate(0, kModified, 100, false);  // the same value: nothing to re-sort
  model_.SetSize(2, kSize, 7, false);        // a second row: all rows are redrawn
  model_.Redisplay();
  EXPECT_EQ(layout.count(), 0);
  ASSERT_EQ(changed.count(), 2);
  // The second argument of dataChanged is the bottom right corner; row 2 is the last row, so the
  // report reaches the end of the list.
  EXPECT_EQ(changed.at(1).at(1).toModelIndex().row(), 2);

  model_.SetDate(0, kModified, 500, false);  // the sort column changed: re-sort
  EXPECT_TRUE(model_.ResortNeeded());
  model_.Redisplay();
  // The re-sort is announced by layoutChanged alone; the count of dataChanged is still 2 at the
  // end of the test.
  EXPECT_EQ(layout.count(), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(model_.ChangedRowMark(), -1);

  model_.Redisplay();  // nothing marked: nothing happens
  EXPECT_EQ(layout.count(), 1);
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(CipherListModelTest, APlantedValueIsNeverInClearInTheStorage) {
  const std::string secret = "Merger with Orrinvale";
  // Eight different bytes, so that a copy in clear could hardly be mistaken for other data in the
  // table.
  const int64_t size = 0x1122334455667788;
  model_.InitRows(2);
  model_.SetText(1, kSubject, secret, false);
  model_.SetSize(1, kSize, size, false);
  model_.SetInteger(0, kCount, size, false);
  std::string size_bytes(8, '\0');
  // Copying the value's own bytes gives the pattern in the machine's byte order, just as an
  // unmasked cell would hold it.
  memcpy(size_bytes.data(), &size, 8);
  const std::string storage = CipherListModelStoragePeer::AllBytes(model_);
  EXPECT_EQ(storage.find(secret), std::string::npos);
  EXPECT_EQ(storage.find(size_bytes), std::string::npos);
  // Looks for the tail of the text too, which would catch a text masked only at its beginning.
  EXPECT_EQ(storage.find("Orrinvale"), std::string::npos);
  // The values read back unmasked.
  EXPECT_EQ(model_.GetItemText(1, kSubject), secret);
  EXPECT_EQ(model_.GetItemSize(1, kSize), size);
  // Sorting unmasks the texts into its own keys and moves the rows; the stored texts must still be
  // masked afterwards.
  model_.Sort(kSubject, true);
  EXPECT_EQ(CipherListModelStoragePeer::AllBytes(model_).find(secret), std::string::npos);
}

TEST_F(CipherListModelTest, RowsAddDeleteAndAreFoundByUserValue) {
  Fill({"a", "b", "c"});
  // Rows 0 and 2 now both hold 1, row 1 holds 2.
  model_.SetRowUserData(2, 1);  // two rows with value 1: the later one is found
  EXPECT_EQ(model_.FindRowByUserData(1), 2);
  EXPECT_EQ(model_.FindRowByUserData(0), -1);
  // A new row goes to the end, so its index is the old row count. Its cells start out as empty
  // text, 0 and image -1.
  const int32_t added = model_.AddRow();
  EXPECT_EQ(added, 3);
  EXPECT_EQ(model_.GetItemText(added, kName), "");
  EXPECT_EQ(model_.GetItemSize(added, kSize), 0);
  EXPECT_EQ(model_.GetItemImage(added, kName), -1);
  // The rows below move up by one: "b" with value 2 is now row 0 and "c" with value 1 is row 1.
  // Look-ups must give the new positions.
  model_.DeleteRow(0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", ""}));
  EXPECT_EQ(model_.FindRowByUserData(1), 1);
  EXPECT_EQ(model_.FindRowByUserData(2), 0);
  EXPECT_EQ(model_.ChangedRowMark(), CipherListModel::kSeveralRows);
}

TEST_F(CipherListModelTest, UserValuesChangedBetweenLookUpsAreFoundAtOnce) {
  Fill({"a", "b", "c"});
  // A look-up before the changes makes sure that later ones cannot pass merely because nothing had
  // been looked up yet.
  ASSERT_EQ(model_.FindRowByUserData(1), 0);
  const int32_t added = model_.AddRow();
  // Each step changes one row's value, then every value is looked up again.
  const struct {
    int32_t row;
    int64_t value;
    std::vector<std::pair<int64_t, int32_t>> found;  // value, row (-1 none)
  } steps[] = {
      {added, 2, {{1, 0}, {2, 3}, {3, 2}}},  // a later row with the same value wins
      {2, 7, {{3, -1}, {7, 2}}},             // the old value is gone
      {0, 7, {{1, -1}, {7, 2}}},             // an earlier row does not win
      {2, 0, {{7, 0}, {0, -1}}},             // the other holder shows again
      {added, 9, {{2, 1}, {9, 3}}},
      {2, 9, {{9, 3}}},  // a row without a value takes one a later row holds
  };
  for (const auto& step : steps) {
    model_.SetRowUserData(step.row, step.value);
    for (const auto& [value, row] : step.found) {
      EXPECT_EQ(model_.FindRowByUserData(value), row)
          << "value " << value << " after row " << step.row << " = " << step.value;
    }
  }
}

TEST_F(CipherListModelTest, OnDemandRowsAreFilledOnceWhenFirstNeeded) {
  Fill({"", ""});
  int calls = 0;
  model_.SetOnDemandCallback([&](int64_t user_value) {
    ++calls;
    // Fill gave row r the user value r + 1, so the callback finds its row by subtracting one. It
    // sets the text as filling, which marks nothing for redisplay.
    model_.SetText(static_cast<int32_t>(user_value - 1), kName,
                   "loaded " + std::to_string(user_value), true);
  });
  model_.SetRowOnDemand(1);
  EXPECT_EQ(model_.data(model_.index(0, kName), Qt::DisplayRole).toString(), "");
  EXPECT_EQ(model_.data(model_.index(1, kName), Qt::DisplayRole).toString(), "loaded 2");
  // A second cell of the same row must not run the callback again, so the count stays at 1.
  EXPECT_EQ(model_.data(model_.index(1, kSize), Qt::DisplayRole).toString(), "0 bytes");
  EXPECT_EQ(calls, 1);
}

TEST(CipherListModelLoadTest, SortingByALoadBeforeSortColumnFillsEveryRowFirst) {
  CipherListModel model;
  model.InitColumns(0,
                    {{ColumnKind::kText, "Name", -1, 100, false, false},
                     {ColumnKind::kDateTime, "Received", -1, 100, false, true}},
                    -1, true);
  model.InitRows(3);
  std::vector<int64_t> loaded;
  model.SetOnDemandCallback([&](int64_t user_value) {
    loaded.push_back(user_value);
    // User values 1, 2, 3 get the dates 99, 98, 97, so an ascending sort turns the rows round.
    model.SetDate(static_cast<int32_t>(user_value - 1), 1, 100 - user_value, true);
  });
  for (int32_t r = 0; r < 3; ++r) {
    model.SetRowUserData(r, r + 1);
    model.SetRowOnDemand(r);
  }
  // The names are all empty, so the user value decides and the rows stay in place. The callback
  // relies on that, as it takes user value minus one as the row to fill.
  model.Sort(0, true);  // an ordinary column loads nothing
  EXPECT_TRUE(loaded.empty());
  model.Sort(1, true);
  EXPECT_EQ(loaded, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(model.GetRowUserData(0), 3);           // 97 < 98 < 99
  model.data(model.index(0, 0), Qt::DisplayRole);  // no longer on demand
  EXPECT_EQ(loaded.size(), 3u);
  // By now the rows have moved, so a second run of the callback would also write to the wrong
  // rows.
  model.Sort(1, false);  // filled rows are not filled again
  EXPECT_EQ(loaded.size(), 3u);
  EXPECT_EQ(model.GetRowUserData(0), 1);
}

using CipherListModelDeathTest = CipherListModelTest;

TEST_F(CipherListModelDeathTest, AWrongKindOrIndexIsABrokenInvariantNamingTheOperation) {
  model_.InitRows(1);
  // In turn: a size for a text column, a text for a size column, row 1 in a list of one row, and
  // columns set up a second time.
  const struct {
    std::function<void()> call;
    const char* names;
  } cases[] = {
      {[&] { model_.SetSize(0, kName, 1, false); }, "CCipherListCtrl::SetSize"},
      {[&] { model_.SetText(0, kSize, "x", false); }, "CCipherListCtrl::SetText"},
      {[&] { model_.GetItemDate(1, kModified); }, "CCipherListCtrl::GetItemDate"},
      {[&] { model_.InitColumns(0, AllKinds(), -1, true); }, "CCipherListCtrl::InitColumns"},
  };
  for (const auto& c : cases) {
    // The call runs in a child process, so the fatal stop does not end the test run. The log goes
    // to stderr there because EXPECT_EXIT looks for the operation's name in that output.
    EXPECT_EXIT(
        {
          vaulder::SetLogSink(&vaulder::test_support::log_to_stderr);
          c.call();
        },
        ::testing::ExitedWithCode(255), c.names);
  }
}

}  // namespace
}  // namespace vaulder_gui
