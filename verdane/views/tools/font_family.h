#pragma once
// The font family page: the app's default font or one of the installed families, each name drawn
// in its own typeface once its turn comes (at most one family a frame, never while the list
// scrolls or the page moves). The families come from a loader that start-up may replace.
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"

#include <QStringList>

#include <functional>

namespace ks::views {

// Reports the installed families in the system's order; a failure is an error of the future.
using FontFamilyLoader = std::function<rt::Future<QStringList>()>;
// The families of the system's font database.
FontFamilyLoader systemFontFamilyLoader(sc::Ref);
inline constexpr sc::Provider<FontFamilyLoader> fontFamilyLoaderProvider{"fontFamilyLoaderProvider", sc::keepAlive,
                                                                        &systemFontFamilyLoader};

// The families once loaded (an empty list after a failure, which is logged as a warning).
QCoro::Task<QStringList> loadSystemFontFamilies(FontFamilyLoader loader);

// The selection page; loads the families anew each time it opens.
class FontFamilyView : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Whether a family's typeface has been revealed in this process.
bool fontFamilyRevealed(const QString& family);

}  // namespace ks::views
