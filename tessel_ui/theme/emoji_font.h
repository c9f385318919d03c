#pragma once
// The app's emoji font: the start-up step that makes the system's colour emoji findable under the
// logical family the emoji text asks for.
#include <QString>

namespace tessel {

// The logical family every emoji run asks for.
inline constexpr const char* kEmojiFontFamily = "Twemoji";

// Points the logical family at an installed colour emoji font (Twemoji itself, else the desktop's
// Noto Color Emoji, else Segoe UI Emoji); answers the family found, or the empty text when the
// system has none (emoji then draw with whatever font falls back).
QString registerEmojiFont();

}  // namespace tessel
