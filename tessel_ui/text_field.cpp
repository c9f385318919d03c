/*
 * Draws a text input in two layers: a stateful field that joins the toolkit's editor to a
 * controller and a focus node, and a stateless frame with padding, hint, icons, outline and the
 * line below. A change of the controller, the focus or the hover asks for a rebuild, which reads
 * text and focus afresh and passes them to the frame as plain flags. Without a decoration the
 * frame is left out, but the semantics and the mouse region still wrap the editor. When the
 * controller or node is swapped, the old listeners must go before new ones are added.
 */
#include "tessel_ui/text_field.h"

#include "tessel_ui/loupe.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/localizations.h"
#include "tessel_ui/color_scheme.h"
#include "tessel_ui/kit_scopes.h"
#include "tessel_ui/loupe.h"
#include "tessel_ui/text_style.h"
#include "tessel_ui/theme.h"
#include "tessel_ui/theme_data.h"
#include <QTextBoundaryFinder>
#include <algorithm>
#include <memory>

namespace tessel {

// Steps from boundary to boundary starting at 0, so each positive position closes one cluster; the
// finder answers -1 past the end, and empty text gives 0. An "e" followed by a combining accent is
// two QChars but counts as 1.
int graphemeLength(const QString& text) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (f.toNextBoundary() > 0) ++n;
  return n;
}

namespace {
using ColorExtension::opacity12;
using ColorExtension::opacity38;

}  // namespace

// The checks run in order of precedence: disabled beats error, error beats focus, and hover only
// matters while unfocused. A focused field with an error is thus 2 wide in the error colour
// whether or not the mouse is over it.
InputOutline inputOutlineFor(const ColorScheme& s, bool enabled, bool focused, bool hovered, bool error) {
  if (!enabled) return {opacity12(s.onSurface), 1};
  if (error) {
    if (focused) return {s.error, 2};
    return {hovered ? s.onErrorContainer : s.error, 1};
  }
  if (focused) return {s.primary, 2};
  return {hovered ? s.onSurface : s.outline, 1};
}

