/*
 * Builds a form row, with a title at the start and a control at the end, and the text inputs that
 * can serve as such controls. The row shares its width between title and control at layout time.
 * The plain text field works on the caller's controller or on one its state owns, and switches
 * between them when the view is updated. The secret field wraps the plain one, adds an eye button
 * and takes its visibility from the caller or from its own flag.
 */
#include "verdane/features/form/form_row.h"

#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/overlays/popup_value_text.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/features/form/form_glyphs.h"
#include "verdane/l10n/l10n.h"
#include "verdane/widgets/app_context.h"

namespace ks::features {

namespace ctxx = tessel::BuildContextExtension;

namespace {

constexpr double kGap = 16;

// The control at the row's end: right-aligned in a box of the row height, icons 16 x the adaptive
// scale in on-surface at 60 %, texts on one line with an ellipsis.
tk::ViewPtr trailingBox(tk::BuildContext& ctx, tk::ViewPtr control) {
  const auto& scheme = ctxx::colorScheme(ctx);
  tessel::IconThemeData icons;
  icons.size = 16 * tessel::ContextMetrics::adaptiveScaleOf(ctx);
  icons.color = scheme.onSurface.withAlphaScaled(0.6);
  auto text = std::make_shared<tk::DefaultTextStyle>(tk::DefaultTextStyle::of(ctx).style,
                                                     tk::mk<tessel::IconThemeScope>(icons, std::move(control)));
  text->maxLines = 1;
  text->softWrap = false;
  text->overflow = tk::TextOverflow::ellipsis;
  return tk::mk<tk::SizedBox>(-1, tessel::listRowHeightOf(ctx), tk::mk<tk::Align>(tk::Alignment::centerRight(), text));
}

}  // namespace

tk::ViewPtr FormRow::build(tk::BuildContext& ctx) const {
  const tessel::ListInsets insets = ctxx::listInsets(ctx);
  // The builder runs later, during layout, so it captures a copy of the row instead of this.
  const FormRow self = *this;
  auto content = tk::mk<tk::LayoutBuilder>([self](tk::BuildContext& c, const tk::BoxConstraints& box) -> tk::ViewPtr {
    auto label = tk::mk<tessel::TooltipLabel>(self.title, 2);
    label->style = self.titleStyle;
    // With no control the label may use the whole width, without gap or cap.
    if (!self.trailing) return label;
    // At a width of 360 the title gets at most (360 - 16) / 2 = 172 and the control at least 172;
    // a shorter title leaves the control more. Below 16 the difference is negative, which is no
    // valid maximum width, hence the 0.
    const double titleWidth = std::max(0.0, (box.maxWidth - kGap) / 2);
    auto row = tk::mk<tk::Row>(tk::Views{
        tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, titleWidth, 0, tk::kInfinity}, label),
        tk::mk<tk::SizedBox>(kGap, -1),
        tk::Expanded(tk::mk<tk::Align>(tk::Alignment::centerRight(), trailingBox(c, self.trailing))),
    });
    row->crossAxisAlignment = tk::CrossAxisAlignment::center;
    return row;
  });
  auto item = tk::mk<tessel::DecorationListItem>(content);
  item->leading = leading;
  item->onTap = onPressed;
  item->error = invalid;
  item->separated = true;
  item->padding = tk::EdgeInsets::only(insets.item, 0, insets.item, 0);
  item->minVerticalPadding = 0;  // the trailing box gives the row its height
  tk::SemanticsConfiguration sem;
  sem.label = title;
  // The message goes into the hint only while the row is invalid, so one left set on a valid row
  // is not announced.
  if (invalid && invalidMessage) sem.hint = *invalidMessage;
  return tk::mk<tk::Semantics>(sem, item);
}

