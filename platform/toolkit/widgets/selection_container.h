#pragma once
// Selection across elements: what takes part in it, and the registrar that collects them.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

// Something whose content can be selected as part of a larger selection (a paragraph).
class Selectable {
 public:
  virtual ~Selectable() = default;
  // Where it is, in global coordinates; the registrar orders selectables by it.
  virtual std::optional<Rect> selectableGlobalRect() const = 0;
  // Selects what lies between two global points in reading order (none: clears).
  virtual void selectBetween(std::optional<std::pair<Offset, Offset>> edges) = 0;
  virtual void selectAll() = 0;
  virtual QString selectedText() const = 0;
};

// Collects the selectables below a selection area (it owns none) and selects across them: a
// selection from one point to another covers every selectable between in reading order.
class SelectionRegistrar {
 public:
  void add(Selectable* s);
  void remove(Selectable* s);
  // Selects from `start` to `end` (global points) across all selectables.
  void select(Offset start, Offset end);
  void selectAll();
  void clear();
  bool hasSelection() const { return edges_.has_value() || all_; }
  // The selected text of each selectable in reading order, one per line.
  QString selectedText() const;
  // The current selection again, for a selectable that arrives or moves.
  void reapply(Selectable* s) const;
  // Selectables top to bottom, then left to right.
  std::vector<Selectable*> ordered() const;

 private:
  std::vector<Selectable*> selectables_;
  std::optional<std::pair<Offset, Offset>> edges_;
  bool all_ = false;
};

// Gives the selectables below it their registrar.
class SelectionRegistrarScope : public InheritedView {
 public:
  SelectionRegistrarScope(SelectionRegistrar* r, ViewPtr child) : InheritedView(std::move(child)), registrar(r) {}
  SelectionRegistrar* registrar;
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const SelectionRegistrarScope&>(old).registrar != registrar;
  }
  // The nearest registrar, registering a dependency; none outside a selection area.
  static SelectionRegistrar* maybeOf(BuildContext& ctx);
};

}  // namespace tk
