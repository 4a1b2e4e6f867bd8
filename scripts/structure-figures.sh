#!/usr/bin/env bash
# Figures of the application's structure, to compare a tree before and after a reshaping:
# abstract classes and their implementations, the public width of the frame and the central
# interfaces, folder sizes, long functions and repeated code. Reads the tree it runs in (or
# the one named), writes nothing there. Needs universal-ctags; the duplication figure needs
# the `duplicates` tool and is skipped without it.
#
#   bash scripts/structure-figures.sh [TREE]
#
# Production code is what ships: test files (*_test.*), testing/ and gallery/ folders are
# left out of every figure but the count of abstract classes that test code implements.
set -euo pipefail

tree=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$tree"
command -v ctags >/dev/null || { echo "needs universal-ctags (apt-get install universal-ctags)" >&2; exit 1; }

tags=$(mktemp)
trap 'rm -f "$tags"' EXIT
# One line a tag: name, file, the source line, then key:value fields (kind, line, end, access,
# class, inherits, properties such as pure).
ctags -R --languages=C++ --langmap=C++:+.h --kinds-C++=+p --fields=+neiKza \
  --fields-C++=+'{properties}' --extras=-q -f "$tags" app

field='function field(key,   i) { for (i = 3; i <= NF; i++) if (index($i, key ":") == 1) return substr($i, length(key) + 2); return "" }
function test_file(f) { return f ~ /(^|\/)(testing|gallery)\// || f ~ /_test\.(cpp|h)$/ }
function last(name) { sub(/<.*/, "", name); sub(/.*::/, "", name); return name }'

echo "== Abstract classes in app/ (a pure virtual member) and their direct implementations"
awk -F'\t' "$field"'
  field("properties") ~ /pure/ && !test_file($2) { abstract[last(field("class") field("struct"))] = 1 }
  field("kind") ~ /^(class|struct)$/ && field("inherits") != "" {
    n = split(field("inherits"), bases, ",")
    for (i = 1; i <= n; i++) {
      b = last(bases[i])
      if (test_file($2)) doubles[b]++; else prod[b]++
    }
  }
  END {
    for (c in abstract) {
      total++
      if (prod[c] == 1) { one++; if (doubles[c] > 0) one_doubled++ }
      if (prod[c] == 0) none++
    }
    printf "abstract classes: %d\n", total
    printf "  with one production implementation: %d (of those, also implemented by test code: %d)\n", one, one_doubled
    printf "  with no production implementation: %d\n", none
  }' "$tags"

echo
echo "== Public methods (constructors, destructors and deleted members not counted)"
for cls in CMainFrame CMsgInterface ShellDocuments; do
  awk -F'\t' -v cls="$cls" "$field"'
    field("kind") ~ /^(prototype|function)$/ && field("access") == "public" && $2 ~ /\.h$/ &&
    last(field("class")) == cls && $1 != cls && $1 !~ /^~/ && $0 !~ /= *delete/ { n++ }
    END { printf "%-16s %d\n", cls, n }' "$tags"
done

echo
echo "== Files"
printf "app/shell/ top level: %d\n" "$(find app/shell -maxdepth 1 -type f | wc -l)"
for dir in app/*/; do
  printf "%d %s\n" "$(find "$dir" -maxdepth 1 -type f | wc -l)" "${dir%/}"
done | sort -rn | head -1 | awk '{ printf "largest app/ folder (top level): %s, %d files\n", $2, $1 }'

echo
echo "== Functions over 150 lines in app/ production code (lines from the name to the closing brace)"
awk -F'\t' "$field"'
  field("kind") == "function" && !test_file($2) {
    len = field("end") - field("line") + 1
    if (len > 150) {
      scope = field("class") field("struct") field("namespace")
      printf "%5d  %s%s%s  %s:%s\n", len, last(scope), (scope == "" ? "" : "::"), $1, $2, field("line")
    }
  }' "$tags" | sort -rn | awk '{ print } END { printf "functions over 150 lines: %d\n", NR }'

echo
echo "== Duplication in app/ (pairs of places sharing six or more lines)"
if command -v duplicates >/dev/null; then
  duplicates --repo app --min-lines 6 --most 1 --seconds 300 | head -1
else
  echo "(the duplicates tool is not on this machine)"
fi
