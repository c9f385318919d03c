#pragma once
// The outbound mode as a dashboard card and as the desktop grid's bar: two segments, "Smart"
// (rule) and "Global"; a stored direct mode shows as Smart. A tap on another segment changes the
// core's mode through the setup action.
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "verdane/models/config/config_enums.h"

namespace ks::views {

class OutboundModeCard : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

class OutboundModeBar : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The segment shown selected for a stored mode.
Mode shownOutboundMode(Mode stored);
// The glyph of a mode, and the forking arrows of the header.
const tessel::GlyphPtr& modeGlyph(Mode mode);
const tessel::GlyphPtr& outboundGlyph();

}  // namespace ks::views
