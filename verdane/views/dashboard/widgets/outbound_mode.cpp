/*
 * Builds the outbound mode control in two layouts, a card and a bar, both around the same
 * ModeSegments view. ModeSegments watches the mode in the patch configuration, so the selected
 * segment follows the stored value and not the tap: a tap goes through changeMode to the setup
 * action, and the selection moves once the stored mode changes. The glyph functions build their
 * shapes on first use and hand out references to function statics that later builds share.
 */
#include "verdane/views/dashboard/widgets/outbound_mode.h"
#include "verdane/models/app/enum_labels.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/connected_button.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_setup.h"
#include "verdane/views/dashboard/widgets/blocks.h"

#include <cmath>
#include <memory>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using namespace tessel;

// Only rule and global have a segment, so a stored direct is folded onto rule; without this
// neither segment would be selected.
Mode shownOutboundMode(Mode stored) { return stored == Mode::direct ? Mode::rule : stored; }

// The returned reference stays valid because each glyph is a function static. All three are built
// at the first call, whichever mode is asked for.
const GlyphPtr& modeGlyph(Mode mode) {
  static const GlyphPtr rule = [] {
    std::vector<GlyphShapePtr> s{std::make_shared<GlyphBox>(tk::Rect(3, 4, 21, 20), 3, GlyphRole::body)};
    // Three list rows, each a dot at x 7 and a line from 10.8 to 17.2. They sit 4 apart, the same
    // distance as from the box's edges at 4 and 20.
    for (double y : {8.0, 12.0, 16.0}) {
      s.push_back(std::make_shared<GlyphCircle>(7, y, 1.1, GlyphRole::detail, true));
      s.push_back(std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{10.8, y}, {17.2, y}}, false, GlyphRole::detail));
    }
    return std::make_shared<const Glyph>(std::move(s), true);
  }();
  static const GlyphPtr global = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphCircle>(12, 12, 8.8, GlyphRole::body),
      std::make_shared<GlyphOval>(tk::Rect(8.2, 3.2, 15.8, 20.8), GlyphRole::detail),
      std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{3.2, 12}, {20.8, 12}}, false, GlyphRole::detail)});
  // Two arcs of one circle with a gap at the left and the right: the first runs from -2.9217 to
  // -0.2199 (start plus 2.7018), the second from 0.2199 to 2.9217.
  static const GlyphPtr direct = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphArc>(12, 12, 8.8, -2.9217, 2.7018), std::make_shared<GlyphArc>(12, 12, 8.8, 0.2199, 2.7018),
      std::make_shared<GlyphCircle>(12, 12, 2, GlyphRole::body)});
  switch (mode) {
    case Mode::rule: return rule;
    case Mode::global: return global;
    case Mode::direct: return direct;
  }
  // Reached only by a value outside the three enumerators, such as one cast from a number.
  return rule;
}

const GlyphPtr& outboundGlyph() {
  static const GlyphPtr g = [] {
    auto pl = [](std::vector<GlyphVertex> v) { return std::make_shared<GlyphPolyline>(std::move(v), false); };
    // Both forks end in the same stretch from (12, 11.5) to (12, 20.5), so they read as one stem.
    // The last two polylines are the arrow heads at the upper corners.
    return std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
        pl({{4.5, 4}, {12, 11.5, 2.5}, {12, 20.5}}), pl({{19.5, 4}, {12, 11.5, 2.5}, {12, 20.5}}),
        pl({{4.5, 9.5}, {4.5, 4, 0.5}, {10, 4}}), pl({{14, 4}, {19.5, 4, 0.5}, {19.5, 9.5}})});
  }();
  return g;
}

