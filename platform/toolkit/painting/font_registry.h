#pragma once
// Logical font families, their installed aliases and the default fallbacks.
#include <QString>
#include <QStringList>

#include <functional>

namespace tk {

// Logical-to-installed font families ("Twemoji" to the installed emoji family, for instance).
class FontRegistry {
 public:
  static void setAlias(const QString& logical, const QString& installed);
  static QString resolve(const QString& family);
  static QStringList resolve(const QStringList& families);
  // Loads a font file; returns the families it adds, empty on failure.
  static QStringList addFontFile(const QString& path);
  static bool isInstalled(const QString& family);
  // Fallback families appended after every style's own list.
  static void setDefaultFallbacks(QStringList families);
  static const QStringList& defaultFallbacks();
  // Counts font changes (installed or system fonts); text caches drop what they measured under an
  // older count. `fontsChanged` starts a new count.
  static int generation();
  static void fontsChanged();
  // The system's fonts changed: a new count, then every system-fonts listener is told.
  static void systemFontsChanged();
  // Returns a token for removeSystemFontsListener.
  static int addSystemFontsListener(std::function<void()> listener);
  static void removeSystemFontsListener(int token);
};

}  // namespace tk