namespace {

// own_ exists exactly while the view brings no controller; build relies on that to have one in
// either case.
class FormRowTextFieldState : public tk::State<FormRowTextField> {
 public:
  void initState() override {
    if (!view().controller) own_ = std::make_unique<tk::TextEditingController>(view().initialText);
  }
  // Handing in a controller drops the own one. Taking it away creates an own one with the old
  // controller's text, so typed text survives; the old controller must still exist at that moment.
  // An own_ that is already there stays, so a new initialText does not overwrite what was typed.
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const FormRowTextField&>(oldView);
    if (view().controller) own_.reset();
    else if (!own_) own_ = std::make_unique<tk::TextEditingController>(old.controller ? old.controller->text() : view().initialText);
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const FormRowTextField& v = view();
    tk::TextStyle hintStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body);
    hintStyle.color = ctxx::colorScheme(ctx).onSurfaceVariant.withAlphaScaled(0.7);
    tessel::InputDecoration d;
    d.hintText = v.hintText;
    if (v.hintText) {
      // Placed at the end itself: the kit's hint sits at the start of a wide field.
      auto hint = tk::mk<tk::Text>(*v.hintText, hintStyle);
      hint->textAlign = tk::TextAlign::end;
      hint->maxLines = 1;
      hint->softWrap = false;
      hint->overflow = tk::TextOverflow::ellipsis;
      // The infinite width makes the hint fill the field, without which end alignment would have
      // no effect. hintText above carries the same words, and this drawn copy is kept out of
      // semantics.
      d.hint = tk::ExcludeSemantics(tk::mk<tk::SizedBox>(tk::kInfinity, -1, hint));
    }
    d.isCollapsed = true;
    d.isDense = true;
    d.border = tessel::NoInputBorder();
    d.contentPadding = tessel::EdgeInsetsDirectional::all(0);
    d.counterText = QString();
    auto field = tk::mk<tessel::TextField>(v.controller ? v.controller : own_.get());
    field->decoration = d;
    field->focusNode = v.focusNode;
    field->textAlign = tk::TextAlign::end;
    field->keyboardType = v.keyboardType;
    field->textInputAction = v.textInputAction;
    field->inputFormatters = v.inputFormatters;
    field->obscureText = v.obscureText;
    field->autofocus = v.autofocus;
    field->autocorrect = v.autocorrect;
    field->enableSuggestions = v.enableSuggestions;
    // Obscured fields and fields without suggestions lose their autofill hints; others keep the
    // field's default.
    if (!v.enableSuggestions || v.obscureText) field->autofillHints = std::nullopt;
    field->onChanged = v.onChanged;
    field->onSubmitted = v.onSubmitted;
    return field;
  }

 private:
  std::unique_ptr<tk::TextEditingController> own_;
};

// If revealed is set, the caller decides the visibility and obscured_ is not consulted; otherwise
// the button flips obscured_. The icon shows the present state: revealed = true gives obscured =
// false, the crossed eye and the hide tooltip.
class FormRowSecretTextFieldState : public tk::State<FormRowSecretTextField> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const FormRowSecretTextField& v = view();
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    const bool obscured = v.revealed ? !*v.revealed : obscured_;
    auto field = tk::mk<FormRowTextField>(v.controller);
    field->hintText = v.hintText;
    field->focusNode = v.focusNode;
    field->textInputAction = v.textInputAction;
    field->inputFormatters = v.inputFormatters;
    field->onChanged = v.onChanged;
    field->obscureText = obscured;
    field->autofocus = false;
    field->autocorrect = false;
    field->enableSuggestions = false;
    auto icon = tk::mk<tessel::GlyphIcon>(obscured ? FormGlyphs::eye() : FormGlyphs::eyeOff());
    auto button = tk::mk<tessel::IconButton>(icon, [this] {
      // Reads view() at the press, so the newest inputs decide. With revealed set and no
      // onToggleRevealed, a press changes nothing.
      if (view().revealed) {
        if (view().onToggleRevealed) view().onToggleRevealed();
        return;
      }
      setState([this] { obscured_ = !obscured_; });
    });
    button->tooltip = obscured ? l.showPassword() : l.hidePassword();
    button->iconSize = 16 * tessel::ContextMetrics::adaptiveScaleOf(ctx);
    // Flexible lets the field shrink in a narrow row while the button keeps its size.
    auto row = tk::mk<tk::Row>(tk::Views{tk::Flexible(field), tk::mk<tk::SizedBox>(4, -1), button});
    row->crossAxisAlignment = tk::CrossAxisAlignment::center;
    row->mainAxisSize = tk::MainAxisSize::min;
    return row;
  }

 private:
  bool obscured_ = true;  // kept when the inputs change; unused while the caller keeps it
};

}  // namespace

std::unique_ptr<tk::StateBase> FormRowTextField::createState() const { return std::make_unique<FormRowTextFieldState>(); }
std::unique_ptr<tk::StateBase> FormRowSecretTextField::createState() const {
  return std::make_unique<FormRowSecretTextFieldState>();
}

}  // namespace ks::features
