#include "verdane/providers/action_view.h"

#include "platform/runtime/runtime.h"
#include "verdane/providers/runtime_state.h"

namespace ks {

const BrightnessSource* darkBrightnessSource(sc::Ref) {
  static const struct Dark : BrightnessSource {
    Brightness current() const override { return Brightness::dark; }
  } dark;
  return &dark;
}

void ThemeAction::updateBrightness() {
  auto self = guard();
  rt::runAfterFrame([this, self] {
    if (!self) return;
    ref().notifier(systemBrightnessProvider)->setValue(ref().read(brightnessSourceProvider)->current());
  });
}

void ThemeAction::updateViewSize(ViewSize size) {
  auto self = guard();
  rt::runAfterFrame([this, self, size] {
    if (self) ref().notifier(viewSizeProvider)->setValue(size);
  });
}

void NavigationAction::toPage(PageLabel label) { ref().notifier(currentPageLabelProvider)->setValue(label); }

}  // namespace ks
