#pragma once
// The theme-colour section of the appearance page: the offered primary colours as swatches after
// one that follows the system, a sheet to add or edit a colour, deletion and reset, and the colour
// style. The list edits are plain functions over the theme settings.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_settings.h"

#include <functional>
#include <optional>

namespace ks::views {

// The offered list after adding `v` (kept when already there), with `v` selected.
ThemeProps withColorAdded(ThemeProps t, int64_t v);
// The list after editing `old` into `v`: none when nothing changes (same colour, or `old` no
// longer offered); an edit into an offered colour drops the edited entry. The selection follows.
std::optional<ThemeProps> withColorEdited(ThemeProps t, int64_t old, int64_t v);
// The list without the first `c`; a selected `c` gives way to the factory colour while it is
// still offered, else to the system colour.
ThemeProps withColorDeleted(ThemeProps t, int64_t c);
// The factory colour, list and style; the rest kept.
ThemeProps withColorsReset(ThemeProps t);

// The swatch grid of a width: columns of 44 with the gap between them.
struct SwatchGrid {
  int columns = 1;
  double gap = 0;
  static SwatchGrid of(double width);
};

// The page frame of the colour picker: a preview of the colour in both brightnesses with its hex
// field, then the palette. Its confirm closes the sheet and, once the sheet has left the screen,
// hands the colour to `onSelected` as an ARGB number; any other way out reports nothing.
class CustomColorSheet : public tk::StatefulView {
 public:
  CustomColorSheet(tk::Color initialColor, std::function<void(int64_t)> onSelected)
      : initialColor(initialColor), onSelected(std::move(onSelected)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::Color initialColor;
  std::function<void(int64_t)> onSelected;
};

}  // namespace ks::views
