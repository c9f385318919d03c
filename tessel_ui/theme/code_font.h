#pragma once
// The app's code font: the monospace text style and the start-up step that makes the family
// findable under its logical name.
#include "platform/toolkit/painting/text_style.h"

#include <QString>

namespace tessel {

// The logical family every monospace text asks for.
inline constexpr const char* kCodeFontFamily = "JetBrainsMono";

namespace FontFamilyTextStyle {
// A copy of `style` in the code font, with the platform's monospace faces and the style's own
// fallback families behind it.
tk::TextStyle toJetBrainsMono(tk::TextStyle style);
}  // namespace FontFamilyTextStyle

// Points the logical family at the installed JetBrains Mono; when the system has none (the
// Windows layout), loads the font files of `bundledDir` first. Answers the family found, or
// the empty text when neither has it (the fallbacks then draw the code text).
QString registerCodeFont(const QString& bundledDir);

}  // namespace tessel
