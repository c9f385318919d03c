#pragma once
// SegmentedControl: one choice out of a few labelled segments on a raised pill, with a primary
// indicator that slides to the chosen one. It reports a pressed segment's value and shows the
// value the owner passes back.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/controls/button_size.h"
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tessel {

// The control over segment indexes; SegmentedControl<T> maps values to them.
class SegmentedControlCore : public tk::StatefulView {
 public:
  std::vector<QString> labels;
  std::optional<int> selected;  // none: no segment matches
  std::function<void(int)> onPressed;  // a segment other than the selected one
  std::optional<TonalButtonSize> size;
  bool expanded = false;
  std::unique_ptr<tk::StateBase> createState() const override;
};

template <class T>
class SegmentedControl : public tk::StatelessView {
 public:
  SegmentedControl(std::vector<std::pair<T, QString>> segments, T selected, std::function<void(const T&)> onChanged)
      : segments(std::move(segments)), selected(std::move(selected)), onChanged(std::move(onChanged)) {}
  std::vector<std::pair<T, QString>> segments;
  T selected;
  std::function<void(const T&)> onChanged;
  std::optional<TonalButtonSize> size;
  bool expanded = false;
  tk::ViewPtr build(tk::BuildContext&) const override {
    auto core = tk::mk<SegmentedControlCore>();
    for (size_t i = 0; i < segments.size(); ++i) {
      core->labels.push_back(segments[i].second);
      if (!core->selected && segments[i].first == selected) core->selected = int(i);
    }
    auto values = segments;
    auto report = onChanged;
    core->onPressed = [values, report](int i) { report(values[size_t(i)].first); };
    core->size = size;
    core->expanded = expanded;
    return core;
  }
};

}  // namespace tessel