tk::ViewPtr InputDecorator::build(tk::BuildContext& ctx) const {
  auto theme = Theme::of(ctx);
  const ColorScheme& s = *theme->colorScheme();
  const InputDecoration& d = decoration;
  // Only the presence of an error text counts here, so a present but empty one colours the outline
  // without adding a line; hasError further down also asks for characters.
  bool error = d.errorText.has_value();
  bool focused = isFocused && d.enabled;
  // The frame's padding: the outline's rule, then the density shift, centred vertically.
  tk::EdgeInsets p = d.contentPadding.value_or(d.outlined ? (d.isDense ? tk::EdgeInsets{12, 16, 12, 8} : tk::EdgeInsets{12, 20, 12, 12})
                                                          : tk::EdgeInsets{0, d.isDense ? 4.0 : 8.0, 0, d.isDense ? 4.0 : 8.0});
  double x = d.outlined ? 4 : 0;
  double dy = theme->visualDensity().baseSizeAdjustment().dy;
  // Top and bottom are averaged so the input sits in the middle: the outlined default of 20 and 12
  // gives 16 each at no density shift, and a shift of -8 gives 12 each. The floor of 0 keeps a
  // strong negative shift from making the padding negative.
  double v = std::max(0.0, (p.top + p.bottom + dy) / 2);
  tk::EdgeInsets inner{p.left + x, v, p.right + x, v};

  tk::ViewPtr input = child;
  if (d.hintText) {
    tk::TextStyle hs = AppTextStyles::of(ctx, AppTextStyle::body);
    hs.color = d.enabled ? s.onSurfaceVariant : opacity38(s.onSurface);
    auto hint = tk::mk<tk::Text>(*d.hintText, hs);
    hint->maxLines = 1;
    hint->overflow = tk::TextOverflow::ellipsis;
    // The stack stays when text arrives, only the hint goes: a changed shape would rebuild the
    // editor and take its focus away after the first key.
    tk::ViewPtr shown = isEmpty ? tk::ViewPtr(hint) : tk::ExcludeSemantics(tk::mk<tk::Opacity>(0.0, hint));
    // The hint lies under the input and ignores the pointer, so it cannot take a click meant for
    // the editor.
    auto st = tk::mk<tk::Stack>(tk::Views{tk::mk<tk::IgnorePointer>(shown), input});
    input = st;
  }
  tk::ViewPtr row = tk::mk<tk::Padding>(inner, input);
  auto align = tk::mk<tk::Align>(tk::Alignment::centerLeft(), row);
  align->heightFactor = 1.0;  // as tall as the input, at least the minimum below
  row = align;
  if (d.prefixIcon || d.suffixIcon) {
    auto slot = [](const tk::ViewPtr& icon, const std::optional<tk::BoxConstraints>& c) -> tk::ViewPtr {
      return tk::mk<tk::ConstrainedBox>(c.value_or(tk::BoxConstraints{48, tk::kInfinity, 48, tk::kInfinity}),
                                        tk::mk<tk::Center>(icon));
    };
    tk::Views parts;
    if (d.prefixIcon) parts.push_back(slot(d.prefixIcon, d.prefixIconConstraints));
    parts.push_back(tk::Expanded(row));
    if (d.suffixIcon) parts.push_back(slot(d.suffixIcon, d.suffixIconConstraints));
    // Prefix and suffix mean before and after in reading direction, so in a right-to-left locale
    // the finished list is turned round and the prefix ends up on the right.
    const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    if (rtl) std::reverse(parts.begin(), parts.end());  // rows lay out left to right
    auto r = tk::mk<tk::Row>(std::move(parts));
    r->crossAxisAlignment = tk::CrossAxisAlignment::center;
    row = r;
  }
  // The 48 minimum applies unless the field is dense. The decoration's own constraints go on as a
  // further box outside this one.
  row = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, d.isDense ? 0.0 : 48.0, tk::kInfinity}, row);
  if (d.constraints) row = tk::mk<tk::ConstrainedBox>(*d.constraints, row);
  tk::BoxDecoration box;
  box.shape = tk::BoxShape::superellipse;
  box.borderRadius = tk::BorderRadius::circular(d.borderRadius);
  if (d.outlined) {
    InputOutline o = inputOutlineFor(s, d.enabled, focused, isHovering, error);
    box.border = tk::BorderSide{o.color, o.width, -1, tk::BorderStyle::solid};
    // An override replaces the whole computed side, error and disabled colours included. Each
    // applies to its own focus state, and neither is looked at when the decoration has no outline.
    if (focused && d.focusedBorderSide) box.border = *d.focusedBorderSide;
    if (!focused && d.borderSide) box.border = *d.borderSide;
  }
  tk::ViewPtr frame = tk::mk<tk::DecoratedBox>(box, row);

  // The line under the frame: the error, then the counter at the end.
  tk::ViewPtr counter = d.counter;
  if (!counter && d.counterText && !d.counterText->isEmpty()) {
    tk::TextStyle cs = AppTextStyles::of(ctx, AppTextStyle::footnote);
    cs.color = d.enabled ? s.onSurfaceVariant : opacity38(s.onSurface);
    counter = tk::mk<tk::Text>(*d.counterText, cs);
  }
  bool hasError = d.errorText && !d.errorText->isEmpty();
  if (!counter && !hasError) return frame;
  tk::Views line;
  if (hasError) {
    tk::TextStyle es = AppTextStyles::of(ctx, AppTextStyle::footnote);
    es.color = s.error;
    auto e = tk::mk<tk::Text>(*d.errorText, es);
    e->overflow = tk::TextOverflow::ellipsis;
    line.push_back(tk::Expanded(e));
  } else {
    // The spacer takes the room an error would have, which keeps a lone counter at the end of the
    // row.
    line.push_back(tk::Spacer());
  }
  if (counter) line.push_back(tk::mk<tk::Padding>(tk::EdgeInsets{16, 0, 0, 0}, counter));
  auto under = tk::mk<tk::Row>(line);
  under->crossAxisAlignment = tk::CrossAxisAlignment::start;
  // The side insets repeat those of the frame, so the error starts level with the input text; with
  // the outlined default that is 12 + 4 = 16.
  auto col = tk::mk<tk::Column>(tk::Views{frame, tk::mk<tk::Padding>(tk::EdgeInsets{p.left + x, 4, p.right + x, 0}, under)});
  col->mainAxisSize = tk::MainAxisSize::min;
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return col;
}

