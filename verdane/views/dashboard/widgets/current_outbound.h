#pragma once
// The status card of the home page: the start toggle beside whether the proxy runs, the exit IP
// and its country through the current route, and the run time. It keeps the outbound IP probe's
// entry of the current route watched while it is shown.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/models/app/app_enums.h"

#include <QString>
#include <cstdint>

namespace ks::views {

// The card's sizes for one density.
struct OutboundMetrics {
  tk::EdgeInsets padding;
  double spacing, headerGap, badgeSize;
  tessel::AppTextStyle ipStyle;
  double toggleSize, toggleColumnWidth, backgroundSize, backgroundEnd, backgroundTop;
  static const OutboundMetrics& of(DashboardDensity density);
};

class CurrentOutboundCard : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The start toggle: a round button that morphs into a nine-sided cookie while the proxy runs; a
// press asks the common action to start or stop.
class StartToggle : public tk::StatefulView {
 public:
  StartToggle(double size, bool enabled, bool running, bool suspended)
      : size(size), enabled(enabled), running(running), suspended(suspended) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  double size;
  bool enabled, running, suspended;
};

// The next resting turn of the country badge: the next quarter at or after `value`.
double badgeRestingTurn(double value);

// Glyphs of the card and the toggle.
const tessel::GlyphPtr& activityGlyph();
const tessel::GlyphPtr& wifiOffGlyph();

}  // namespace ks::views
