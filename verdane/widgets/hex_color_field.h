#pragma once
// The hex field of the colour picker: six hexadecimal digits after a "#", reported once complete.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

#include <functional>

namespace ks::widgets {

// Calls `onChanged` with each complete colour typed; shows a new colour it is given unless its
// text already means that colour. Its state owns the text controller.
class HexColorField : public tk::StatefulView {
 public:
  HexColorField(tk::Color color, std::function<void(tk::Color)> onChanged) : color(color), onChanged(std::move(onChanged)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::Color color;
  std::function<void(tk::Color)> onChanged;
};

}  // namespace ks::widgets
