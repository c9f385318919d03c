/*
 * Holds one selection for many selectables and hands each the same global points, from which it
 * works out its own part. The selection is kept as edges_ or as all_, never both, so that a
 * selectable added later can be given it too.
 */
#include "platform/toolkit/widgets/selection_container.h"
#include <algorithm>

namespace tk {

void SelectionRegistrar::add(Selectable* s) {
  // A second entry would put the same text into selectedText() twice.
  if (std::find(selectables_.begin(), selectables_.end(), s) != selectables_.end()) return;
  selectables_.push_back(s);
  reapply(s);
}

void SelectionRegistrar::remove(Selectable* s) { std::erase(selectables_, s); }

void SelectionRegistrar::reapply(Selectable* s) const {
  if (all_) s->selectAll();
  else s->selectBetween(edges_);
}

void SelectionRegistrar::select(Offset start, Offset end) {
  all_ = false;
  edges_ = std::make_pair(start, end);
  for (Selectable* s : selectables_) s->selectBetween(edges_);
}

void SelectionRegistrar::selectAll() {
  all_ = true;
  edges_.reset();
  for (Selectable* s : selectables_) s->selectAll();
}

void SelectionRegistrar::clear() {
  all_ = false;
  edges_.reset();
  for (Selectable* s : selectables_) s->selectBetween(std::nullopt);
}

std::vector<Selectable*> SelectionRegistrar::ordered() const {
  std::vector<std::pair<Rect, Selectable*>> v;
  // Selectables without a rectangle, such as detached paragraphs, are left out of the order and so
  // of the copied text.
  for (Selectable* s : selectables_)
    if (auto r = s->selectableGlobalRect()) v.push_back({*r, s});
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
    // Tops are compared exactly, and left decides only between equal ones: (top 0, left 50), (0,
    // 0), (20, 0) come out as second, first, third.
    if (a.first.top != b.first.top) return a.first.top < b.first.top;
    return a.first.left < b.first.left;
  });
  std::vector<Selectable*> out;
  for (auto& [r, s] : v) out.push_back(s);
  return out;
}

QString SelectionRegistrar::selectedText() const {
  QStringList parts;
  for (Selectable* s : ordered()) {
    QString t = s->selectedText();
    if (!t.isEmpty()) parts << t;
  }
  return parts.join('\n');
}

SelectionRegistrar* SelectionRegistrarScope::maybeOf(BuildContext& ctx) {
  auto* s = ctx.dependOn<SelectionRegistrarScope>();
  return s ? s->registrar : nullptr;
}

}  // namespace tk
