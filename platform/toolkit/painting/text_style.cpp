/*
 * Combines text styles and turns them into Qt fonts measured against one shared 96-dpi device, so
 * that sizes given in logical pixels survive Qt's point-based font sizes.
 */
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/font_registry.h"
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace tk {
// Built on the first call and never freed; 3780 dots per metre is about 96 dpi.
QPaintDevice* textDevice() {
  static QImage* img = [] {
    auto* i = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    i->setDotsPerMeterX(3780);
    i->setDotsPerMeterY(3780);
    return i;
  }();
  return img;
}

TextStyle TextStyle::merge(const TextStyle& o) const {
  TextStyle r = *this;
// Tests whether the field is set, not its value: an italic of false in o still overrides true.
#define TK_M(f) if (o.f) r.f = o.f;
  TK_M(color) TK_M(families) TK_M(fontSize) TK_M(fontWeight) TK_M(italic) TK_M(letterSpacing) TK_M(wordSpacing)
  TK_M(height) TK_M(leadingDistribution) TK_M(decoration) TK_M(decorationColor) TK_M(decorationStyle)
  TK_M(decorationThickness) TK_M(tabularFigures) TK_M(locale) TK_M(backgroundColor)
#undef TK_M
  return r;
}

TextStyle TextStyle::lerp(const TextStyle& a, const TextStyle& b, double t) {
  // Fields not blended below, or set on one side only, switch at t = 0.5.
  TextStyle r = t < 0.5 ? a : b;
  if (a.color && b.color) r.color = Color::lerp(*a.color, *b.color, t);
  if (a.fontSize && b.fontSize) r.fontSize = lerpDouble(*a.fontSize, *b.fontSize, t);
  // Rounds to a whole hundred: 400 to 700 at 0.25 gives 475, then 500.
  if (a.fontWeight && b.fontWeight) r.fontWeight = int(std::lround(lerpDouble(*a.fontWeight, *b.fontWeight, t) / 100) * 100);
  if (a.letterSpacing && b.letterSpacing) r.letterSpacing = lerpDouble(*a.letterSpacing, *b.letterSpacing, t);
  if (a.height && b.height) r.height = lerpDouble(*a.height, *b.height, t);
  return r;
}

QFont TextStyle::toFont(double scale) const {
  QFont f;
  QStringList fam = FontRegistry::resolve(families.value_or(QStringList{}));
  if (!fam.isEmpty()) f.setFamilies(fam);
  // Qt rejects point sizes of zero or less, hence the floor. 14 pixels become 10.5 points.
  f.setPointSizeF(std::max(0.1, sizeOr() * scale) * 72.0 / 96.0);
  f.setWeight(QFont::Weight(std::clamp(fontWeight.value_or(400), 100, 900)));
  f.setItalic(italic.value_or(false));
  if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing * scale);
  if (wordSpacing) f.setWordSpacing(*wordSpacing * scale);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(true);
  return QFont(f, textDevice());
}

}  // namespace tk
