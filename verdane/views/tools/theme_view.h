#pragma once
// The appearance page: the live preview, then one section per appearance setting (theme mode,
// pure black, primary colour and style, bottom bar, tab animation, liquid glass, sidebar blur,
// font family, text scaling). Every choice writes its setting at once; nothing is saved here.
#include "platform/toolkit/widgets/element.h"

namespace ks::views {

class ThemeView : public tk::StatelessView {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// The text scale shown while nothing is dragged: the stored one when custom, else the system's
// clamped to 0.8 ... 1.4.
double shownTextScale(bool custom, double stored, double system);
// "125%" for 1.25.
QString textScalePercent(double scale);

}  // namespace ks::views
