#pragma once
// Connected buttons: a row of segments 3 px apart whose outer ends are fully rounded and inner
// ends only slightly; the selected segment rounds every corner and fills with `primary`, so it
// reads as its own pill inside the bar. The last-pressed segment paints above its neighbours.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "tessel_ui/theme/color_scheme.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace tessel {

// One segment. Its shape and fill move to the selected look over 240 ms (ease-out cubic); the
// content colour (`onPrimary` selected, else `onSurfaceVariant`) switches at once.
class ConnectedButton : public tk::StatelessView {
 public:
  ConnectedButton(QString label, bool selected, tk::Fn<void()> onPressed,
                  std::function<tk::ViewPtr(Color)> contentBuilder)
      : selected(selected), onPressed(std::move(onPressed)), label(std::move(label)),
        contentBuilder(std::move(contentBuilder)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // The corner radii (top-left, top-right, bottom-right, bottom-left) at selection progress t.
  static tk::BorderRadius radiiAt(double t, bool first, bool last, double outer, double inner, bool rtl);
  bool selected;
  bool first = false;  // first in reading order: its leading end is an outer end
  bool last = false;   // last in reading order
  double outerRadius = 22, innerRadius = 10;
  Color color = tk::colors::transparent;  // fill when not selected
  tk::Fn<void()> onPressed;
  QString label;  // what screen readers hear
  std::function<tk::ViewPtr(Color)> contentBuilder;
};

// Lays segments out 3 px apart in reading order and paints the one last pressed on top.
class RenderRaisedRow : public tk::RenderFlex {
 public:
  // The child hit by the last pointer down, or none.
  tk::RenderBox* raised() const { return raised_; }
  void setRenderChildren(const std::vector<tk::RenderObject*>& children) override;
  void removeRenderChild(tk::RenderObject* c) override;
  bool hitTest(tk::HitTestResult& r, tk::Offset position) override;
  void handleEvent(const tk::PointerEvent& e, const tk::HitTestEntry& entry) override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;

 private:
  tk::RenderBox* raised_ = nullptr;
};

// Segments side by side (RenderRaisedRow), mirrored right to left.
class ConnectedButtonGroup : public tk::StatelessView {
 public:
  explicit ConnectedButtonGroup(tk::Views children) : children(std::move(children)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::CrossAxisAlignment crossAxisAlignment = tk::CrossAxisAlignment::center;
  tk::Views children;
  // The choice the segments make, read as the name of their group.
  QString semanticLabel;
};

// A ready-made 44 px bar of equal text segments on the raised surface colour; reports a pressed
// segment other than the current one.
class ConnectedButtonBarCore : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::vector<QString> labels;
  int current = -1;
  std::function<void(int)> onChanged;
};

template <class T>
class ConnectedButtonBar : public tk::StatelessView {
 public:
  ConnectedButtonBar(std::vector<std::pair<T, QString>> entries, T current, std::function<void(const T&)> onChanged)
      : entries(std::move(entries)), current(std::move(current)), onChanged(std::move(onChanged)) {}
  tk::ViewPtr build(tk::BuildContext&) const override {
    auto core = tk::mk<ConnectedButtonBarCore>();
    for (size_t i = 0; i < entries.size(); ++i) {
      core->labels.push_back(entries[i].second);
      if (entries[i].first == current && core->current < 0) core->current = int(i);
    }
    core->onChanged = [entries = entries, report = onChanged](int i) {
      if (report) report(entries[size_t(i)].first);
    };
    return core;
  }
  std::vector<std::pair<T, QString>> entries;
  T current;
  std::function<void(const T&)> onChanged;
};

}  // namespace tessel
