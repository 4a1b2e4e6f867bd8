// Sorting, redisplay and the Qt model interface of CipherListModel.
#include <string.h>

#include <QApplication>
#include <QFont>
#include <QPointF>
#include <algorithm>
#include <memory>
#include <numeric>
#include <string_view>

#include "engine/base/fatal_error.h"
#include "gui_components/list/cipher_list_model.h"
#include "gui_components/list/list_cell_format.h"

namespace vaulder_gui {
namespace {

// One column's values, unmasked once per sort rather than once per comparison: the texts of
// all rows in one block (a few allocations for any number of rows), each row's text a view into
// it. The block is wiped when the sort is done.
struct SortKeys {
  // Decides which container holds the keys: texts for kText and kSubject, fractions for kProgress,
  // numbers for the rest. The other two stay empty.
  ColumnKind kind;
  std::string block;
  std::vector<std::string_view> texts;
  std::vector<int64_t> numbers;
  std::vector<float> fractions;

  SortKeys() = default;
  // The views in a copy would still point into the first object's block and dangle once that
  // object was gone.
  SortKeys(const SortKeys&) = delete;
  SortKeys& operator=(const SortKeys&) = delete;
  // A plain memset of memory that is about to be freed may be optimised away; explicit_bzero is
  // not.
  ~SortKeys() {
    if (!block.empty()) explicit_bzero(block.data(), block.size());
    if (!numbers.empty()) explicit_bzero(numbers.data(), numbers.size() * sizeof(int64_t));
  }

  // The arguments are row positions as they stood before the sort. Callers use only the sign:
  // negative puts row a first.
  int Compare(int32_t a, int32_t b) const {
    switch (kind) {
      case ColumnKind::kText:
      case ColumnKind::kSubject:
        return CompareNaturalNoCase(texts[a], texts[b]);
      case ColumnKind::kProgress:
        return fractions[a] > fractions[b] ? 1 : (fractions[a] < fractions[b] ? -1 : 0);
      default:
        return numbers[a] < numbers[b] ? -1 : (numbers[a] > numbers[b] ? 1 : 0);
    }
  }
};

}  // namespace

// Works in three steps: unmasked keys are read, a list of old row positions is sorted by them,
// then the rows and the persistent indexes are moved to match. changed_row_ is left alone here;
// Redisplay clears it.
void CipherListModel::Sort(int32_t column, bool ascending) {
  if (columns_.empty() || column < 0 || column >= ColumnCount()) {
    VAULDER_FATAL("CCipherListCtrl::SortAndDisplay");
  }
  sort_column_ = column;
  ascending_ = ascending;
  // Loading has to precede the keys, which are read straight from the cells and not through
  // data(), where a waiting row would be loaded.
  if (Column(column).load_before_sort) {
    // Only rows still waiting are filled; the others already hold their cells.
    for (int32_t r = 0; r < rows_; ++r) LoadRow(r);
  }
  // Selection models and views save persistent indexes on this signal, so it must come before any
  // row moves.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

  auto keys_of = [this](int32_t col) {
    auto keys = std::make_unique<SortKeys>();
    keys->kind = Kind(col);
    const auto n = static_cast<size_t>(rows_);
    switch (keys->kind) {
      case ColumnKind::kText:
      case ColumnKind::kSubject: {
        // The block is sized first, so that the views into it stay put.
        size_t total = 0;
        // Each text starts with its length byte, and a null text counts as empty. Lengths 3, none
        // and 5 give an 8-byte block with the rows starting at 0, 3 and 3.
        for (int32_t r = 0; r < rows_; ++r) {
          if (const uint8_t* text = TextBlock(CellAt(r, col))) total += text[0];
        }
        keys->block.resize(total);
        keys->texts.resize(n);
        size_t at = 0;
        for (int32_t r = 0; r < rows_; ++r) {
          const uint8_t* text = TextBlock(CellAt(r, col));
          const size_t length = text == nullptr ? 0 : text[0];
          char* out = keys->block.data() + at;
          for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(text[1 + i] ^ mask_);
          const std::string_view whole(out, length);
          // Only the sort key loses the mark; the text in the cell keeps it.
          keys->texts[r] = keys->kind == ColumnKind::kSubject ? StripSubjectMark(whole) : whole;
          at += length;
        }
        break;
      }
      case ColumnKind::kProgress:
        keys->fractions.resize(n);
        for (int32_t r = 0; r < rows_; ++r) {
          keys->fractions[r] = static_cast<float>(GetItemProgress(r, col).first);
        }
        break;
      // Sorted by image index, so cells without an image (-1) come first when ascending.
      case ColumnKind::kImage:
        keys->numbers.resize(n);
        for (int32_t r = 0; r < rows_; ++r) keys->numbers[r] = CellAt(r, col).image;
        break;
      default:
        keys->numbers.resize(n);
        for (int32_t r = 0; r < rows_; ++r) keys->numbers[r] = LoadMasked64(CellAt(r, col));
        break;
    }
    return keys;
  };
  // Both key sets are read while the table is still in its old order, since the comparisons look
  // them up by old row position.
  const auto primary = keys_of(sort_column_);
  // Sorted by the tie-break column itself, its keys serve both.
  const std::unique_ptr<SortKeys> own_tie =
      tie_break_column_ == sort_column_ ? nullptr : keys_of(tie_break_column_);
  const SortKeys& tie = own_tie != nullptr ? *own_tie : *primary;

  std::vector<int32_t> order(static_cast<size_t>(rows_));
  std::iota(order.begin(), order.end(), 0);
  // Only the primary result is flipped, so ties ascend in either direction. std::sort is not
  // stable, so the user value settles rows that are equal in both columns; rows that share it too
  // may end up in either order.
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    int c = primary->Compare(a, b);
    if (!ascending_) c = -c;
    if (c == 0) c = tie.Compare(a, b);
    if (c == 0) {
      const int64_t ua = RowSlot(a).row.user_value, ub = RowSlot(b).row.user_value;
      c = ua < ub ? -1 : (ua > ub ? 1 : 0);
    }
    return c < 0;
  });

  // The inverse of the order, which the persistent indexes need: old row to new row. For order {1,
  // 2, 0} it is {2, 0, 1}.
  std::vector<int32_t> new_position(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    new_position[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
  }
  // Rows move whole, record and cells together, in place: each cycle of the order through
  // one spare row, so that a sort never takes a second table of the whole list (fresh
  // memory is the costly part of a large sort).
  std::vector<Slot> spare(Stride());
  std::vector<bool> placed(order.size(), false);
  for (size_t start = 0; start < order.size(); ++start) {
    if (placed[start] || static_cast<size_t>(order[start]) == start) continue;
    // With order {1, 2, 0}, row 0 goes to the spare, row 1 moves to 0, row 2 to 1, and the spare
    // lands in 2. Texts travel as pointers only, so once the cycle closes each block again belongs
    // to one row.
    std::copy_n(&RowSlot(static_cast<int32_t>(start)), Stride(), spare.data());
    size_t to = start;
    for (;;) {
      placed[to] = true;
      const auto from = static_cast<size_t>(order[to]);
      if (from == start) break;
      std::copy_n(&RowSlot(static_cast<int32_t>(from)), Stride(),
                  &RowSlot(static_cast<int32_t>(to)));
      to = from;
    }
    std::copy_n(spare.data(), Stride(), &RowSlot(static_cast<int32_t>(to)));
  }
  WipeTable(spare);

  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& index : from) {
    to.append(index.isValid()
                  ? createIndex(new_position[static_cast<size_t>(index.row())], index.column())
                  : QModelIndex());
  }
  // Must be done before layoutChanged, when views and selection models read their saved indexes
  // back.
  changePersistentIndexList(from, to);
  id_map_stale_ = true;
  resort_needed_ = false;
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CipherListModel::Redisplay() {
  // The mark is -1 for none, kSeveralRows, or one row's index. An index outside the table is
  // fatal, even when a re-sort is due and would not use it.
  if (changed_row_ != -1 && changed_row_ != kSeveralRows &&
      (changed_row_ < 0 || changed_row_ >= rows_)) {
    VAULDER_FATAL("CCipherListCtrl::Redisplay");
  }
  if (resort_needed_) {
    // The layoutChanged signal from Sort already makes views redraw, so no dataChanged is sent as
    // well.
    Sort(sort_column_, ascending_);
  } else if (changed_row_ == kSeveralRows && rows_ > 0) {
    // Guarded by the row count, as an empty list has no valid corner indexes to report.
    emit dataChanged(index(0, 0), index(rows_ - 1, ColumnCount() - 1));
  } else if (changed_row_ >= 0 && changed_row_ != kSeveralRows) {
    emit dataChanged(index(changed_row_, 0), index(changed_row_, ColumnCount() - 1));
  }
  changed_row_ = -1;
}

int CipherListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int CipherListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount();
}

Qt::ItemFlags CipherListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

namespace {

QVariant AlignmentOf(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::kSize:
    case ColumnKind::kInteger:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case ColumnKind::kImage:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  }
}

}  // namespace

// Asking for any role of a waiting row, even its font, loads the row first, so the on-demand
// callback can run while a view is painting. The index is checked before that.
QVariant CipherListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int32_t row = index.row(), column = index.column();
  CheckCell("CCipherListCtrl::OnGetDispInfo", row, column);
  LoadRow(row);
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(DisplayText(row, column));
    case Qt::DecorationRole: {
      const int32_t image = CellAt(row, column).image;
      if (image < 0 || !icons_) return {};
      return icons_(image);
    }
    case Qt::TextAlignmentRole:
      return AlignmentOf(Kind(column));
    case Qt::FontRole: {
      // An empty variant leaves the view with its own font.
      if (!GetRowBold(row)) return {};
      QFont font = QApplication::font();
      font.setWeight(QFont::Bold);
      return font;
    }
    case kKindRole:
      return static_cast<int>(Kind(column));
    case kProgressRole: {
      if (Kind(column) != ColumnKind::kProgress) return {};
      const auto [first, second] = GetItemProgress(row, column);
      return QPointF(first, second);
    }
    case kBoldRole:
      return GetRowBold(row);
    case kImageIndexRole:
      return CellAt(row, column).image;
    default:
      return {};
  }
}

// Unlike data(), a section out of range gets an empty answer here and not a fatal stop.
QVariant CipherListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(Column(section).title);
    case Qt::TextAlignmentRole:
      return AlignmentOf(Kind(section));
    case kKindRole:
      return static_cast<int>(Kind(section));
    case kImageIndexRole:
      return Column(section).image;
    default:
      return {};
  }
}

}  // namespace vaulder_gui
