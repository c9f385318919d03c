#pragma once
// The app's own glyphs and small shared helpers: the empty-state illustrations, the play/pause
// morph, the row chevrons, the image placeholder, the delay colour, Ctrl shortcuts and the emoji
// pattern handed to the kit.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include "tessel_ui/surfaces/empty_illustration.h"
#include "tessel_ui/surfaces/icons/glyph.h"

#include <QRegularExpression>

#include <memory>

namespace tessel {
class ColorScheme;
}

namespace ks::widgets {

// The empty-state pictures of the app's lists, each with its own glyph.
class NullStatusIllustration : public tessel::Illustration {
 public:
  enum class Kind {
    data, logs, dns, profile, scripts, rules, connections, requests, proxies, ntp,
    sniffer, tun, wifi, list, icons, fonts, certificates, media, error,
  };
  static constexpr int count = 19;
  explicit NullStatusIllustration(Kind kind) : kind(kind) {}
  // One shared instance per kind.
  static tessel::IllustrationPtr of(Kind kind);
  tessel::GlyphPtr glyph() const override;
  bool isError() const override { return kind == Kind::error; }
  const Kind kind;
};

namespace AppGlyphs {
// A play triangle at 0 morphing into two upright pause bars at 1, turned by progress × π/2.
tessel::GlyphPtr playPause(double progress);
// The chevron at the end of rows that open a page; mirrored in right-to-left text.
tessel::GlyphPtr chevron();
// The up-down marks of an options button.
tessel::GlyphPtr upDown();
// The image stack of icons that have no picture.
tessel::GlyphPtr imageStack();
// A picture with a crack through it: an image that did not load.
tessel::GlyphPtr brokenImage();
// The circular arrow of reload and retry buttons.
tessel::GlyphPtr refresh();
// Notices: the megaphone of a notice, the "i" of a hint, the crossed-out bell of no notices.
tessel::GlyphPtr megaphone();
tessel::GlyphPtr info();
tessel::GlyphPtr bellOff();
// The circled exclamation mark of a form's problem banner: the "i" upside down.
tessel::GlyphPtr alert();
}  // namespace AppGlyphs

// The colour of a measured delay: error when negative (failed), warning from 600 ms, else success.
tk::Color delayColor(const tessel::ColorScheme& scheme, int delayMs);

// Ctrl + `key`, without Shift, Alt or Meta; repeats included.
tk::SingleActivator controlSingleActivator(int key);

// One emoji sequence: a flag, a keycap, or an emoji with modifiers and joined parts.
const QRegularExpression& emojiPattern();

}  // namespace ks::widgets