namespace {

// Changes the mode only when it differs from the stored one; never waits.
void changeMode(sc::Container* c, Mode mode) {
  // Compares with the stored mode, not the shown one: with direct stored, Smart looks selected,
  // yet a tap that arrives here with rule still differs and switches the mode.
  if (c->read(patchClashConfigProvider).mode == mode) return;
  // The result is held only to be dropped, so nothing here learns how the change ended.
  auto t = c->notifier(setupActionProvider)->changeMode(mode);
  Q_UNUSED(t);
}

enum class Form { card, bar };

// The two segments for the mode stored in the patch configuration.
class ModeSegments : public tk::ConsumerView {
 public:
  ModeSegments(Form form, double outer, double inner) : form(form), outer(outer), inner(inner) {}
  Form form;
  double outer, inner;
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    // Selects the mode alone, so other edits of the patch configuration do not rebuild the
    // segments.
    const Mode current = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.mode; }));
    const AppLocalizations& l = dashboardL10n(ctx);
    // The tap callbacks run after this build has returned, so they keep the container's pointer
    // and not `ref`. The container must outlive the buttons.
    sc::Container* container = &ref.container();
    const Color fill = DashboardColors::of(ctx).block;
    const QList<Mode> offered{Mode::rule, Mode::global};
    tk::Views segments;
    for (int i = 0; i < offered.size(); ++i) {
      const Mode m = offered[i];
      const QString label = ModeL10n::label(m);
      const QString hint = m == Mode::global ? l.globalModeTip() : QString();
      const Form f = form;
      // The button passes in the foreground colour, which lets the icon, label and hint follow its
      // selected state together. Captures are copies because the loop's variables are gone when
      // this runs.
      auto content = [label, hint, m, f](Color fg) -> ViewPtr {
        return mk<tk::LayoutBuilder>([=](tk::BuildContext& c, const tk::BoxConstraints& bc) -> ViewPtr {
          auto icon = mk<GlyphIcon>(modeGlyph(m));
          icon->size = 18;
          icon->color = fg;
          tk::TextStyle style = AppTextStyles::of(c, f == Form::card ? AppTextStyle::footnote : AppTextStyle::subheadline, true);
          style.color = fg;
          auto text = mk<tk::Text>(label, style);
          text->maxLines = 1;
          text->softWrap = false;
          text->overflow = tk::TextOverflow::ellipsis;
          // Only the label is flexible, so in a narrow segment it is cut with an ellipsis while
          // the icon and the hint keep their size.
          tk::Views line{tk::Flexible(text)};
          if (!hint.isEmpty()) {
            auto h = mk<DashboardHint>(hint);
            h->color = fg;
            line.push_back(h);
          }
          auto labelRow = mk<tk::Row>(line);
          labelRow->mainAxisSize = tk::MainAxisSize::min;
          if (f == Form::card) {
            auto col = mk<tk::Column>(tk::Views{icon, labelRow});
            col->spacing = 2;
            col->mainAxisSize = tk::MainAxisSize::min;
            return mk<tk::SizedBox>(-1, 52, mk<tk::Center>(col));
          }
          // The bar takes the parts of `line` directly and not labelRow, so the spacing of 6 also
          // falls between label and hint.
          tk::Views items{icon};
          items.insert(items.end(), line.begin(), line.end());
          auto row = mk<tk::Row>(items);
          row->spacing = 6;
          row->mainAxisSize = tk::MainAxisSize::min;
          return mk<tk::Center>(row);
        });
      };
      auto b = mk<ConnectedButton>(label, shownOutboundMode(current) == m,
                                   tk::Fn<void()>([container, m] { changeMode(container, m); }), content);
      b->first = i == 0;
      b->last = i == offered.size() - 1;
      b->outerRadius = outer;
      b->innerRadius = inner;
      b->color = fill;
      segments.push_back(tk::Expanded(b));
    }
    auto group = mk<ConnectedButtonGroup>(segments);
    group->semanticLabel = l.outboundMode();
    group->crossAxisAlignment = form == Form::bar ? tk::CrossAxisAlignment::stretch : tk::CrossAxisAlignment::center;
    return group;
  }
};

}  // namespace

ViewPtr OutboundModeCard::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = dashboardL10n(ctx);
  auto col = mk<tk::Column>(tk::Views{mk<DashboardCardHeader>(outboundGlyph(), l.outbound()), mk<tk::SizedBox>(-1, 12),
                                      mk<ModeSegments>(Form::card, 26, 12)});
  col->mainAxisSize = tk::MainAxisSize::min;
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  auto card = mk<DashboardCard>(col);
  card->semanticLabel = l.outboundMode();
  return card;
}

ViewPtr OutboundModeBar::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = dashboardL10n(ctx);
  const DashboardDensity density = DashboardDensityScope::of(ctx);
  const auto& scheme = *Theme::of(ctx)->colorScheme();
  const tk::TextStyle titleStyle = DashboardText::cardTitle(ctx);
  const QString title = l.outbound();
  // The segments lie 8 inside the card's edge (see the padding below), so their outer radius is
  // the card's less 8: a card radius of 28 would give 20. Change both together.
  const double outer = dashboardCardRadius(density) - 8;
  // `scheme` is a reference, but capturing by value copies the object behind it, so the builder
  // does not depend on the theme staying alive.
  auto row = mk<tk::LayoutBuilder>([=](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
    auto icon = mk<GlyphIcon>(outboundGlyph());
    icon->size = 18;
    icon->color = scheme.onSurfaceVariant;
    auto text = mk<tk::Text>(title, titleStyle);
    text->maxLines = 1;
    text->softWrap = false;
    text->overflow = tk::TextOverflow::ellipsis;
    // The title gets at most a quarter of the bar: 200 of 800. An unbounded width sets no cap.
    const double cap = std::isfinite(bc.maxWidth) ? bc.maxWidth / 4 : tk::kInfinity;
    auto titleBox = mk<tk::Align>(tk::Alignment::centerLeft(), dashboardHeading(title, text));
    // Shrinks the box to the title's own width, so a short title leaves the rest to the segments
    // and does not fill the cap.
    titleBox->widthFactor = 1;
    auto r = mk<tk::Row>(tk::Views{mk<tk::Center>(icon), mk<tk::ConstrainedBox>(tk::BoxConstraints(0, cap, 0, tk::kInfinity), titleBox),
                                   tk::Expanded(mk<ModeSegments>(Form::bar, outer, 10))});
    r->spacing = 16;
    r->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return r;
  });
  auto iconAligned = row;
  auto card = mk<DashboardCard>(iconAligned);
  card->padding = tk::EdgeInsets::only(dashboardCardPadding(density).left, 8, 8, 8);
  card->semanticLabel = l.outboundMode();
  return card;
}

}  // namespace ks::views
