/*
 * Implements the lookups and small stateful parts behind the kit's scopes. Each static lookup goes
 * through dependOn, which finds the nearest scope above the context, and falls back to a fixed
 * default when there is none. The remote adapter ties key tracking to its own lifetime, and the
 * overlay style sits in one process-wide slot.
 */
#include "tessel_ui/theme/kit_scopes.h"

#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/theme/focus_traversal.h"

namespace tessel {

QString toString(LiquidGlassQuality quality) {
  return QStringLiteral("LiquidGlassQuality.") + (quality == LiquidGlassQuality::ultra ? QStringLiteral("ultra") : QStringLiteral("standard"));
}

// An explicit scope wins over the toolkit's media data, and the defaults apply when neither is
// found. The media branch copies size, text scale and brightness into a fresh value, so callers
// hold no reference into the tree.
PlatformSettings PlatformSettingsScope::of(tk::BuildContext& ctx) {
  if (const auto* s = ctx.dependOn<PlatformSettingsScope>()) return s->settings;
  // The view's own media data, as the toolkit's binding publishes it.
  if (const auto* m = ctx.dependOn<tk::MediaQuery>()) {
    PlatformSettings p;
    p.size = m->data.size;
    p.textScaleFactor = m->data.textScaler.textScaleFactor();
    p.platformBrightness =
        m->data.platformBrightness == tk::MediaQueryData::Brightness::dark ? Brightness::dark : Brightness::light;
    return p;
  }
  return PlatformSettings{};
}

SelectionStyle DefaultSelectionStyle::of(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<DefaultSelectionStyle>();
  return s ? s->style : SelectionStyle{};
}

Color textSelectionColorOf(const ColorScheme& scheme) {
  return scheme.primary.withOpacity(scheme.isDark() ? 0.35 : 0.2);
}

bool LiquidGlassScope::of(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<LiquidGlassScope>();
  return s && s->enabled;
}

// Independent of enabled: a scope that turns glass off still reports the quality it was given.
LiquidGlassQuality LiquidGlassScope::qualityOf(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<LiquidGlassScope>();
  return s && s->quality ? *s->quality : LiquidGlassQuality::ultra;
}

namespace {
class RemoteScope : public tk::InheritedView {
 public:
  RemoteScope(bool enabled, tk::ViewPtr child) : InheritedView(std::move(child)), enabled(enabled) {}
  bool updateShouldNotify(const tk::InheritedView&) const override { return false; }
  bool enabled;
};

class RemoteFocusAdapterState : public tk::State<RemoteFocusAdapter> {
 public:
  // Each attach is paired with the detach in dispose, so tracking ends with this state.
  void initState() override { FocusMovedByKey::instance().attach(); }
  void dispose() override { FocusMovedByKey::instance().detach(); }
  tk::ViewPtr build(tk::BuildContext&) override { return tk::mk<RemoteScope>(view().enabled, view().child); }
};
}  // namespace

std::unique_ptr<tk::StateBase> RemoteFocusAdapter::createState() const {
  return std::make_unique<RemoteFocusAdapterState>();
}

bool RemoteFocusAdapter::isEnabledOf(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<RemoteScope>();
  return s && s->enabled;
}

namespace {
// Shows the child of a proxy view unchanged.
class PassThroughElement : public tk::ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  // The cast relies on the view being a ProxyView, which holds because OverlayLayer creates this
  // element from itself.
  tk::ViewPtr build() override { return static_cast<const tk::ProxyView&>(view()).child; }
  void update(tk::ViewPtr v) override {
    // build() reads the child through view(), so the new view has to be handed to the base before
    // the rebuild.
    Element::update(std::move(v));
    dirty_ = true;
    rebuild();
  }
};

// Empty until the first style is set, which lets lastStyle() tell no request from a light or dark
// one; later requests overwrite it.
std::optional<SystemOverlayStyle>& overlaySlot() {
  static std::optional<SystemOverlayStyle> s;
  return s;
}
}  // namespace

std::unique_ptr<tk::Element> OverlayLayer::createElement() const { return std::make_unique<PassThroughElement>(*this); }

void SystemChrome::setSystemUIOverlayStyle(SystemOverlayStyle s) { overlaySlot() = s; }
std::optional<SystemOverlayStyle> SystemChrome::lastStyle() { return overlaySlot(); }

}  // namespace tessel
