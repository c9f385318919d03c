/*
 * Tries the colour emoji families in order of preference and stops at the first one installed.
 */
#include "tessel_ui/theme/emoji_font.h"

#include "platform/toolkit/painting/font_registry.h"

#include <QStringList>

namespace tessel {

QString registerEmojiFont() {
  static const QStringList installed{QString::fromLatin1(kEmojiFontFamily), QStringLiteral("Noto Color Emoji"),
                                     QStringLiteral("Segoe UI Emoji")};
  for (const QString& family : installed) {
    if (!tk::FontRegistry::isInstalled(family)) continue;
    // Only a substitute needs the alias; when the logical family itself is installed, the font
    // registry is left untouched.
    if (family != QLatin1String(kEmojiFontFamily)) {
      tk::FontRegistry::setAlias(QString::fromLatin1(kEmojiFontFamily), family);
      tk::FontRegistry::fontsChanged();
    }
    return family;
  }
  return {};
}

}  // namespace tessel