// An absent hint list leaves everything off, while an empty list still enables autofill. For an
// obscured field currentValue stays unset, so the value does not leave through this record.
AutofillConfiguration TextField::autofillConfiguration() const {
  AutofillConfiguration a;
  if (!autofillHints) return a;
  a.enabled = true;
  a.hints = *autofillHints;
  if (decoration && decoration->hintText) a.hintText = *decoration->hintText;
  if (!obscureText && controller) a.currentValue = controller->text();
  return a;
}

namespace {
class TextFieldState : public tk::State<TextField> {
 public:
  void initState() override {
    listen();
  }
  // view() is already the new view here, so the old controller and node must come from `old`. A
  // view that had no node of its own was listening on ownFocus_, hence the fallback.
  void didUpdateView(const tk::View& old) override {
    const auto& o = static_cast<const TextField&>(old);
    if (o.controller != view().controller || o.focusNode != view().focusNode) {
      unlisten(o.controller, o.focusNode ? o.focusNode : ownFocus_.get());
      listen();
    }
  }
  void dispose() override {
    // The listeners go first, while the owned node still exists; resetting ownFocus_ earlier would
    // make focus() create a new node that never had the listener.
    unlisten(view().controller, focus());
    ownFocus_.reset();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const TextField& f = view();
    auto theme = Theme::of(ctx);
    const ColorScheme& s = *theme->colorScheme();
    bool enabled = f.isEnabled();
    tk::FocusNode* node = focus();
    bool focused = node->hasFocus();
    QString text = f.controller->text();
    int length = graphemeLength(text);
    // A limit of 0 or less means no limit. With a limit of 10, a length of 10 is fine and 11 is an
    // error.
    bool intrinsicError = f.maxLength && *f.maxLength > 0 && length > *f.maxLength;

    tk::TextStyle style = AppTextStyles::of(ctx, AppTextStyle::body);
    style.color = enabled ? s.onSurface : opacity38(s.onSurface);
    style = style.merge(f.style);

    auto editor = tk::mk<tk::EditableText>(f.controller, node);
    editor->style = style;
    InputDecoration d = f.decoration.value_or(InputDecoration{});
    // The field's own enabled flag overrides the decoration's, so the copy is corrected before the
    // frame reads it.
    d.enabled = enabled;
    bool hasError = d.errorText.has_value() || intrinsicError;
    const SelectionStyle selection = DefaultSelectionStyle::of(ctx);
    editor->cursorColor = hasError ? s.error : selection.cursorColor.value_or(s.primary);
    // An unfocused field shows no highlight.
    if (focused) editor->selectionColor = selection.selectionColor.value_or(textSelectionColorOf(s));
    editor->obscureText = f.obscureText;
    editor->obscuringCharacter = f.obscuringCharacter;
    editor->readOnly = f.readOnly || !enabled;
    editor->autofocus = f.autofocus;
    editor->enabled = enabled;
    // Handles and the loupe on touch platforms; the desktop gets neither.
    editor->selectionHandles = sharedTextSelectionControlsFor(Theme::of(ctx)->platform());
    editor->magnifierBuilder = textLoupeBuilder();
    editor->textAlign = f.textAlign;
    editor->showCursor = f.showCursor;
    editor->minLines = f.minLines;
    editor->maxLines = f.maxLines;
    if (f.maxLength && *f.maxLength > 0) editor->maxLength = f.maxLength;
    editor->inputFormatters = f.inputFormatters;
    editor->configuration.keyboardType = f.keyboardType;
    editor->configuration.inputAction = f.textInputAction;
    editor->configuration.obscureText = f.obscureText;
    editor->configuration.autofillHints = f.autofillHints.value_or(QStringList{});
    editor->onChanged = f.onChanged;
    editor->onSubmitted = f.onSubmitted;
    editor->contextMenuBuilder = f.contextMenuBuilder;

    tk::ViewPtr body = editor;
    if (f.decoration) {
      // The counter: the decoration's own, else the builder's (none hides it), else the length.
      if (!d.counter && !d.counterText) {
        if (f.buildCounter) {
          d.counter = f.buildCounter(ctx, length, f.maxLength, focused);
        } else if (f.maxLength) {
          // With a limit of 20 and 5 characters this reads "5/20"; a limit of 0 or less shows the
          // bare length, "5".
          QString c = *f.maxLength > 0 ? QString("%1/%2").arg(length).arg(*f.maxLength) : QString::number(length);
          tk::TextStyle cs = AppTextStyles::of(ctx, AppTextStyle::footnote);
          cs.color = intrinsicError ? s.error : (enabled ? s.onSurfaceVariant : opacity38(s.onSurface));
          d.counter = tk::mk<tk::Text>(c, cs);
        }
      }
      // Being over the limit has no message, so an empty error text stands in: the frame takes the
      // error outline but shows no error line. A text the caller gave is kept.
      if (intrinsicError && !d.errorText) d.errorText = QString();
      auto dec = tk::mk<InputDecorator>(d, body);
      dec->isFocused = focused;
      dec->isHovering = hovering_;
      dec->isEmpty = text.isEmpty();
      body = dec;
    }
    // This goes on before the mouse region is wrapped around, so a disabled field blocks the
    // pointer for the editor while the region outside still sets the basic cursor.
    if (!enabled) body = tk::mk<tk::IgnorePointer>(body);

    // One node for the field: its lengths, never an obscured value.
    tk::SemanticsConfiguration sc;
    sc.isSemanticBoundary = true;
    sc.isMergingSemanticsOfDescendants = true;
    sc.isTextField = true;
    sc.isEnabled = enabled;
    sc.isObscured = f.obscureText;
    sc.currentValueLength = length;
    if (f.maxLength && *f.maxLength > 0) sc.maxValueLength = f.maxLength;
    tk::TextEditingController* controller = f.controller;
    if (!f.readOnly) {
      // Without a valid selection the caret goes to the end of the text before focus is asked for.
      // That offset counts QChars, not the graphemes used for the length.
      sc.actions[tk::SemanticsAction::tap] = [this, controller] {
        if (!controller->value().selection.isValid())
          controller->setSelection(tk::TextSelection::collapsed(int(controller->text().size())));
        if (mounted()) focus()->requestFocus();
      };
    }
    if (enabled) {
      // Focus when the node may take it; a focused field only asks for the keyboard again.
      sc.actions[tk::SemanticsAction::focus] = [this] {
        if (!mounted()) return;
        tk::FocusNode* n = focus();
        // Two questions in one: an unfocused node is asked whether it may take focus, while a
        // focused field asks again only if it can be edited, since a read-only one needs no
        // keyboard.
        if (!n->hasFocus() ? n->canRequestFocus : !view().readOnly) n->requestFocus();
      };
    }
    body = tk::mk<tk::Semantics>(sc, body);

    auto m = tk::mk<tk::MouseRegion>(body);
    m->cursor = enabled ? tk::MouseCursor::text : tk::MouseCursor::basic;
    m->onEnter = [this](const tk::PointerEvent&) { setHover(true); };
    m->onExit = [this](const tk::PointerEvent&) { setHover(false); };
    return m;
  }

