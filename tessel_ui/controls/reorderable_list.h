#pragma once
// The kit's vertical list whose rows can be dragged into a new order: the toolkit's reorderable
// list in a scroll view with an optional header and footer, rows without a fixed extent laid out
// by the kit's list engine (estimated at 64).
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <functional>
#include <optional>

namespace tk {
class Animation;
class ScrollController;
}  // namespace tk

namespace tessel {

class TesselReorderableListView : public tk::StatelessView {
 public:
  TesselReorderableListView(int itemCount, std::function<tk::ViewPtr(tk::BuildContext&, int)> itemBuilder,
                            std::function<void(int, int)> onMove)
      : itemCount(itemCount), itemBuilder(std::move(itemBuilder)), onMove(std::move(onMove)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  int itemCount;
  std::function<tk::ViewPtr(tk::BuildContext&, int)> itemBuilder;
  std::function<void(int from, int to)> onMove;  // the old index and the row's final index
  std::function<tk::ViewPtr(tk::ViewPtr row, int index, const tk::Animation& lift)> proxyDecorator;
  tk::ViewPtr header;
  std::optional<QString> footer;
  std::optional<double> itemExtent;
  double estimatedExtent = 64;
  tk::ScrollController* controller = nullptr;  // not owned; none: always scrollable
  tk::EdgeInsets padding;
  std::optional<double> cacheExtent;
};

}  // namespace tessel
