#pragma once
// The kit's popup menu: sections of rows on a card, shown in an anchored popup route; a press that
// opened the popup can slide over the rows and choose one on release.
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"

#include <QString>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tessel {

// Starts a group of rows; without a title, a divider alone.
struct PopupMenuSection {
  std::optional<QString> title;
};

// One row of a menu. Without an action (and without children) the row is disabled.
struct PopupMenuItem {
  QString label;
  std::optional<QString> trailing;  // after the label, in tabular figures
  std::optional<QString> detail;    // a second line
  GlyphPtr icon;
  std::function<void()> onTap;
  bool destructive = false;
  std::optional<bool> checked;  // none: not a choice
  bool keepsOpen = false;       // flips its check and runs without closing the menu
  std::optional<PopupMenuSection> section;
  std::vector<std::shared_ptr<const PopupMenuItem>> children;
};
using PopupMenuItemPtr = std::shared_ptr<const PopupMenuItem>;

// The menu inside an anchored popup route; choosing a row pops the route, then runs the action
// (after the close when the popup returns into its anchor's picture).
class PopupMenu : public tk::StatefulView {
 public:
  explicit PopupMenu(std::vector<PopupMenuItemPtr> items) : items(std::move(items)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::vector<PopupMenuItemPtr> items;
  std::optional<int> maxVisibleItems;
  static constexpr double labelMaxWidth = 240;
  // A row's height at text scale `scale`: 24 and the subheadline line.
  static double rowExtentFor(double scale) { return 24 + 20 * scale; }
};

// How one level card of an open menu is drawn at a moment of its unfold.
struct PopupMenuCardLook {
  double progress = 1;  // 1: open; a submenu's card grows from its parent row towards it
  // The parent row (top, height) in the card's coordinates, while a submenu card is on top.
  std::optional<std::pair<double, double>> origin;
  std::vector<tk::BoxShadow> shadows;
  Color fill{0, 0, 0, 0};
  Color dim{0, 0, 0, 0};  // laid over a covered card's content
  std::optional<LiquidGlassStyle> glass;
  std::optional<LiquidGlassRim> rim;
  bool bare = false;   // the route's platter draws the surface
  double scale = 1;    // a covered card shrinks about its right edge at `pivotY`
  double pivotY = 0;
  bool operator==(const PopupMenuCardLook&) const = default;
  // The drawn rectangle in a card of `size`, and its corner radius.
  tk::Rect rectIn(tk::Size size) const;
  double radius() const;
};

class LiquidGlassPane;

// Paints a menu level's surface (fill and shadows, or a glass pane with its rim), clips its content to
// the drawn rectangle and dims it when covered; hit only inside the drawn rectangle.
class RenderPopupMenuCard : public tk::RenderProxyBox {
 public:
  explicit RenderPopupMenuCard(PopupMenuCardLook look) : look_(std::move(look)) {}
  void setLook(const PopupMenuCardLook& look);
  const PopupMenuCardLook& look() const { return look_; }
  bool isRepaintBoundary() const override { return true; }
  bool alwaysNeedsCompositing() const override { return look_.glass.has_value(); }
  tk::Rect paintBounds() const override;  // with the shadows
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  bool hitTest(tk::HitTestResult& r, tk::Offset position) override;
  bool hitTestChildren(tk::HitTestResult& r, tk::Offset position) override;
  void applyPaintTransform(const tk::RenderObject* child, QTransform& t) const override;

 private:
  QTransform scaling() const;
  void paintCard(tk::PaintingContext& ctx, tk::Offset offset);
  PopupMenuCardLook look_;
  std::shared_ptr<LiquidGlassPane> pane_;  // the card's glass, while it has glass
};

class PopupMenuCard : public tk::SingleChildRenderObjectView {
 public:
  PopupMenuCard(PopupMenuCardLook look, tk::ViewPtr child) : SingleChildRenderObjectView(std::move(child)), look(std::move(look)) {}
  PopupMenuCardLook look;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override;
};

// The widest row content of a lazily built menu (paddings, icon, label, trailing figures), at most
// 264; label widths are cached process-wide (up to 1,024 entries).
double popupMenuLazyWidthOf(tk::BuildContext& ctx, const std::vector<PopupMenuItemPtr>& items);

// The check mark glyph of chosen rows.
GlyphPtr menuCheckGlyph();
// The chevron of rows that open a submenu and of the edit menu's more button.
GlyphPtr menuChevronGlyph();
// Two overlapping pages.
GlyphPtr copyGlyph();

// A row with the copy glyph that hands `value` to `copy` when chosen (the app passes its dialogs
// service's copy, which writes the clipboard and shows the copied banner); the value is never
// logged. Like any plain row, choosing it closes the menu first.
PopupMenuItemPtr copyMenuItem(QString label, QString value, std::function<void(const QString&)> copy,
                              std::optional<PopupMenuSection> section = std::nullopt);

}  // namespace tessel
