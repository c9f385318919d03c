#pragma once
// Shared pieces of the surface, press and glyph tests: a pinned theme, a page to put views on
// and the gallery folder the pictures go to.
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/theme.h"

#include <QDir>
#include <QImage>
#include <QString>

#include "tests/tessel_ui/support/glass_layers.h"

namespace tessel::testing {

inline ThemeDataPtr pinnedTheme(Brightness b, ThemeDataOptions o = {}) {
  o.brightness = b;
  o.fontFamily = "DejaVu Sans";
  o.fontFamilyFallback = QStringList{};
  return ThemeData::create(o);
}

// `child` at the top left of a page of `page` colour under the theme, with keyboard tracking on as
// under the kit root.
inline tk::ViewPtr onPage(tk::ViewPtr child, ThemeDataPtr theme, Color page = tk::colors::white) {
  auto align = tk::mk<tk::Align>(tk::Alignment::topLeft(), std::move(child));
  return tk::mk<RemoteFocusAdapter>(false, tk::mk<Theme>(std::move(theme), tk::mk<tk::ColoredBox>(page, align)));
}

inline QString galleryDir() {
  QString dir = qEnvironmentVariable("KS_GALLERY_DIR");
  if (dir.isEmpty()) dir = QDir::temp().filePath("kestrova-gallery");
  QDir().mkpath(dir);
  return dir;
}

inline void saveToGallery(const QImage& img, const QString& name) { img.save(galleryDir() + "/" + name + ".png"); }

}  // namespace tessel::testing
