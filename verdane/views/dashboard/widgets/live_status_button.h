#pragma once
// The dashboard app bar's live-status indicator: a pill for the first status that needs the
// user, with the number of such statuses, that opens the live-status pop-up. Takes no space
// while the core runs and nothing else is pending. Keeps no state; reads the live statuses.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/state/state_binding.h"
#include "verdane/views/dashboard/widgets/live_status_model.h"
#include <functional>

namespace ks::views {

class LiveStatusButton : public tk::ConsumerView {
 public:
  LiveStatusButton() = default;
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// The pill of one status; `count` statuses need the user.
class LiveStatusPill : public tk::StatelessView {
 public:
  LiveStatusPill(LiveStatus status, int count, std::function<void(tk::BuildContext&)> onTap)
      : status(std::move(status)), count(count), onTap(std::move(onTap)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  LiveStatus status;
  int count;
  std::function<void(tk::BuildContext&)> onTap;
};

// A download ring filling the square it gets: a faint full circle, then the received arc from
// the top, clockwise. None paints no arc.
class PillProgressRing : public tk::StatelessView {
 public:
  explicit PillProgressRing(std::optional<double> progress) : progress(progress) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  std::optional<double> progress;
};

// The ring's geometry for a square of `side`: stroke width and the inset ring rectangle.
struct RingGeometry {
  double stroke;
  tk::Rect ring;
  static RingGeometry of(double side);
};

}  // namespace ks::views
