#pragma once
// What the popup, dialog and sheet tests share: a pinned theme, fixed English kit labels, a
// navigator page to open things from, and the gallery directory pictures are saved to.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <QDir>
#include <QLocale>
#include <QString>
#include <vector>

#include "tests/tessel_ui/support/kit_labels.h"

namespace tessel::testing {

inline ThemeDataPtr pinnedTheme(Brightness b) {
  ThemeDataOptions o;
  o.brightness = b;
  o.fontFamily = "DejaVu Sans";
  o.fontFamilyFallback = QStringList{};
  // With the elevated scheme floating surfaces take, as the application's themes carry it.
  o.colorScheme = ThemeData::create(o)->colorScheme();
  o.elevatedColorScheme = elevatedScheme(o.colorScheme);
  return ThemeData::create(o);
}

// The labels, the theme and one navigator whose page is `home`.
inline tk::ViewPtr appAround(tk::ViewPtr home, std::shared_ptr<tk::GlobalKey<tk::NavigatorState>> key,
                             Brightness b = Brightness::light, std::vector<tk::DelegatePtr> more = {},
                             QLocale locale = QLocale(QLocale::English)) {
  auto nav = tk::mk<tk::Navigator>();
  nav->onGenerateRoute = [home](const tk::RouteSettings& s) -> tk::RoutePtr {
    auto r = std::make_shared<tk::PageRouteBuilder>([home](tk::BuildContext&, tk::Animation*, tk::Animation*) { return home; }, s);
    return r;
  };
  auto keyed = tk::keyed(key, nav);
  static const auto labels = uiLocalizationsDelegate([](const QLocale&) { return std::make_shared<EnglishLabels>(); });
  static const auto widgets = tk::widgetsLocalizationsDelegate();
  std::vector<tk::DelegatePtr> delegates{labels, widgets};
  delegates.insert(delegates.end(), more.begin(), more.end());
  return tk::mk<tk::Localizations>(locale, delegates, tk::mk<Theme>(pinnedTheme(b), keyed));
}

inline QString galleryDir() {
  QString dir = qEnvironmentVariable("KS_GALLERY_DIR");
  if (dir.isEmpty()) dir = QDir::temp().filePath("kestrova-gallery");
  QDir().mkpath(dir);
  return dir;
}

}  // namespace tessel::testing
