// The controller's half of folding: the fold map that outlives a view, the sorted folded
// regions and the lookup of the region hiding a line.
#include "platform/base/errors.h"
#include "scrivane/controller/controller.h"
#include "scrivane/controller/ime_group_state.h"
#include "scrivane/errors.h"
#include <algorithm>
#include <climits>
#include <functional>

namespace scrivane {
namespace {

// The rightmost leaf at or before `last` whose end reaches `line`, or -1.
int rightmostReaching(const std::vector<int>& tree, size_t leaves, int last, int line) {
  // The tree is stored as an array with its root at 1 and the children of a node at twice its
  // index and one more. Each node holds the largest end below it, so a subtree that cannot reach
  // the line is skipped whole.
  std::function<int(size_t, int, int)> descend = [&](size_t node, int lo, int hi) -> int {
    if (lo > last || tree[node] < line) return -1;
    if (node >= leaves) return lo;
    int mid = (lo + hi) / 2;
    // The right half is tried first, which makes the first hit the region with the latest start.
    int right = descend(node * 2 + 1, mid + 1, hi);
    return right >= 0 ? right : descend(node * 2, lo, mid);
  };
  return leaves ? descend(1, 0, int(leaves) - 1) : -1;
}

}  // namespace

void ScrivaneController::setFoldings(FoldMap foldings) {
  foldings_ = std::move(foldings);
  rebuildFoldSortedCache();
}

// Changes to the map go through here or setFoldings, because lookups read the sorted cache and the
// tree, not the map.
void ScrivaneController::updateFoldings(const std::function<void(FoldMap&)>& edit) {
  edit(foldings_);
  rebuildFoldSortedCache();
}

void ScrivaneController::rebuildFoldSortedCache() {
  foldSortedCache_.clear();
  for (const auto& [line, range] : foldings_)
    if (range && range->isFolded) foldSortedCache_.push_back({range->startLine, range->endLine});
  std::stable_sort(foldSortedCache_.begin(), foldSortedCache_.end(),
                   [](const FoldedRegion& a, const FoldedRegion& b) { return a.start < b.start; });
  if (!viewGroupState_) viewGroupState_ = std::make_shared<ViewGroupState>();
  ViewGroupState& s = *viewGroupState_;
  // Leaves are padded to a power of two, so three regions get four leaves and an array of eight.
  // Spare leaves stay at INT_MIN and never match a line.
  size_t leaves = 1;
  while (leaves < foldSortedCache_.size()) leaves *= 2;
  s.foldLeaves = foldSortedCache_.empty() ? 0 : leaves;
  s.foldMaxEnd.assign(2 * leaves, INT_MIN);
  for (size_t i = 0; i < foldSortedCache_.size(); ++i) s.foldMaxEnd[leaves + i] = foldSortedCache_[i].end;
  // Filled from the last inner node down to the root, so both children are ready before their
  // parent.
  for (size_t i = leaves - 1; i >= 1; --i) s.foldMaxEnd[i] = std::max(s.foldMaxEnd[2 * i], s.foldMaxEnd[2 * i + 1]);
}

std::optional<FoldedRegion> ScrivaneController::foldHiding(int line) const {
  const auto& c = foldSortedCache_;
  if (c.empty() || !viewGroupState_) return std::nullopt;
  // The last region starting before the line, then back to the nearest one that reaches it.
  auto it = std::lower_bound(c.begin(), c.end(), line, [](const FoldedRegion& r, int l) { return r.start < l; });
  int last = int(it - c.begin()) - 1;
  if (last < 0) return std::nullopt;
  int j = rightmostReaching(viewGroupState_->foldMaxEnd, viewGroupState_->foldLeaves, last, line);
  if (j < 0) return std::nullopt;
  return c[size_t(j)];
}

bool ScrivaneController::isLineInFoldedRegion(int line) const { return foldHiding(line).has_value(); }

void ScrivaneController::scrollToLine(int line) {
  int count = lineCount();
  // The line is checked before the view, so a bad number raises RangeError even when no editor is
  // mounted.
  if (line < 0 || line > count - 1) throw RangeError(line, 0, count - 1, QStringLiteral("line"));
  if (!view_ || !view_->isMounted()) throw ks::StateError(QStringLiteral("No editor is mounted on this controller"));
  view_->scrollToLine(line);
}

}  // namespace scrivane
