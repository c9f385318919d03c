#pragma once
// Haptic feedback. Desktop windows have no actuator, so each kind is a no-op here; callers play
// it where a touch device would, and a platform with haptics fills these in.
namespace tk {

struct HapticFeedback {
  // A light tick as a selection moves from one item to the next.
  static void selectionClick() {}
};

}  // namespace tk
