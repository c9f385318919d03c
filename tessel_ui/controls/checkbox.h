#pragma once
// Checkbox: the kit's round check control, an empty ring when unchecked and a filled disc with a
// mark when checked; the mark draws itself in as the check animates. It shows `value` and reports
// the negated value on each press.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>

namespace tessel {

class Checkbox : public tk::StatefulView {
 public:
  Checkbox(bool value, tk::Fn<void(bool)> onChanged) : value(value), onChanged(std::move(onChanged)) {}
  bool value;
  tk::Fn<void(bool)> onChanged;
  bool enabled = true;  // announced and drawn as enabled; every use sets it
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace tessel
