#pragma once
// Ready-made pieces built from the kit's buttons: the elastic press wrapper, the compact filled
// theme, and the icon buttons for adding or removing an entry, explaining a setting, editing a row
// and opening a row's menu.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/controls/button_glyphs.h"
#include "tessel_ui/surfaces/icons/glyph.h"

#include <QString>
#include <functional>

namespace tessel {

// Swaps the press tint of every kit button inside for an elastic press (swell 16).
class ElasticButton : public tk::StatelessView {
 public:
  explicit ElasticButton(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr child;
};

// Compact filled buttons below (padding 8 across, density (-2, -2), no tap margin): at least
// 56 x 32 instead of 64 x 40.
class MinFilledButtonTheme : public tk::StatelessView {
 public:
  explicit MinFilledButtonTheme(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr child;
};

// A compact elastic icon button with the add or remove glyph (24, no padding). The application
// passes its localized "Add" or "Remove" (and no other text) as the tooltip.
class EntryButton : public tk::StatelessView {
 public:
  EntryButton(bool add, QString tooltip, tk::Fn<void()> onPressed = {})
      : add(add), tooltip(std::move(tooltip)), onPressed(std::move(onPressed)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  bool add;
  QString tooltip;
  tk::Fn<void()> onPressed;
};

// A compact icon button with the solid info glyph in `error` (20 x the damped text scale) that
// shows `message` in an alert. The application passes its localized "Tip" as the tooltip and may
// show the message its own way through `showMessage`.
class InfoMessageButton : public tk::StatelessView {
 public:
  InfoMessageButton(QString message, QString tooltip) : message(std::move(message)), tooltip(std::move(tooltip)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString message;
  QString tooltip;
  double glyphSize = 20;  // times the adaptive scale
  std::function<void(tk::BuildContext&, const QString&)> showMessage;  // none: the kit's alert dialog
};

// An icon button showing `glyph`, centred in a 48 x 48 box.
class DetailButton : public tk::StatelessView {
 public:
  DetailButton(GlyphPtr glyph, QString tooltip, tk::Fn<void()> onPressed)
      : glyph(std::move(glyph)), tooltip(std::move(tooltip)), onPressed(std::move(onPressed)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  GlyphPtr glyph;
  QString tooltip;
  tk::Fn<void()> onPressed;
};

// A bar action with the more glyph and the kit's "more" label that opens a menu of what
// `itemsBuilder` returns when the menu is built.
class DetailMenuButton : public tk::StatelessView {
 public:
  explicit DetailMenuButton(tk::Fn<tk::Views(tk::BuildContext&)> itemsBuilder) : itemsBuilder(std::move(itemsBuilder)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::Fn<tk::Views(tk::BuildContext&)> itemsBuilder;
};

}  // namespace tessel
