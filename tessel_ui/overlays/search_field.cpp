/*
 * Configures the kit's text field as a search input and keeps its decoration in step with the text
 * and with how focus last moved. The state listens to the caller's controller and to the
 * process-wide key-focus notifier; either one triggers a rebuild, which works out afresh the focus
 * ring, the end padding and the trailing row. Typing reaches the caller through the field's own
 * change callback, while the clear button empties the controller and then makes that call itself.
 * Both listeners capture the state, so they have to be removed when it is disposed or the
 * controller is swapped.
 */
#include "tessel_ui/overlays/search_field.h"

#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/button_size.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/focus_traversal.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/ui_localizations.h"

#include <algorithm>

namespace tessel {

// Built on first use and shared from then on. The two strokes cross at the circle's centre, each
// reaching 2.7 to either side of 12, hence 9.3 and 14.7.
const GlyphPtr& clearSearchGlyph() {
  auto line = [](double x1, double y1, double x2, double y2) -> GlyphShapePtr {
    return std::make_shared<GlyphPolyline>(std::vector<GlyphVertex>{{x1, y1, 0}, {x2, y2, 0}}, false, GlyphRole::detail);
  };
  static const GlyphPtr g = std::make_shared<const Glyph>(std::vector<GlyphShapePtr>{
      std::make_shared<GlyphCircle>(12, 12, 8.8, GlyphRole::body), line(9.3, 9.3, 14.7, 14.7), line(14.7, 9.3, 9.3, 14.7)});
  return g;
}

namespace {

class SearchFieldState : public tk::State<SearchField> {
 public:
  void initState() override {
    listen();
    // The ring in build() depends on whether focus moved by key, which can change without any
    // change to the text, so it needs a listener of its own.
    keyToken_ = FocusMovedByKey::instance().addListener([this] {
      if (mounted()) setState();
    });
  }
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const SearchField&>(oldView);
    if (old.controller != view().controller) {
      // The old token has to be used before listen() overwrites it. Removal goes through the old
      // controller, so the caller must keep that one alive until this update has run.
      if (old.controller && controllerToken_) old.controller->removeListener(controllerToken_);
      listen();
    }
  }
  // Both callbacks call setState() on this object, so neither registration may outlive it.
  void dispose() override {
    if (view().controller && controllerToken_) view().controller->removeListener(controllerToken_);
    FocusMovedByKey::instance().removeListener(keyToken_);
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const SearchField& v = view();
    const ColorScheme& s = *Theme::of(ctx)->colorScheme();
    const bool empty = v.controller->text().isEmpty();
    const bool ring = RemoteFocusAdapter::isEnabledOf(ctx) || FocusMovedByKey::instance().moved();
    const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    const double height = v.height.value_or(extentOf(TonalButtonSize::bar));

    InputDecoration d;
    d.hintText = v.hintText ? *v.hintText : uiLocalizationsOf(ctx).search();
    const tk::BorderRadius pill = tk::BorderRadius::circular(1000);
    if (v.glyph) {
      auto icon = tk::mk<GlyphIcon>(v.glyph);
      icon->size = 20;
      // These insets are physical (left, top, right, bottom), so the 12 at the start edge is
      // swapped by hand for right-to-left text. The slot is fixed at 41 wide, which leaves 29 for
      // the icon of size 20.
      d.prefixIcon = tk::mk<tk::Padding>(rtl ? tk::EdgeInsets{0, 0, 12, 0} : tk::EdgeInsets{12, 0, 0, 0}, icon);
      d.prefixIconConstraints = tk::BoxConstraints{41, 41, 0, tk::kInfinity};
    }
    d.suffixIconConstraints = tk::BoxConstraints{};
    // Equal minimum and maximum make the height exact, whatever the text style would ask for.
    d.constraints = tk::BoxConstraints{0, tk::kInfinity, height, height};
    // The gap at the end is needed only when no suffix row follows the text; otherwise the row
    // brings its own spacing.
    const double end = empty && !v.trailing ? 12 : 0;
    d.contentPadding = EdgeInsetsDirectional::only(0, 0, end, 0);
    d.border = d.enabledBorder = AppInputBorder(tk::BorderSide::none(), pill);
    d.focusedBorder = AppInputBorder(ring ? focusRingSide(s) : tk::BorderSide::none(), pill);
    d.filled = false;
    d.enabled = true;
    // With no text and no trailing view there is no row. With no text but a trailing view, the row
    // is that view and a gap of 8. With text, the clear button takes the place of the gap.
    if (!empty || v.trailing) {
      tk::Views parts;
      if (v.trailing) parts.push_back(v.trailing);
      if (empty) {
        parts.push_back(tk::mk<tk::SizedBox>(8, 0));
      } else {
        auto clearIcon = tk::mk<GlyphIcon>(clearSearchGlyph());
        clearIcon->size = 24;
        clearIcon->fill = 1;
        auto clear = tk::mk<IconButton>(clearIcon, [this] { handleClear(); });
        clear->tooltip = uiLocalizationsOf(ctx).clearSearch();
        ButtonStyleValues fg;
        fg.foregroundColor = s.onSurface;
        clear->style = ButtonStyle::from(fg);
        parts.push_back(tk::mk<tk::SizedBox>(49, -1, tk::mk<tk::Center>(clear)));
      }
      // The parts are gathered from start to end, so right-to-left text needs them reversed to put
      // the clear button at the outer edge.
      if (rtl) std::reverse(parts.begin(), parts.end());
      auto row = tk::mk<tk::Row>(std::move(parts));
      // The row takes just the width of its parts and leaves the rest to the text.
      row->mainAxisSize = tk::MainAxisSize::min;
      d.suffixIcon = row;
    }

    auto field = tk::mk<TextField>(v.controller);
    field->focusNode = v.focusNode;
    field->decoration = d;
    field->textInputAction = tk::TextInputAction::search;
    field->style = AppTextStyles::of(ctx, AppTextStyle::body);
    field->textAlignVertical = TextAlignVertical::center;
    field->autofocus = v.autofocus;
    field->maxLines = 1;
    field->onChanged = v.onChanged;
    auto submitted = v.onSubmitted;
    // The callback is optional, and calling an empty std::function throws, hence the test. The
    // submitted text is dropped; callers read it from their controller.
    field->onSubmitted = [submitted](const QString&) {
      if (submitted) submitted();
    };
    field->inputFormatters = {std::make_shared<tk::LengthLimitingTextInputFormatter>(SearchField::kMaxLength)};
    field->autofillHints = QStringList{};
    return field;
  }

 private:
  // Needs a non-null controller and replaces the stored token, so an earlier registration must be
  // removed first.
  void listen() { controllerToken_ = view().controller->addListener([this] { setState(); }); }
  // The controller is cleared first, so a caller that reads it inside onChanged already finds it
  // empty. Clearing also notifies the listener above, and the rebuild takes the button away.
  void handleClear() {
    view().controller->clear();
    if (view().onChanged) view().onChanged(QString());
  }

  // A controller token of 0 counts as not registered and is skipped on removal.
  int controllerToken_ = 0, keyToken_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> SearchField::createState() const { return std::make_unique<SearchFieldState>(); }

}  // namespace tessel
