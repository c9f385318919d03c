#pragma once
// ListRow: the kit's row for list items: a leading part in at least a 24 px slot, a title with an
// optional subtitle, and a trailing part that gets its natural width while that fits half the
// room; centred in a row at least as tall as the list-row height.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/slotted.h"
#include <optional>

namespace tessel {

// Where the leading and trailing parts sit vertically.
enum class ListRowAlignment { center, top };

class ListRow : public tk::StatelessView {
 public:
  explicit ListRow(tk::ViewPtr title) : title(std::move(title)) {}
  tk::ViewPtr leading, title, subtitle, trailing;
  tk::EdgeInsets padding;  // left and right are start and end
  std::optional<double> gap;                 // none: 16
  std::optional<double> minVerticalPadding;  // none: 15.5, or 10 with a subtitle
  std::optional<double> minHeight;           // none: the context's list-row height
  ListRowAlignment alignment = ListRowAlignment::center;
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The row's layout over four slots: leading, title, subtitle, trailing.
class RenderListRow : public tk::RenderSlottedBox {
 public:
  enum Slot { leading, title, subtitle, trailing };
  struct Settings {
    tk::EdgeInsets padding;  // resolved
    tk::TextDirection direction = tk::TextDirection::ltr;
    double gap = 16, minVerticalPadding = 15.5, minHeight = 0;
    ListRowAlignment alignment = ListRowAlignment::center;
    bool operator==(const Settings&) const = default;
  };
  void setSettings(const Settings& s);
  const Settings& settings() const { return s_; }
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override { return intrinsicWidth(h, false); }
  double computeMaxIntrinsicWidth(double h) override { return intrinsicWidth(h, true); }
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override { return computeMinIntrinsicHeight(w); }
  std::optional<double> computeDistanceToActualBaseline(tk::TextBaseline b) override;
  std::optional<double> computeDryBaseline(const tk::BoxConstraints& c, tk::TextBaseline b) override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset p) override;
  bool hitTestSelf(tk::Offset p) override { return content_.contains(p); }

 private:
  struct Result {
    tk::Size size;
    double titleTop = 0;
    tk::BoxConstraints title;  // what the title (and subtitle) are laid out with
  };
  Result compute(const tk::BoxConstraints& c, bool dry);
  double intrinsicWidth(double h, bool max);
  Settings s_;
  tk::Rect content_;
};

// The layout view behind ListRow.
class ListRowLayout : public tk::SlottedRenderObjectView {
 public:
  tk::ViewPtr parts[4];
  RenderListRow::Settings settings;
  int slotCount() const override { return 4; }
  tk::ViewPtr childForSlot(int slot) const override { return parts[slot]; }
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override;
};

}  // namespace tessel
