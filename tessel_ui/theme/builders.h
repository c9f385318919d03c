#pragma once
// Builders that avoid needless rebuilding, the description of an app-bar icon button and the
// display's frame interval.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <QVariant>
#include <chrono>

namespace tessel {

class Glyph;  // the kit's vector icon
using GlyphPtr = std::shared_ptr<const Glyph>;

// Builds once and hands out the same subtree until `deps` change (element-wise) or a scope
// the builder read changes.
class MemoBuilder : public tk::StatefulView {
 public:
  MemoBuilder(QVariantList deps, std::function<tk::ViewPtr(tk::BuildContext&)> builder)
      : deps(std::move(deps)), builder(std::move(builder)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QVariantList deps;
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
};

// The description of an app-bar icon button.
struct IconButtonData {
  GlyphPtr glyph;
  tk::Fn<void()> onPressed;
  std::optional<QString> tooltip;
  bool isLoading = false;
  bool isSelected = false;
  tk::Fn<tk::Views(tk::BuildContext&)> menuItems;

  // The same glyph object, equal callbacks (copies of one), equal texts and flags.
  friend bool operator==(const IconButtonData& a, const IconButtonData& b) {
    return a.glyph == b.glyph && a.onPressed == b.onPressed && a.tooltip == b.tooltip && a.isLoading == b.isLoading &&
           a.isSelected == b.isSelected && a.menuItems == b.menuItems;
  }
  std::size_t hashCode() const;
  QString toString() const;
};

// The time between two frames of the display showing the context's view; zero without one.
std::chrono::microseconds frameIntervalOf(tk::BuildContext& ctx);

}  // namespace tessel
