#pragma once
// The live-status pop-up: a deck of status cards drawn as a stack in perspective, cycled by
// vertical drags, the wheel and the arrow keys, each card explaining one status and offering
// the action that resolves it (restart, force restart, stop a download, install or discard an
// update, review modules). The deck state owns its animation controllers.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/views/dashboard/widgets/live_status_model.h"
#include <functional>

namespace ks::views {

// Opens the pop-up from the indicator at `anchor` (overlay coordinates); `statuses` replaces
// the live statuses.
void showLiveStatusPopup(tk::BuildContext& ctx, tk::Rect anchor, std::optional<QList<LiveStatus>> statuses = {});
// Opens it with the six preview samples, whose actions do nothing.
void showLiveStatusPreview(tk::BuildContext& ctx);

// ---- stacking geometry

struct DeckPose {
  double opacity = 1, tilt = 0, turn = 0, x = 0, y = 0, z = 0;
  bool flat() const { return tilt == 0 && turn == 0 && x == 0 && y == 0 && z == 0; }
  bool operator==(const DeckPose&) const = default;
};
struct DeckSlot {
  double depth = 0;
  DeckPose pose;
};
inline constexpr double kDeckCardWidth = 320, kDeckCardHeight = 300;

DeckPose deckPoseAt(double depth);
DeckPose lerpPose(const DeckPose& a, const DeckPose& b, double t);
DeckSlot lerpSlot(const DeckSlot& a, const DeckSlot& b, double t);
// Where the card `r` = index − position stands among `n` cards.
DeckSlot deckSlotOf(double r, int n);
tk::Matrix4 deckTransformOf(const DeckPose& pose);
// The front card's rectangle in a page of `size`.
tk::Rect deckFrontOf(bool mobile, tk::Size size, const tk::EdgeInsets& safe, const tk::Rect& anchor);

// ---- the deck and its cards

// What a card offers to confirm before it acts.
enum class DeckConfirm { none, forceRestart, stopDownload };
DeckConfirm deckConfirmOf(const LiveStatus& status);

class LiveStatusDeck : public tk::StatefulView {
 public:
  LiveStatusDeck(tk::Rect frontRect, std::optional<QList<LiveStatus>> statuses)
      : frontRect(frontRect), statuses(std::move(statuses)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::Rect frontRect;
  std::optional<QList<LiveStatus>> statuses;  // none: the live statuses
};

// One card of the deck: the hero panel and the lower part with lines and button.
class LiveStatusCard : public tk::StatelessView {
 public:
  explicit LiveStatusCard(LiveStatus status) : status(std::move(status)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  LiveStatus status;
  tk::Animation* askAnimation = nullptr;  // 0..1 towards the confirmation; none: stays at 0
  bool asking = false;
  std::function<void()> onAsk, onUnask;
};

// 60 ticks, `lit` of them active, for a download at `progress`.
int litTicksOf(double progress);

}  // namespace ks::views
