/*
 * Builds the pane in two layers: a card that takes up the window insets, and inside it a content
 * view chosen by the segment. Each segment's content listens to its own selection notifier, so
 * picking another row rebuilds the content and leaves the card alone. While the selection is empty
 * the builder returns a status view made beforehand; otherwise it returns the detail, clipped to
 * the card.
 */
#include "verdane/views/connection/detail_pane.h"

#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "verdane/features/connection/dns_detail.h"
#include "verdane/features/connection/exchange_detail.h"
#include "verdane/features/connection/tracker_detail.h"
#include "platform/toolkit/widgets/localizations.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/glyphs.h"

namespace ks::views {

namespace {

using Kind = widgets::NullStatusIllustration::Kind;

// Shared by the card's fill and the clip around the detail; the two must stay equal or content
// would show past the corners or be cut inside them.
constexpr double kCardRadius = 28;

// A selection's detail scrolls under the card's corners, so it is clipped to the card's shape;
// the empty states sit in the middle and are not (a clip would cost every frame a masked layer
// of the pane's size).
tk::ViewPtr clippedToCard(tk::ViewPtr detail) {
  return tk::ClipRSuperellipse(tk::BorderRadius::circular(kCardRadius), std::move(detail));
}

// The key carries the segment's number, "empty-0" for connections and "empty-2" for DNS, so
// switching between two empty segments replaces the status instead of updating the old one in
// place.
tk::ViewPtr emptyState(RequestsSegment segment, QString title, QString hint, Kind kind) {
  auto status = tk::mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(kind));
  status->label = std::move(title);
  status->description = std::move(hint);
  return tk::keyed(tk::valueKey(QStringLiteral("empty-%1").arg(int(segment))), status);
}

// The raised card the detail sits on, its fill drawn in the card's shape: its content starts 20
// below the card's top.
tk::ViewPtr detailCard(tk::BuildContext& ctx, tk::ViewPtr content) {
  namespace Ctx = tessel::BuildContextExtension;
  const auto& scheme = Ctx::colorScheme(ctx);
  // Looked up from the context above the card, then published below through SurfaceScope, so that
  // surfaces inside the card take their level from the card and not from the page.
  const tessel::SurfaceLevel level = tessel::SurfaceScope::raisedOf(ctx);
  // A copy with the vertical insets cleared goes to the content. The padding around the card
  // already spends them, and views inside that read MediaQuery would otherwise add them a second
  // time. The horizontal insets pass through unchanged.
  tk::MediaQueryData inner = tk::MediaQuery::of(ctx);
  const double top = inner.padding.top;
  inner.padding.top = 0;
  inner.padding.bottom = 0;
  inner.viewPadding.top = 0;
  inner.viewPadding.bottom = 0;
  tk::ViewPtr body = tk::mk<tessel::TopInsetScope>(std::optional<double>(20),
                                                   tk::mk<tessel::BottomInsetScope>(0.0, std::move(content)));
  body = tk::mk<tessel::SurfaceScope>(level, tk::mk<tk::MediaQuery>(inner, body));
  tk::ShapeDecoration fill;
  fill.color = tessel::surfaceLevelColorOf(level, scheme);
  fill.shape = tessel::AppShape::all(kCardRadius);
  auto card = tk::mk<tk::ShapeDecoratedBox>(fill, body);
  // The outer gaps add the insets to fixed margins: a top inset of 24 puts the card 28 down, and a
  // bottom inset of 0 leaves 12 below it.
  return tk::mk<tk::Padding>(tk::EdgeInsets::only(4, top + 4, 12, 12 + Ctx::bottomInset(ctx)), card);
}

}  // namespace

tk::ViewPtr RequestsDetailPane::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
  tk::ViewPtr content;
  switch (segment) {
    case RequestsSegment::connections: {
      // The members are copied to locals because the builder runs again on later selection
      // changes; it must not depend on this view object still existing.
      auto* selected = connection;
      auto* model = rows;
      const QString title = detailTitle;
      auto empty = emptyState(segment, l.selectConnection(), l.selectConnectionHint(), Kind::connections);
      content = tk::mk<tk::ListenableBuilder>(selected, [selected, model, title, empty](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
        if (!selected->value()) return empty;
        // Receives the notifier itself, not the id, and has no key, so one detail view stays in
        // place while the selection moves from connection to connection.
        return clippedToCard(tk::mk<features::TrackerSelectedDetail>(selected, model, title));
      });
      break;
    }
    case RequestsSegment::http: {
      auto* selected = exchange;
      auto open = onOpenConnection;
      auto empty = emptyState(segment, l.selectHttpRequest(), l.selectHttpRequestHint(), Kind::requests);
      content = tk::mk<tk::ListenableBuilder>(selected, [selected, open, empty](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
        const auto id = selected->value();
        if (!id) return empty;
        // Keyed by the exchange id: another exchange gets a new view with fresh state, whereas the
        // same id keeps its state across rebuilds.
        return clippedToCard(tk::keyed(tk::valueKey(*id), tk::mk<features::MitmExchangeView>(*id, true, true, open)));
      });
      break;
    }
    case RequestsSegment::dns: {
      auto* selected = dns;
      auto open = onOpenConnection;
      auto empty = emptyState(segment, l.selectDnsQuery(), l.selectDnsQueryHint(), Kind::dns);
      content = tk::mk<tk::ListenableBuilder>(selected, [selected, open, empty](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
        const auto query = selected->value();
        if (!query) return empty;
        // The query is passed by value, so the key is put together from its time to the
        // millisecond, its domain and its type; selecting a query that differs in one of these
        // starts a new detail view.
        const QString key = query->time.toString(Qt::ISODateWithMs) + query->domain + query->type;
        return clippedToCard(tk::keyed(tk::valueKey(key), tk::mk<features::DnsQueryDetailView>(*query, open, true)));
      });
      break;
    }
  }
  return detailCard(ctx, content);
}

}  // namespace ks::views
