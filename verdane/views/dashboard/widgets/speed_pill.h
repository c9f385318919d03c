#pragma once
// The toolbar's speed pill (while the proxy runs: download and upload per second) and the
// quick-option entry cards: a card with only a header and a chevron that opens a page.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"

#include <QString>

namespace ks::views {

class DashboardSpeedPill : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The pill's content for speeds in bytes per second.
class SpeedPillContent : public tk::StatelessView {
 public:
  SpeedPillContent(double up, double down) : up(up), down(down) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  double up, down;
};

// "1.5KB/s": the speed with its unit and "/s", no space.
QString speedText(double bytesPerSecond);

// A pressable card of one header line with a chevron.
class DashboardEntryCard : public tk::StatelessView {
 public:
  DashboardEntryCard(tessel::GlyphPtr glyph, QString title, tk::Fn<void()> onTap)
      : glyph(std::move(glyph)), title(std::move(title)), onTap(std::move(onTap)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tessel::GlyphPtr glyph;
  QString title;
  tk::Fn<void()> onTap;
};

// The entry cards of the quick options; each opens its page through the dashboard's pages.
class OverrideScriptsButton : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};
class LandingProxyButton : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};
class AddedRulesButton : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

}  // namespace ks::views
