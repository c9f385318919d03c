#pragma once
// The dashboard's editing mode: the shown cards as a reorderable list (pinned cards first and
// fixed, the others with a remove button and a drag handle on the whole card), then the kinds
// that can still be added. Every add, remove and move is written to the stored card list at once.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_settings.h"
#include "verdane/views/dashboard/layouts.h"
#include <QList>
#include <functional>

namespace ks::views {

// A sliver; it lives while the page edits.
class DashboardEditor : public tk::StatefulView {
 public:
  DashboardEditor(SupportPlatform platform, QList<DashboardWidget> cards, DashboardCardKeyOf cardKeyOf, tk::EdgeInsets padding,
                  double spacing, std::function<void()> onDone)
      : platform(platform), cards(std::move(cards)), cardKeyOf(std::move(cardKeyOf)), padding(padding), spacing(spacing),
        onDone(std::move(onDone)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  SupportPlatform platform;
  QList<DashboardWidget> cards;
  DashboardCardKeyOf cardKeyOf;
  tk::EdgeInsets padding;
  double spacing;
  std::function<void()> onDone;
};

// The shown list merged into the stored one: kinds `platform` does not offer keep their place
// right after the card of this platform that preceded them.
QList<DashboardWidget> keepingOtherPlatforms(const QList<DashboardWidget>& stored, const QList<DashboardWidget>& shown,
                                             SupportPlatform platform);
// The kinds that can still be added on `platform`, in declaration order.
QList<DashboardWidget> addableKinds(const QList<DashboardWidget>& shown, SupportPlatform platform);
// Where a card dropped at `to` lands: never above the leading pinned cards.
QList<DashboardWidget> reorderedKeepingPinned(const QList<DashboardWidget>& cards, int from, int to);

}  // namespace ks::views
