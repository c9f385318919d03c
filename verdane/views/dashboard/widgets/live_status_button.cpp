#include "verdane/views/dashboard/widgets/live_status_button.h"
#include "platform/toolkit/widgets/navigator.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/l10n.h"
#include "verdane/views/dashboard/widgets/live_status_deck.h"
#include "verdane/views/dashboard/widgets/status_glyphs.h"
#include "verdane/widgets/app_context.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

class RingPainter final : public tk::CustomPainter {
 public:
  RingPainter(double progress, tk::Color color) : progress(progress), color(color) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    const RingGeometry g = RingGeometry::of(std::min(size.width, size.height));
    tk::Paint track = tk::Paint::stroke(color.withOpacity(0.3), g.stroke);
    track.cap = Qt::RoundCap;
    c.drawOval(g.ring, track);
    if (progress <= 0) return;
    tk::Paint arc = tk::Paint::stroke(color, g.stroke);
    arc.cap = Qt::RoundCap;
    c.drawArc(g.ring, -M_PI / 2, 2 * M_PI * std::clamp(progress, 0.0, 1.0), false, arc);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const RingPainter*>(&old);
    return !o || o->progress != progress || !(o->color == color);
  }
  double progress;
  tk::Color color;
};

struct PillColors {
  std::optional<tk::Color> background;
  std::optional<tk::Color> foreground;
};

PillColors colorsOf(PillTone tone, const tessel::ColorScheme& s) {
  namespace X = tessel::ColorSchemeExtension;
  switch (tone) {
    case PillTone::error: return {s.errorContainer, s.onErrorContainer};
    case PillTone::success: return {X::successContainer(s), X::onSuccessContainer(s)};
    case PillTone::warning: return {X::warningContainer(s), X::onWarningContainer(s)};
    case PillTone::plain: break;
  }
  return {};
}

}  // namespace

RingGeometry RingGeometry::of(double side) {
  const double stroke = 0.14 * side;
  const double inset = stroke / 2 + 1;
  return {stroke, tk::Rect(inset, inset, side - inset, side - inset)};
}

ViewPtr PillProgressRing::build(tk::BuildContext& ctx) const {
  const tk::Color color = tessel::IconThemeScope::of(ctx).color.value_or(schemeOf(ctx).onPrimary);
  return tk::SizedBox::expand(mk<tk::CustomPaint>(std::make_shared<RingPainter>(progress.value_or(0), color)));
}

ViewPtr LiveStatusPill::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l10n = *tk::Localizations::of<AppLocalizations>(ctx);
  const tessel::ColorScheme& scheme = schemeOf(ctx);
  const PillLook look = pillLookOf(status, count, l10n);
  const PillColors colors = colorsOf(look.tone, scheme);
  const double side = tessel::MeasureScope::of(ctx).textHeight(tessel::AppTextStyle::subheadline);

  ViewPtr icon;
  const CoreLiveStatus* core = status.core();
  const UpdateStatus* update = status.update();
  if (core && core->status == CoreStatus::connecting) {
    auto spinner = mk<tessel::ActivityIndicator>();
    spinner->size = side;
    spinner->color = tessel::IconThemeScope::of(ctx).color;
    icon = spinner;
  } else if (update && !update->download.ready()) {
    icon = mk<PillProgressRing>(downloadFraction(update->download));
  } else {
    auto glyph = mk<tessel::GlyphIcon>(core ? StatusGlyphs::alertCircle()
                                            : update ? StatusGlyphs::checkCircle() : StatusGlyphs::jigsaw());
    glyph->fill = 1.0;
    glyph->size = side;
    glyph->color = colors.foreground;
    icon = glyph;
  }
  icon = mk<tk::SizedBox>(side, side, icon);

  tessel::ButtonStyleValues values;
  values.foregroundColor = colors.foreground;
  values.pressLook = tessel::PressLook::none;
  if (colors.background) {
    if (tessel::TonalButtonTheme::glassOf(ctx)) {
      values.backgroundColor = tk::colors::transparent;
      const tk::Color tint = *colors.background;
      values.backgroundBuilder = std::make_shared<const std::function<ViewPtr(tk::BuildContext&, const tk::WidgetStates&, ViewPtr)>>(
          [tint](tk::BuildContext& c, const tk::WidgetStates&, ViewPtr content) -> ViewPtr {
            auto g = mk<tessel::LiquidGlass>(tessel::LiquidGlassStyle::tinted(schemeOf(c), tint), std::move(content));
            g->borderRadius = tk::BorderRadius::circular(1000);
            return g;
          });
    } else {
      values.backgroundColor = colors.background;
    }
  }
  const tessel::ButtonStyle style = tessel::ButtonStyle::from(values);
  auto open = onTap;
  const tk::Fn<void()> pressed = [open, &ctx]() {
    if (open) open(ctx);
  };

  ViewPtr button;
  if (!look.trailing) {
    auto b = mk<tessel::IconButton>(icon, pressed);
    b->tooltip = l10n.liveStatus();
    b->style = style;
    button = b;
  } else {
    auto text = mk<tk::Text>(*look.trailing, tessel::TextStyleExtension::toTabular(tk::TextStyle()));
    auto b = mk<tessel::FilledButton>(text, pressed);
    b->icon = icon;
    b->style = style;
    auto tip = mk<tessel::Tooltip>(l10n.liveStatus(), b);
    button = tip;
  }
  tk::SemanticsConfiguration sc;
  sc.isButton = true;
  sc.label = pillSemanticLabel(look);
  sc.isEnabled = true;
  sc.actions[tk::SemanticsAction::tap] = pressed;
  return mk<tk::Semantics>(sc, tk::ExcludeSemantics(button));
}

ViewPtr LiveStatusButton::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const QList<LiveStatus> statuses = watchLiveStatuses(ref);
  QList<LiveStatus> attention;
  for (const LiveStatus& s : statuses)
    if (!s.isRunningCore()) attention.push_back(s);
  ViewPtr child;
  if (attention.isEmpty()) {
    child = tk::SizedBox::shrink();
  } else {
    auto pill = mk<LiveStatusPill>(attention.front(), int(attention.size()), [](tk::BuildContext& c) {
      // The route lays the deck out in its navigator's overlay, which need not start at the
      // window's corner (the window's own header, a shell around the pages).
      auto* box = dynamic_cast<tk::RenderBox*>(c.findRenderObject());
      tk::NavigatorState* nav = tk::Navigator::maybeOf(c);
      auto* navBox = nav ? dynamic_cast<tk::RenderBox*>(nav->context().findRenderObject()) : nullptr;
      tk::Rect anchor;
      if (box) {
        const tk::Offset global = box->localToGlobal({0, 0});
        anchor = tk::Rect::fromOffsetSize(navBox ? navBox->globalToLocal(global) : global, box->size);
      }
      showLiveStatusPopup(c, anchor);
    });
    pill->key = tk::valueKey(attention.front().pillKind());
    child = pill;
  }
  return mk<tessel::FadeScaleBox>(child, tk::Alignment(1, 0));
}

}  // namespace ks::views
