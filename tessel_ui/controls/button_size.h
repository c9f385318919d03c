#pragma once
// The heights of the kit's tonal buttons, which the tonal controls share.

namespace tessel {

// One tonal height each: bars, the dock, section headers and compact rows.
enum class TonalButtonSize { bar, docked, section, compact };

// The button height and the side of a square icon button: 44, 48, 36, 32.
inline double extentOf(TonalButtonSize s) {
  switch (s) {
    case TonalButtonSize::bar: return 44;
    case TonalButtonSize::docked: return 48;
    case TonalButtonSize::section: return 36;
    case TonalButtonSize::compact: return 32;
  }
  return 44;
}

// The glyph size on a tonal button: 24 on bars and the dock, 20 in sections and compact rows.
inline double iconSizeOf(TonalButtonSize s) {
  return s == TonalButtonSize::bar || s == TonalButtonSize::docked ? 24 : 20;
}

}  // namespace tessel
