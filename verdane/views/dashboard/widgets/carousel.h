#pragma once
// The carousel of the operator's banners above the dashboard's cards: pictures from the remote
// configuration that page by themselves, each opening its address when it has one.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/remote_config.h"

#include <QList>

namespace ks::views {

// Watches the remote configuration; shows the banners that have a picture, nothing without one.
class DashboardCarousel : public tk::ConsumerView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override;
};

// The pager over `items`: loops and advances every 4 s only with two or more, while its page is
// active and animations are allowed; a touch pauses the advance. Dots show the place, a counter
// when there are more than seven. Its state owns the page controller and the timer.
class CarouselBanner : public tk::StatefulView {
 public:
  explicit CarouselBanner(QList<Carousel> items) : items(std::move(items)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QList<Carousel> items;
};

// The banner height at a width on a screen of `screenHeight` for the density's kind.
double carouselHeight(double width, double screenHeight, bool mobile);
// The decode box of a banner: each side rounded up to the next multiple of 64.
tk::Size carouselDecodeSize(tk::Size banner);

}  // namespace ks::views
