#pragma once
// Editable text: the render box, and the view that edits a controller's value.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_position.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/services/text_editing.h"
#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/text_selection.h"
#include <QChar>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tk {

class FocusNode;
struct HitTestEntry;
class PaintingContext;
struct PointerEvent;
struct SemanticsConfiguration;
class TextEditingController;

// Lays out and paints an editing value: the text (obscured when asked), the composing underline,
// the selection and a blinking caret while focused; scrolls within itself to keep the caret in
// view. The editable text view drives it through its setters.
class RenderEditable : public RenderBox {
 public:
  RenderEditable();
  void setValue(const TextEditingValue& v);
  void setStyle(const TextStyle& s);
  void setObscure(std::optional<QChar> c);
  void setLines(int minLines, std::optional<int> maxLines);
  void setFocused(bool f);
  void setShowCursor(bool s);
  void setTextScaler(TextScaler s);
  // The alignment and the caret width mark layout, the colours, radius and caret order paint, the
  // read-only switch paint and semantics, on a change.
  void setTextAlign(TextAlign v) { if (v == textAlign_) return; textAlign_ = v; markNeedsLayout(); }
  void setCursorWidth(double v) { if (v == cursorWidth_) return; cursorWidth_ = v; markNeedsLayout(); }
  void setCursorColor(const Color& v) { if (v == cursorColor_) return; cursorColor_ = v; markNeedsPaint(); }
  void setCursorRadius(double v) { if (v == cursorRadius_) return; cursorRadius_ = v; markNeedsPaint(); }
  void setSelectionColor(const std::optional<Color>& v) { if (v == selectionColor_) return; selectionColor_ = v; markNeedsPaint(); }
  void setPaintCursorAboveText(bool v) { if (v == paintCursorAboveText_) return; paintCursorAboveText_ = v; markNeedsPaint(); }
  void setReadOnly(bool v) { if (v == readOnly_) return; readOnly_ = v; markNeedsPaint(); markNeedsSemanticsUpdate(); }
  void setScrollPadding(EdgeInsets p) { scrollPadding_ = p; }
  // How the text is cut at the box's bounds (none lets it paint past them).
  void setClipBehavior(Clip c) { if (c == clip_) return; clip_ = c; markNeedsPaint(); }
  Clip clipBehavior() const { return clip_; }
  // The styled text painted in place of the plain value (its plain text is the value's); none
  // paints the value in the style.
  void setSpan(std::optional<TextSpan> span);
  // A multi-line box whose text overflows paints a thumb of this colour at its end edge; none
  // paints none.
  void setScrollbarColor(std::optional<Color> c) { if (c == scrollbarColor_) return; scrollbarColor_ = c; markNeedsPaint(); }
  // False: the text never scrolls inside the box (the wheel goes to the view around it, no thumb).
  void setScrollable(bool v) {
    if (v == scrollable_) return;
    scrollable_ = v;
    if (!v) scroll_ = 0;
    markNeedsPaint();
  }
  // Moves the inner scroll along the box's own axis (down for several lines, sideways for one)
  // by `d`, within its text; whether it moved.
  bool scrollAlong(double d);
  // The farthest the inner scroll goes (0 when everything shows).
  double maxScrollOffset() const;
  // Receives the pointer events routed to the box (the editable's gestures).
  void setOnPointer(std::function<void(const PointerEvent&)> f) { onPointer_ = std::move(f); }
  TextAlign textAlign() const { return textAlign_; }
  double cursorWidth() const { return cursorWidth_; }
  const Color& cursorColor() const { return cursorColor_; }
  double cursorRadius() const { return cursorRadius_; }
  const std::optional<Color>& selectionColor() const { return selectionColor_; }
  bool paintCursorAboveText() const { return paintCursorAboveText_; }
  bool readOnly() const { return readOnly_; }
  const EdgeInsets& scrollPadding() const { return scrollPadding_; }
  bool showCursor() const { return showCursor_; }
  const TextEditingValue& value() const { return value_; }
  TextPainter& painter() { return painter_; }
  // Inner scroll offset (horizontal for one line, vertical otherwise).
  double scrollOffset() const { return scroll_; }
  TextPosition positionForGlobal(Offset global) const;
  Rect caretRectFor(int offset) const;  // local, including the inner scroll
  void performLayout() override;
  double computeMinIntrinsicWidth(double) override { return cursorWidth_; }
  double computeMaxIntrinsicWidth(double) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override { return computeMinIntrinsicHeight(w); }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestSelf(Offset) override { return true; }
  void handleEvent(const PointerEvent& e, const HitTestEntry& entry) override;
  bool hasSemantics() const override { return true; }
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override;
  bool isMultiline() const { return !maxLines_ || *maxLines_ > 1; }