 private:
  // A node from the caller wins and stays the caller's. Otherwise one is made on first use and
  // kept by this state until dispose, so repeated calls return the same node.
  tk::FocusNode* focus() {
    if (view().focusNode) return view().focusNode;
    if (!ownFocus_) ownFocus_ = std::make_unique<tk::FocusNode>("TextField");
    return ownFocus_.get();
  }
  // Each source has one token, and calling this twice without unlisten would lose the first pair.
  // Text and focus are not stored here; the callbacks just ask for a rebuild that reads them
  // again.
  void listen() {
    controllerToken_ = view().controller->addListener([this] { setState(); });
    focusToken_ = focus()->addListener([this] { setState(); });
  }
  void unlisten(tk::TextEditingController* c, tk::FocusNode* n) {
    if (c && controllerToken_) c->removeListener(controllerToken_);
    if (n && focusToken_) n->removeListener(focusToken_);
    // 0 marks "not listening", so a second call removes nothing.
    controllerToken_ = focusToken_ = 0;
  }
  void setHover(bool on) {
    // Rebuilds only on a real change, so a repeated enter or exit costs nothing.
    if (on != hovering_) setState([&] { hovering_ = on; });
  }
  std::unique_ptr<tk::FocusNode> ownFocus_;
  int controllerToken_ = 0, focusToken_ = 0;
  bool hovering_ = false;
};
}  // namespace

std::unique_ptr<tk::StateBase> TextField::createState() const { return std::make_unique<TextFieldState>(); }

}  // namespace tessel