 private:
  void keepCaretVisible();
  void updateText();
  Color cursorColor_ = colors::black;
  std::optional<Color> scrollbarColor_;
  std::optional<TextSpan> span_;
  std::optional<Color> selectionColor_;
  double cursorWidth_ = 2.0, cursorRadius_ = 1.0;
  bool paintCursorAboveText_ = true;
  EdgeInsets scrollPadding_ = EdgeInsets::all(0);
  TextAlign textAlign_ = TextAlign::start;
  std::function<void(const PointerEvent&)> onPointer_;
  bool readOnly_ = false;
  bool scrollable_ = true;
  Clip clip_ = Clip::hardEdge;
  TextPainter painter_;
  TextEditingValue value_;
  TextStyle style_;
  std::optional<QChar> obscure_;
  int minLines_ = 1;
  std::optional<int> maxLines_ = 1;
  bool focused_ = false, showCursor_ = false;
  double scroll_ = 0;
  double lineHeight_ = 0;
};

// An entry of an editable's context menu.
struct ContextMenuItem {
  enum class Type { cut, copy, paste, selectAll, lookUp, searchWeb, share, custom } type = Type::custom;
  QString label;
  std::function<void()> onPressed;
};

// What a field tells its context-menu builder: where the menu was asked for (global), the
// buttons it offers and enough of its state for the builder's own rules.
struct EditableMenuRequest {
  Offset primaryAnchor;
  std::optional<Offset> secondaryAnchor;
  std::vector<ContextMenuItem> items;
  TextEditingValue value;
  bool readOnly = false, obscureText = false, selectionEnabled = true;
  // Selects the whole text, reported as a change by the toolbar; nothing once the field is gone.
  std::function<void()> selectAll;
};

// Builds a field's context menu (shown in the overlay while the field asks for it); null shows none.
using EditableMenuBuilder = std::function<ViewPtr(BuildContext&, const EditableMenuRequest&)>;

// Edits a controller's value with keys, the mouse and the input method while its focus node has
// focus. The controller and the node belong to the caller and outlive the view.
class EditableText : public StatefulView {
 public:
  EditableText(TextEditingController* controller, FocusNode* focusNode) : controller(controller), focusNode(focusNode) {}
  TextEditingController* controller;
  FocusNode* focusNode;
  TextStyle style;
  Color cursorColor = colors::black;
  std::optional<Color> selectionColor;
  double cursorWidth = 2.0, cursorRadius = 1.0;
  bool obscureText = false;
  QChar obscuringCharacter = QChar(0x2022);
  bool readOnly = false;
  bool autofocus = false;
  bool enabled = true;
  int minLines = 1;
  std::optional<int> maxLines = 1;
  std::optional<int> maxLength;  // grapheme clusters, enforced after the formatters
  TextAlign textAlign = TextAlign::start;
  // False hides the caret even while focused; none shows it while focused.
  std::optional<bool> showCursor;
  // Touch selections get handles from these controls (none, or zero-sized: no handles) and, while
  // a handle or a long press drags, the magnifier this builds (none, or null: no magnifier).
  std::shared_ptr<const TextSelectionHandles> selectionHandles;
  MagnifierBuilder magnifierBuilder;
  TextInputConfiguration configuration;
  std::vector<FormatterPtr> inputFormatters;
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
  std::function<void()> onEditingComplete;
  std::function<void(const TextSelection&, std::optional<SelectionChangedCause>)> onSelectionChanged;
  std::function<void(Offset)> onLongPressStart;  // hook
  std::function<void()> onTapOutside;
  // Builds the context menu, shown in the overlay through the context-menu controller; none
  // when empty. Removing the shown menu (ContextMenuController::removeAny) hides it.
  EditableMenuBuilder contextMenuBuilder;
  // False: no pointer selection and no context menu.
  bool enableInteractiveSelection = true;
  // Painted in place of the controller's text, whose plain text it must be (styles, links).
  std::optional<TextSpan> span;
  // A thumb on a multi-line field whose text overflows; none for no bar.
  std::optional<Color> scrollbarColor;
  // False: the text never scrolls inside the box; the view around it does.
  bool scrollable = true;
  // Whether the wheel moves the text inside a multi-line box, asked as a scrollable asks its own
  // (shouldAcceptUserOffset); refused, the wheel goes to the view around. None: while it can move.
  PhysicsPtr scrollPhysics;
  // Pointer kinds whose drags scroll the text of a box that holds more than it shows, as the
  // physics allow, instead of selecting it; the other kinds' drags select. Empty: every drag selects.
  std::set<PointerDeviceKind> dragScrollDevices;
  // Where such a scrolling drag begins.
  DragStartBehavior dragStartBehavior = DragStartBehavior::start;
  // Kept in view around the box when it takes the focus inside a scrolling view.
  EdgeInsets scrollPadding;
  // How the text is cut at the box's bounds.
  Clip clipBehavior = Clip::hardEdge;
  // False paints the caret under the text.
  bool paintCursorAboveText = true;
  // Whether the focus node may take the focus; none: while `enabled`.
  std::optional<bool> canRequestFocus;
  // The pointer's look over the text.
  MouseCursor mouseCursor = MouseCursor::text;
  std::unique_ptr<StateBase> createState() const override;
};

class EditableTextState;

}  // namespace tk
