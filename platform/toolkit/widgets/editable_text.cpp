/*
 * Edits text in a field: RenderEditable lays out, paints and scrolls the text, and the state turns
 * keys, pointers and text input into edits. Edits pass through applyEdit, which formats the new
 * value and stores it in the controller; undo and redo write to the controller directly. The
 * controller's listener then calls setState, and build pushes the value into the render object.
 * Gaining focus attaches the text input and starts the caret's blinking, and losing it undoes
 * both. Geometry is available only after build has set editable_.
 */
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/gestures/pointer_router.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_position.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/services/text_editing.h"
#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/widgets/context_menu_controller.h"
#include "platform/toolkit/widgets/default_selection_style.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/leaf_box.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/overlay.h"
#include "platform/toolkit/widgets/overlay_portal.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/tap_region.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "platform/toolkit/widgets/text_selection_labels.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/runtime/runtime.h"
#include <QChar>
#include <QString>
#include <Qt>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace tk {

RenderEditable::RenderEditable() = default;
// A new text or composing range needs a new span and a layout. A change of the selection alone
// only scrolls the caret into view and repaints.
void RenderEditable::setValue(const TextEditingValue& v) {
  if (v == value_) return;
  bool textChanged = v.text != value_.text || !(v.composing == value_.composing);
  value_ = v;
  if (textChanged) {
    updateText();
  } else {
    keepCaretVisible();
    markNeedsPaint();
  }
  markNeedsSemanticsUpdate();
}

// Chooses what the painter lays out: the text with its composing run underlined, else the styled
// span if its plain text still equals the value, else the plain text. An outdated span is
// therefore passed over until a matching one arrives.
void RenderEditable::updateText() {
  const TextEditingValue& v = value_;
  TextSpan s(v.text, style_);
  if (v.composing.isValid() && !v.composing.isCollapsed() && !obscure_) {
    // The composing run is underlined.
    TextStyle u;
    u.decoration = TextDecoration::underline;
    // The root has no text of its own and carries the field's style for its children. With "abcd"
    // and a composing range of 1 to 3 the children are "a", "bc" underlined, and "d".
    TextSpan root({}, style_);
    root.children.push_back(TextSpan(v.text.left(v.composing.start)));
    root.children.push_back(TextSpan(v.text.mid(v.composing.start, v.composing.end - v.composing.start), u));
    root.children.push_back(TextSpan(v.text.mid(v.composing.end)));
    s = root;
  } else if (span_ && !obscure_ && span_->toPlainText() == v.text) {
    // The styled text in the field's style: its own styles and links show as they are.
    TextSpan root({}, style_);
    root.children.push_back(*span_);
    s = root;
  }
  painter_.setText(s);
  markNeedsLayout();
}

// The style is baked into the painter's span, so a new one means building the span again, not just
// painting.
void RenderEditable::setStyle(const TextStyle& s) {
  if (s == style_) return;
  style_ = s;
  updateText();
}

void RenderEditable::setSpan(std::optional<TextSpan> span) {
  if (span == span_) return;
  span_ = std::move(span);
  updateText();
}

// Zero before the first layout, for a field that does not scroll and for text that fits. A single
// line adds the caret's width, so that the caret after the last character can be shown: text 300
// wide with a caret of 2 in a box of 200 scrolls up to 102.
double RenderEditable::maxScrollOffset() const {
  if (!hasSize() || !scrollable_) return 0;
  return isMultiline() ? std::max(0.0, painter_.height() - size.height)
                       : std::max(0.0, painter_.width() + cursorWidth_ - size.width);
}

// Returns whether the offset moved, so it gives false at the end it is pushed towards.
bool RenderEditable::scrollAlong(double d) {
  if (!hasSize()) return false;
  const double to = std::clamp(scroll_ + d, 0.0, maxScrollOffset());
  if (to == scroll_) return false;
  scroll_ = to;
  markNeedsPaint();
  return true;
}

void RenderEditable::setObscure(std::optional<QChar> c) {
  if (c == obscure_) return;
  obscure_ = c;
  painter_.setObscuringCharacter(c);
  markNeedsLayout();
}

void RenderEditable::setLines(int mn, std::optional<int> mx) {
  if (mn == minLines_ && mx == maxLines_) return;
  minLines_ = mn;
  maxLines_ = mx;
  markNeedsLayout();
}

void RenderEditable::setFocused(bool f) {
  if (f == focused_) return;
  focused_ = f;
  markNeedsPaint();
  markNeedsSemanticsUpdate();
}

void RenderEditable::setShowCursor(bool s) {
  if (s == showCursor_) return;
  showCursor_ = s;
  markNeedsPaint();
}

void RenderEditable::setTextScaler(TextScaler s) {
  if (s == painter_.textScaler()) return;
  painter_.setTextScaler(s);
  markNeedsLayout();
}

void RenderEditable::performLayout() {
  painter_.setTextAlign(textAlign_);
  double maxW = constraints().maxWidth;
  bool multi = isMultiline();
  // A single line scrolls sideways, so it lays out unbounded; a short one still fills the field so
  // that its alignment holds.
  const double fill = constraints().hasBoundedWidth() ? std::max(0.0, maxW - cursorWidth_) : 0;
  // The caret's width is kept free on the right, so that a caret at the end of a full line still
  // falls inside the box.
  painter_.layout(multi ? 0 : fill, multi ? std::max(0.0, maxW - cursorWidth_) : kInfinity);
  // One line's height is measured from a letter in the field's style, so it does not depend on the
  // text and an empty field keeps its height.
  TextPainter probe(TextSpan("M", style_));
  probe.layout();
  lineHeight_ = probe.height();
  int lines = std::max(1, painter_.lineCount());
  // With minLines 2 and maxLines 5, one line of text shows 2, three show 3 and nine show 5. The
  // minimum is applied last, so it wins if it is larger than the maximum.
  int shown = std::max(minLines_, maxLines_ ? std::min(lines, *maxLines_) : lines);
  double h = shown * lineHeight_;
  // Every line shown: as tall as the text, whose larger runs (a styled span) make taller lines.
  if (multi && (!maxLines_ || lines <= *maxLines_)) h = std::max(h, painter_.height());
  // A single line replaces the computed height, so minLines has no effect on it.
  if (!multi) h = std::max(lineHeight_, painter_.height());
  double w = constraints().hasBoundedWidth() ? maxW : painter_.width() + cursorWidth_;
  size = constraints().constrain({w, h});
  // Has to follow the assignment of size, from which the visible part and the scroll range are
  // worked out.
  keepCaretVisible();
}

double RenderEditable::computeMaxIntrinsicWidth(double) { return painter_.maxIntrinsicWidth() + cursorWidth_; }
double RenderEditable::computeMinIntrinsicHeight(double) {
  TextPainter probe(TextSpan("M", style_));
  probe.layout();
  return probe.height() * std::max(1, minLines_);
}

// In a multi-line box the first baseline moves up with the scrolled text; sideways scrolling
// leaves it where it is.
std::optional<double> RenderEditable::computeDistanceToActualBaseline(TextBaseline b) {
  return (b == TextBaseline::alphabetic ? painter_.alphabeticBaseline() : painter_.ideographicBaseline()) -
         (isMultiline() ? scroll_ : 0);
}

// The caret in the box's own coordinates, with the scroll already taken off: a caret at 120 in the
// text with a scroll of 100 is at 20. Where the painter reports no height, the measured line
// height stands in.
Rect RenderEditable::caretRectFor(int offset) const {
  Offset o = painter_.getOffsetForCaret({offset});
  double h = painter_.caretHeight({offset});
  if (h <= 0) h = lineHeight_;
  Offset shift = isMultiline() ? Offset(0, -scroll_) : Offset(-scroll_, 0);
  return Rect::fromLTWH(o.dx, o.dy, cursorWidth_, h).shift(shift);
}

// Scrolls by the least amount that shows the moving end of the selection. In a box 100 high, a
// caret 20 high at 130 needs a scroll of 130 + 20 - 100 = 50; one already in view changes nothing.
void RenderEditable::keepCaretVisible() {
  if (!hasSize() || !value_.selection.isValid()) return;
  Offset o = painter_.getOffsetForCaret({value_.selection.extentOffset});
  double before = scroll_;
  if (isMultiline()) {
    double h = painter_.caretHeight({value_.selection.extentOffset});
    if (o.dy - scroll_ < 0) scroll_ = o.dy;
    else if (o.dy + h - scroll_ > size.height) scroll_ = o.dy + h - size.height;
    // Also pulls the offset back when the text has become shorter, which would otherwise leave
    // blank space below it.
    scroll_ = std::clamp(scroll_, 0.0, maxScrollOffset());
  } else {
    double visible = size.width - cursorWidth_;
    if (o.dx - scroll_ < 0) scroll_ = o.dx;
    else if (o.dx - scroll_ > visible) scroll_ = o.dx - visible;
    scroll_ = std::clamp(scroll_, 0.0, maxScrollOffset());
  }
  if (scroll_ != before) markNeedsPaint();
}

// Adds the scroll that caretRectFor takes off, because the painter works in coordinates of the
// whole text.
TextPosition RenderEditable::positionForGlobal(Offset global) const {
  Offset local = globalToLocal(global);
  Offset shift = isMultiline() ? Offset(0, scroll_) : Offset(scroll_, 0);
  return painter_.getPositionForOffset(local + shift);
}

void RenderEditable::paint(PaintingContext& ctx, Offset offset) {
  Canvas& c = ctx.canvas();
  c.save();
  if (clip_ != Clip::none) c.clipRect(Rect::fromOffsetSize(offset, size), clip_ != Clip::hardEdge);
  // The text moves against the scroll: the further it is scrolled, the further up or left it is
  // drawn.
  Offset origin = offset + (isMultiline() ? Offset(0, -scroll_) : Offset(-scroll_, 0));
  auto drawCaret = [&] {
    // A range or a read-only field shows no caret, whatever the blink state says.
    if (focused_ && showCursor_ && value_.selection.isValid() && value_.selection.isCollapsed() && !readOnly_) {
      // Shifted by offset and not by origin, since caretRectFor has already taken off the scroll;
      // origin would count it twice.
      Rect r = caretRectFor(value_.selection.extentOffset).shift(offset);
      c.drawRRect(RRect{r, BorderRadius::circular(cursorRadius_)}, Paint::fill(cursorColor_));
    }
  };
  // The selection shows only while focused.
  if (focused_ && selectionColor_ && value_.selection.isValid() && !value_.selection.isCollapsed())
    for (auto& b : painter_.getBoxesForRange(value_.selection.start(), value_.selection.end()))
      c.drawRect(b.rect.shift(origin), Paint::fill(*selectionColor_));
  // The caret is drawn on one side of the text only, and in both cases above the selection.
  if (!paintCursorAboveText_) drawCaret();
  painter_.paint(c, origin);
  if (paintCursorAboveText_) drawCaret();
  const double extent = painter_.height();
  if (scrollbarColor_ && scrollable_ && isMultiline() && extent > size.height && size.height > 0) {
    // The thumb's length and place follow the part of the text shown.
    const double length = std::max(18.0, size.height * size.height / extent);
    // Maps the scroll range onto the free part of the track. With a box of 100 and text of 400 the
    // thumb is 25 long, and at a scroll of 150 its top is 75 x 150 / 300 = 37.5.
    const double top = (size.height - length) * (scroll_ / std::max(1e-9, extent - size.height));
    const Rect thumb = Rect::fromLTWH(offset.dx + size.width - 6, offset.dy + top, 6, length);
    c.drawRRect(RRect{thumb, BorderRadius::circular(3)}, Paint::fill(*scrollbarColor_));
  }
  c.restore();
}

void RenderEditable::handleEvent(const PointerEvent& e, const HitTestEntry&) {
  if (onPointer_) onPointer_(e);
}

void RenderEditable::describeSemanticsConfiguration(SemanticsConfiguration& c) const {
  c.isTextField = true;
  c.isObscured = obscure_.has_value();
  c.isReadOnly = readOnly_;
  c.isFocused = focused_;
  c.isFocusable = true;
  // An obscured field publishes only that it is obscured and its length, never a value.
  c.value = obscure_ ? QString() : value_.text;
  c.currentValueLength = int(value_.text.size());
}

// Keeps what must survive rebuilds: focus, blinking, history, the current press, and the overlays
// for menu, handles and magnifier. Its callbacks read view() when they run, so they see the latest
// configuration and not the one they were registered under.
class EditableTextState : public State<EditableText>, public TextInputClient {
 public:
  void initState() override {
    // Both recognizers get the same handlers, as scrollAlong follows the box's own axis;
    // offerScrollDrag picks which of the two sees a press.
    for (DragGestureRecognizer* g : std::initializer_list<DragGestureRecognizer*>{&lineScroll_, &rowScroll_}) {
      g->debugOwner = QStringLiteral("editable text scroll");
      g->onStart = [this](const DragStartDetails&) { scrollDragStarted(); };
      g->onUpdate = [this](const DragUpdateDetails& d) {
        // The text follows the finger, so the sign flips: dragging down by 12 scrolls back by 12.
        if (editable_) editable_->scrollAlong(-d.primaryDelta.value_or(0));
      };
    }
    ctrlToken_ = view().controller->addListener([this] { onControllerChanged(); });
    focusToken_ = view().focusNode->addListener([this] { onFocusChanged(); });
    lastValue_ = view().controller->value();
    // The starting value is entry 0, so undoing the first edit has something to return to.
    history_.push_back(lastValue_);
    // A field built again around a node that kept the focus (its page rebuilt it) takes the
    // keyboard at once: no change of focus is coming to tell it.
    if (view().focusNode->hasFocus()) onFocusChanged();
  }
  void didUpdateView(const View& oldV) override {
    auto& o = static_cast<const EditableText&>(oldV);
    if (o.controller != view().controller) {
      // The old listener is removed from the old view's controller, because the token belongs to
      // that one.
      o.controller->removeListener(ctrlToken_);
      ctrlToken_ = view().controller->addListener([this] { onControllerChanged(); });
    }
    if (o.focusNode != view().focusNode) {
      o.focusNode->removeListener(focusToken_);
      focusToken_ = view().focusNode->addListener([this] { onFocusChanged(); });
      // The new node may differ in focus from the old one, and swapping nodes sends no notice of
      // that.
      onFocusChanged();
    }
  }
  void dispose() override {
    lineScroll_.dispose();
    rowScroll_.dispose();
    view().controller->removeListener(ctrlToken_);
    view().focusNode->removeListener(focusToken_);
    TextInputProxy::instance()->detach(this);
    blink_.cancel();
    menu_.remove();
    if (hideToken_ && magnifier_.animation) magnifier_.animation->removeStatusListener(hideToken_);
  }

  // TextInputClient
  TextEditingValue currentTextEditingValue() const override { return view().controller->value(); }
  // The change came from the text input itself, so the flag keeps applyEdit from reporting it
  // back.
  void updateEditingValue(const TextEditingValue& v) override { applyEdit(v, std::nullopt, true); }
  void performAction(TextInputAction a) override {
    // Only a multi-line field takes newline as text; there and in a single line, the other actions
    // submit.
    if (a == TextInputAction::newline && isMultiline()) return insertText("\n");
    submit();
  }
  void connectionClosed() override {}
  Rect caretRect() const override {
    if (!editable_) return {};
    // A selection not yet set can have a negative offset, which is raised to the start of the
    // text.
    Rect r = editable_->caretRectFor(std::max(0, view().controller->value().selection.extentOffset));
    // Mapped from the box through its whole ancestor chain, so transforms around the field are
    // included.
    return Rect::fromQt(editable_->getTransformTo(nullptr).mapRect(r.qt()));
  }

  bool isMultiline() const { return !view().maxLines || *view().maxLines > 1; }

  // Filters an edit, stores it and reports it. A read-only field refuses new text but still takes
  // a new selection, so its text can be selected and copied. The cause is only passed on to
  // onSelectionChanged.
  void applyEdit(TextEditingValue next, std::optional<SelectionChangedCause> cause, bool fromInput) {
    auto* c = view().controller;
    TextEditingValue old = c->value();
    if (next.text != old.text) {
      if (view().readOnly) return;
      std::vector<FormatterPtr> fs = view().inputFormatters;
      // Order matters: line breaks go first, so the view's own formatters see a single line, and
      // the length limit comes last, so it counts what the others have left.
      if (!isMultiline()) fs.insert(fs.begin(), FilteringTextInputFormatter::singleLine());
      if (view().maxLength) fs.push_back(std::make_shared<LengthLimitingTextInputFormatter>(*view().maxLength));
      next = applyFormatters(fs, old, next);
    }
    // The formatters may have turned the edit back into the old value; then nobody is told.
    if (next == old) return;
    bool textChanged = next.text != old.text;
    bool selChanged = !(next.selection == old.selection);
    // Stored before the callbacks run, so that one reading the controller finds the new value.
    c->setValue(next);
    if (textChanged) {
      // Half-composed text makes no history entry, so undo steps between finished texts.
      if (!next.composing.isValid()) pushHistory(next);
      if (view().onChanged) view().onChanged(next.text);
    }
    if (selChanged && view().onSelectionChanged) view().onSelectionChanged(next.selection, cause);
    restartBlink();
    if (!fromInput) TextInputProxy::instance()->notifyValueChanged();
  }

  // A new edit cuts off what could be redone: with entries 0 to 4 and the index at 2, entries 3
  // and 4 go and the edit becomes entry 3. Past 100 entries the oldest is dropped, which leaves
  // the index at 99.
  void pushHistory(const TextEditingValue& v) {
    if (historyIndex_ + 1 < int(history_.size())) history_.erase(history_.begin() + historyIndex_ + 1, history_.end());
    history_.push_back(v);
    if (history_.size() > 100) history_.erase(history_.begin());
    historyIndex_ = int(history_.size()) - 1;
  }
  // Writes to the controller directly, since applyEdit would push the restored value as a new
  // entry and cut off the redo entries. Entry 0 has nothing before it, so undo stops there.
  void undo() {
    if (historyIndex_ <= 0) return;
    --historyIndex_;
    view().controller->setValue(history_[size_t(historyIndex_)]);
    if (view().onChanged) view().onChanged(view().controller->text());
  }
  // Works only while entries follow the index, that is, after an undo with no edit since.
  void redo() {
    if (historyIndex_ + 1 >= int(history_.size())) return;
    ++historyIndex_;
    view().controller->setValue(history_[size_t(historyIndex_)]);
    if (view().onChanged) view().onChanged(view().controller->text());
  }

  void onControllerChanged() {
    if (mounted()) setState();
  }
  // Compares with the stored state first, so a repeated notice does nothing and initState and
  // didUpdateView can call it freely.
  void onFocusChanged() {
    bool f = view().focusNode->hasFocus();
    if (f == focused_) return;
    focused_ = f;
    if (f) {
      TextInputConfiguration cfg = view().configuration;
      cfg.obscureText = view().obscureText;
      cfg.readOnly = view().readOnly;
      // Only the plain text keyboard is switched; a more specific type chosen by the view is kept.
      if (isMultiline() && cfg.keyboardType == TextInputType::text) cfg.keyboardType = TextInputType::multiline;
      TextInputProxy::instance()->attach(this, cfg);
      // A field that has no selection yet gets its caret at the end of the text, so typing can
      // start at once.
      if (!view().controller->value().selection.isValid())
        view().controller->setSelection(TextSelection::collapsed(int(view().controller->text().size())));
      restartBlink();
      revealAfterFrame();
    } else {
      TextInputProxy::instance()->detach(this);
      blink_.cancel();
      cursorVisible_ = false;
      // The handles and the magnifier sit in the overlay, where they would stay visible after the
      // focus has moved on.
      setHandles(false);
      hideMagnifier();
      // Leaving the field commits what was being composed.
      auto v = view().controller->value();
      if (v.composing.isValid()) {
        // Only the composing mark is dropped and the text stays the same, so onChanged is not
        // called.
        v.composing = {};
        view().controller->setValue(v);
      }
    }
    if (mounted()) setState();
  }
  // Once laid out, the enclosing scrolling views show the box with its scroll padding.
  void revealAfterFrame() {
    Scheduler::instance().addPostFrameCallback([this, alive = std::weak_ptr<bool>(alive_)](Duration) {
      // By the time the frame ends the state may be gone or the focus lost, so both are checked
      // again.
      if (alive.expired() || !mounted() || !focused_) return;
      (void)Scrollable::ensureVisible(context(), 0, Duration(0), curves::ease, true, view().scrollPadding);
    }, true);
  }
  bool caretAllowed() const { return view().showCursor.value_or(true); }
  // Shows the caret at once and starts a new half-second period, so it stays solid while the user
  // is typing. The ticks switch the render object directly and need no rebuild.
  void restartBlink() {
    if (!focused_) return;
    cursorVisible_ = true;
    if (editable_) editable_->setShowCursor(caretAllowed());
    blink_ = rt::Timer::periodic(500, [this] {
      cursorVisible_ = !cursorVisible_;
      if (editable_) editable_->setShowCursor(cursorVisible_ && caretAllowed());
    });
  }

  // Editing operations.
  void insertText(const QString& t) {
    auto v = view().controller->value();
    // Without a valid selection the text is appended; otherwise it replaces the selected range,
    // which is empty for a plain caret.
    if (!v.selection.isValid()) v.selection = TextSelection::collapsed(int(v.text.size()));
    applyEdit(v.replaced(v.selection.start(), v.selection.end(), t), SelectionChangedCause::keyboard, false);
  }
  // A selected range is deleted as it is, and the word flag then plays no part. Otherwise the
  // deletion runs from the previous boundary to the caret; going by graphemes keeps a character
  // made of several code units from being split.
  void deleteBackward(bool word) {
    auto v = view().controller->value();
    if (!v.selection.isValid()) return;
    if (!v.selection.isCollapsed()) return applyEdit(v.replaced(v.selection.start(), v.selection.end(), {}), SelectionChangedCause::keyboard, false);
    int p = v.selection.extentOffset;
    if (p == 0) return;
    int from = word ? TextPainter::previousWordBoundary(v.text, p) : TextPainter::previousGrapheme(v.text, p);
    applyEdit(v.replaced(from, p, {}), SelectionChangedCause::keyboard, false);
  }
  // Mirrors deleteBackward from the caret onwards, and does nothing at the end of the text.
  void deleteForward(bool word) {
    auto v = view().controller->value();
    if (!v.selection.isValid()) return;
    if (!v.selection.isCollapsed()) return applyEdit(v.replaced(v.selection.start(), v.selection.end(), {}), SelectionChangedCause::keyboard, false);
    int p = v.selection.extentOffset;
    if (p >= v.text.size()) return;
    int to = word ? TextPainter::nextWordBoundary(v.text, p) : TextPainter::nextGrapheme(v.text, p);
    applyEdit(v.replaced(p, to, {}), SelectionChangedCause::keyboard, false);
  }
  // Extending keeps the base and moves the other end: with the base at 2, a move to 7 selects 2 to
  // 7. The target is clamped to the text, and moving ends the composing run.
  void moveCaret(int to, bool extend) {
    auto v = view().controller->value();
    to = std::clamp(to, 0, int(v.text.size()));
    v.selection = extend ? TextSelection{v.selection.baseOffset, to} : TextSelection::collapsed(to);
    v.composing = {};
    applyEdit(v, SelectionChangedCause::keyboard, false);
  }
  // An obscured field copies nothing, which keeps its text off the clipboard. In a read-only field
  // a cut still copies but leaves the text in place.
  void copySelection(bool cut) {
    auto v = view().controller->value();
    if (!v.selection.isValid() || v.selection.isCollapsed() || view().obscureText) return;
    QString t = v.text.mid(v.selection.start(), v.selection.end() - v.selection.start());
    Clipboard::instance().setText(t);
    if (cut && !view().readOnly) applyEdit(v.replaced(v.selection.start(), v.selection.end(), {}), SelectionChangedCause::toolbar, false);
  }
  void paste() {
    if (view().readOnly) return;
    // The clipboard may answer after this state is destroyed. The copied pointer keeps the flag
    // readable, and the destructor has set it to false by then, so the callback returns before
    // touching the state.
    auto alive = alive_;
    auto text = Clipboard::instance().getText();
    text.onSettled([this, alive, text] {
      if (!*alive || text.hasError()) return;
      // The clipboard may hold no text, which inserts nothing.
      if (auto t = text.get()) insertText(*t);
    });
  }
  void selectAll(SelectionChangedCause cause) {
    auto v = view().controller->value();
    v.selection = {0, int(v.text.size())};
    applyEdit(v, cause, false);
  }
  void submit() {
    if (view().onEditingComplete) view().onEditingComplete();
    if (view().onSubmitted) view().onSubmitted(view().controller->text());
  }

  // Tries the editing and caret keys first, then the Ctrl shortcuts, then printable characters.
  // What the field does not use is returned as ignored, so that it can act elsewhere.
  KeyEventResult onKey(const KeyEvent& e) {
    // Handles belong to touch, so a key press puts them away, even one the field then ignores.
    if (e.isDownOrRepeat()) setHandles(false);
    if (e.type == KeyEvent::Type::up) return KeyEventResult::ignored;
    auto v = view().controller->value();
    int caret = std::max(0, v.selection.extentOffset);
    bool ctrl = e.ctrl(), shift = e.shift();
    const QString& t = v.text;
    switch (e.key) {
      case Qt::Key_Left: {
        // Without Shift, an arrow on a range only collapses it: Left on 3 to 8 puts the caret at
        // 3, and Right puts it at 8.
        if (!shift && !v.selection.isCollapsed()) { moveCaret(v.selection.start(), false); return KeyEventResult::handled; }
        moveCaret(ctrl ? TextPainter::previousWordBoundary(t, caret) : TextPainter::previousGrapheme(t, caret), shift);
        return KeyEventResult::handled;
      }
      case Qt::Key_Right: {
        if (!shift && !v.selection.isCollapsed()) { moveCaret(v.selection.end(), false); return KeyEventResult::handled; }
        moveCaret(ctrl ? TextPainter::nextWordBoundary(t, caret) : TextPainter::nextGrapheme(t, caret), shift);
        return KeyEventResult::handled;
      }
      // With Ctrl, or in a single line, Home and End reach the ends of the whole text; otherwise
      // they stop at those of the caret's line.
      case Qt::Key_Home: moveCaret(ctrl || !isMultiline() ? 0 : lineBoundary(caret).start, shift); return KeyEventResult::handled;
      case Qt::Key_End: moveCaret(ctrl || !isMultiline() ? int(t.size()) : lineBoundary(caret).end, shift); return KeyEventResult::handled;
      case Qt::Key_Up:
      case Qt::Key_Down: {
        if (!isMultiline() || !editable_) return KeyEventResult::ignored;
        Rect r = editable_->caretRectFor(caret);
        // Aims at a point inside the neighbouring line. For a caret 20 high, Up looks 11 above its
        // top, and Down 30 below its top, which is the middle of the next line.
        double dy = e.key == Qt::Key_Up ? -r.height() / 2 - 1 : r.height() * 1.5;
        // The caret's rectangle is in scrolled coordinates but the painter expects those of the
        // whole text, so the scroll is added back.
        Offset p(r.left, r.top + dy + editable_->scrollOffset());
        moveCaret(editable_->painter().getPositionForOffset(p).offset, shift);
        return KeyEventResult::handled;
      }
      case Qt::Key_Backspace: deleteBackward(ctrl); return KeyEventResult::handled;
      case Qt::Key_Delete: deleteForward(ctrl); return KeyEventResult::handled;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Ctrl+Enter submits a multi-line field, where Enter alone types a line break.
        if (isMultiline() && !ctrl) insertText("\n");
        else submit();
        return KeyEventResult::handled;
      case Qt::Key_Escape:
        // Closes the field's own menu first; otherwise Escape is for what is around the field.
        if (!menu_.isShown()) return KeyEventResult::ignored;
        hideMenu();
        return KeyEventResult::handled;
      default: break;
    }
    if (ctrl && !e.alt()) {
      switch (e.key) {
        case Qt::Key_A: selectAll(SelectionChangedCause::keyboard); return KeyEventResult::handled;
        case Qt::Key_C: copySelection(false); return KeyEventResult::handled;
        case Qt::Key_X: copySelection(true); return KeyEventResult::handled;
        case Qt::Key_V: paste(); return KeyEventResult::handled;
        case Qt::Key_Z: if (shift) redo(); else undo(); return KeyEventResult::handled;
        case Qt::Key_Y: redo(); return KeyEventResult::handled;
        // An unknown Ctrl combination leaves here and so is not typed as a character.
        default: return KeyEventResult::ignored;
      }
    }
    if (!e.character.isEmpty() && !e.alt() && !e.meta() && e.character[0].isPrint()) {
      // A read-only field still claims the typed character, so typing into it does not set off
      // something around it.
      if (view().readOnly) return KeyEventResult::handled;
      insertText(e.character);
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }
  TextRange lineBoundary(int caret) {
    // Before the first build there are no lines to ask for, so the whole text counts as one.
    if (!editable_) return {0, int(view().controller->text().size())};
    return editable_->painter().getLineBoundary(caret);
  }

  // Follows a press from start to end: down sets the caret or selects a word and arms the long
  // press, move extends the selection, and up or cancel clears the state of the press.
  void onPointer(const PointerEvent& e) {
    if (!editable_ || !view().enabled) return;
    if (e.type == PointerEventType::scroll) {
      // The wheel scrolls a multi-line field that can still move that way and whose physics take
      // the user's offset; else the view around it. A single line moves sideways only under a
      // kind whose drags scroll it (a trackpad's two-finger pan arrives as such a scroll), and
      // only for a pan that runs mostly along the line.
      RenderEditable* r = editable_;
      const bool multiline = r->isMultiline();
      const bool along = multiline || (view().dragScrollDevices.count(e.kind) &&
                                       std::abs(e.scrollDelta.dx) > std::abs(e.scrollDelta.dy));
      const double d = multiline ? e.scrollDelta.dy : e.scrollDelta.dx;
      const double to = std::clamp(r->scrollOffset() + d, 0.0, r->maxScrollOffset());
      // Returning without a handler leaves the wheel to the views around the field, for instance
      // once the text has reached its end.
      if (!along || to == r->scrollOffset() || !physicsTakeUserOffset()) return;
      // The scroll is handed to the resolver and not done here, since the scrollables around the
      // field may want the same event. The handler runs later and so checks that the state still
      // exists.
      GestureBinding::instance().signalResolver.registerHandler(e, [r, d, alive = std::weak_ptr<bool>(alive_)](const PointerEvent&) {
        if (!alive.expired()) r->scrollAlong(d);
      });
      return;
    }
    // Comes before the returns below, so that a field with selection turned off can still be
    // scrolled by dragging.
    if (e.type == PointerEventType::down) offerScrollDrag(e);
    if (!view().enableInteractiveSelection && e.type == PointerEventType::down) {
      view().focusNode->requestFocus();
      return;
    }
    if (e.type == PointerEventType::down) {
      // A secondary press leaves the selection alone, because the menu's cut and copy act on it.
      if (e.buttons & kSecondaryButton) {
        view().focusNode->requestFocus();
        menuAnchor_ = e.position;
        showMenu();
        return;
      }
      hideMenu();
      touchSelection_ = e.kind == PointerDeviceKind::touch;
      // A kind whose drags scroll selects by dragging only after a long press.
      selectsByDrag_ = !view().dragScrollDevices.count(e.kind);
      scrolledByDrag_ = false;
      if (!touchSelection_) setHandles(false);
      auto v = view().controller->value();
      int pos = editable_->positionForGlobal(e.position).offset;
      // A second press within 300 ms and less than 8 pixels away counts as a double tap: presses
      // at 1000 and 1250 ms, 5 pixels apart, select the word.
      bool dbl = lastTapTime_ && e.timeStamp - *lastTapTime_ <= ms(300) && (e.position - lastTapPos_).distance() < 8;
      lastTapTime_ = e.timeStamp;
      lastTapPos_ = e.position;
      dragBase_ = pos;
      dragging_ = true;
      view().focusNode->requestFocus();
      if (dbl) {
        TextRange w = editable_->painter().getWordBoundary(pos);
        v.selection = {w.start, w.end};
        applyEdit(v, SelectionChangedCause::doubleTap, false);
        // The word is the final selection of this press; with dragging off, small moves before the
        // release do not alter it.
        dragging_ = false;
        return;
      }
      // Shift extends from the present base: with the caret at 4, a press at 9 selects 4 to 9. The
      // drag base is set to 4 as well, so further dragging keeps that end.
      if (e.modifiers & Qt::ShiftModifier) {
        v.selection = {v.selection.isValid() ? v.selection.baseOffset : 0, pos};
        dragBase_ = v.selection.baseOffset;
      } else {
        v.selection = TextSelection::collapsed(pos);
      }
      v.composing = {};
      applyEdit(v, SelectionChangedCause::tap, false);
      pressStart_ = e.timeStamp;
      // Fires only if the press neither moves nor ends within 500 ms. The position is copied
      // because the event is only a reference, and the text position is looked up again since the
      // text may have changed meanwhile.
      longTimer_ = rt::Timer::once(500, [this, p = e.position] {
        if (!dragging_ || !editable_) return;
        if (view().onLongPressStart) view().onLongPressStart(p);
        auto v2 = view().controller->value();
        TextRange w = editable_->painter().getWordBoundary(editable_->positionForGlobal(p).offset);
        v2.selection = {w.start, w.end};
        applyEdit(v2, SelectionChangedCause::longPress, false);
        longPressed_ = true;
        if (touchSelection_) {
          setHandles(true);
          showMagnifier(p, v2.selection.extentOffset);
        }
      });
    } else if (e.type == PointerEventType::move && dragging_) {
      // The first move ends the wait for a long press; one that has already fired stays in force
      // through longPressed_.
      longTimer_.cancel();
      if (!selectsByDrag_ && !longPressed_) return;
      int pos = editable_->positionForGlobal(e.position).offset;
      auto v = view().controller->value();
      v.selection = {dragBase_, pos};
      applyEdit(v, SelectionChangedCause::drag, false);
      if (longPressed_ && touchSelection_) showMagnifier(e.position, pos);
    } else if (e.type == PointerEventType::up || e.type == PointerEventType::cancel) {
      // A touch tap or long press leaves handles on the selection.
      if (touchSelection_ && e.type == PointerEventType::up && !scrolledByDrag_) setHandles(true);
      // Runs for a cancelled press too, or the next move would go on selecting.
      dragging_ = false;
      longPressed_ = false;
      longTimer_.cancel();
      hideMagnifier();
    }
  }

  // Whether the physics let the user move the box's inner scroll, as they judge a scrollable's
  // position; without physics, yes.
  bool physicsTakeUserOffset() const {
    const PhysicsPtr& physics = view().scrollPhysics;
    if (!physics || !editable_) return true;
    // Physics judge a scroll position, which the box does not have, so a temporary one is filled
    // with the box's offset, visible length and range.
    ScrollPosition inner(physics, editable_->scrollOffset());
    inner.applyViewportDimension(editable_->isMultiline() ? editable_->size.height : editable_->size.width);
    inner.applyContentDimensions(0, editable_->maxScrollOffset());
    return physics->shouldAcceptUserOffset(inner);
  }
  // A press of a kind whose drags scroll, over a box that holds more text than it shows, offers
  // its drag along the box's axis to the arena, where it competes with the views around the field.
  void offerScrollDrag(const PointerEvent& down) {
    RenderEditable* r = editable_;
    // A press over text that fits is not offered, so the drag is left to the views around the
    // field.
    if (!r || !view().dragScrollDevices.count(down.kind) || r->maxScrollOffset() <= 0 || !physicsTakeUserOffset()) return;
    DragGestureRecognizer& g = r->isMultiline() ? static_cast<DragGestureRecognizer&>(lineScroll_) : rowScroll_;
    g.dragStartBehavior = view().dragStartBehavior;
    g.addPointer(down);
  }
  // The press became a scroll: it neither long-presses nor leaves handles.
  void scrollDragStarted() {
    // Otherwise a slow scroll could still select a word when the timer fires.
    longTimer_.cancel();
    scrolledByDrag_ = true;
  }

  // Offers only what can act now: cut needs a range in an editable, unobscured field, copy a range
  // in an unobscured one, paste an editable field and select all some text. Each entry closes the
  // menu after acting.
  std::vector<ContextMenuItem> menuItems(const TextSelectionLabels& labels) {
    std::vector<ContextMenuItem> items;
    auto v = view().controller->value();
    bool hasSel = v.selection.isValid() && !v.selection.isCollapsed();
    if (hasSel && !view().readOnly && !view().obscureText) items.push_back({ContextMenuItem::Type::cut, labels.cut, [this] { copySelection(true); hideMenu(); }});
    if (hasSel && !view().obscureText) items.push_back({ContextMenuItem::Type::copy, labels.copy, [this] { copySelection(false); hideMenu(); }});
    if (!view().readOnly) items.push_back({ContextMenuItem::Type::paste, labels.paste, [this] { paste(); hideMenu(); }});
    if (!v.text.isEmpty()) items.push_back({ContextMenuItem::Type::selectAll, labels.selectAll, [this] { selectAll(SelectionChangedCause::toolbar); hideMenu(); }});
    return items;
  }
  // The menu lives in the overlay; it reads the field's offer afresh whenever the field rebuilds.
  void showMenu() {
    if (!mounted() || !view().contextMenuBuilder) return;
    showMenu_ = true;
    // The overlay runs this builder in its own builds, which can come after the field is gone; it
    // then builds nothing.
    menu_.show(context(), [this, alive = std::weak_ptr<bool>(alive_)](BuildContext& c) -> ViewPtr {
      if (alive.expired() || !mounted() || !view().contextMenuBuilder) return nullptr;
      return view().contextMenuBuilder(context(), menuRequest(TextSelectionLabels::of(c)));
    });
  }
  void hideMenu() {
    showMenu_ = false;
    menu_.remove();
  }
  // Describes the field at this moment for the view's menu builder. The items and the value are
  // not updated later, so an open menu has to be built again to follow the field.
  EditableMenuRequest menuRequest(const TextSelectionLabels& labels) {
    EditableMenuRequest r;
    r.primaryAnchor = menuAnchor_;
    r.items = menuItems(labels);
    r.value = view().controller->value();
    r.readOnly = view().readOnly;
    r.obscureText = view().obscureText;
    r.selectionEnabled = view().enableInteractiveSelection;
    r.selectAll = [this, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.expired() || !mounted()) return;
      selectAll(SelectionChangedCause::toolbar);
      hideMenu();
    };
    return r;
  }

  ViewPtr build(BuildContext& ctx) override {
    auto& v = view();
    auto value = v.controller->value();
    bool focused = focused_;
    bool show = cursorVisible_ && caretAllowed();
    TextStyle style = DefaultTextStyle::of(ctx).style.merge(v.style);
    TextScaler scaler = MediaQuery::textScalerOf(ctx);
    SelectionStyle sel = DefaultSelectionStyle::of(ctx);
    // The view's own colour wins over the scope's; if neither is set, there is no selection colour
    // and no highlight is painted.
    std::optional<Color> selColor = v.selectionColor ? v.selectionColor : sel.selectionColor;
    // A black cursor counts as not chosen, so the scope's colour takes its place. A view asking
    // for black under such a scope gets the scope's colour.
    Color cursorColor = sel.cursorColor && v.cursorColor == colors::black ? *sel.cursorColor : v.cursorColor;
    // Values that depend on the build context are worked out above and captured by copy; the rest
    // is read from the view when the render object is configured.
    auto leaf = mk<LeafBox<RenderEditable>>([this, value, focused, show, style, scaler, selColor, cursorColor](RenderEditable& r) {
      // The one place where editable_ is set, so the code that uses the box's geometry depends on
      // this having run.
      editable_ = &r;
      auto& vv = view();
      r.setStyle(style);
      r.setTextScaler(scaler);
      r.setObscure(vv.obscureText ? std::optional<QChar>(vv.obscuringCharacter) : std::nullopt);
      r.setLines(vv.minLines, vv.maxLines);
      r.setTextAlign(vv.textAlign);
      r.setReadOnly(vv.readOnly);
      r.setCursorColor(cursorColor);
      r.setCursorWidth(vv.cursorWidth);
      r.setCursorRadius(vv.cursorRadius);
      r.setSelectionColor(selColor);
      r.setValue(value);
      r.setFocused(focused);
      r.setShowCursor(show);
      r.setOnPointer([this](const PointerEvent& e) { onPointer(e); });
      r.setSpan(vv.span);
      r.setScrollbarColor(vv.scrollbarColor);
      r.setScrollable(vv.scrollable);
      r.setScrollPadding(vv.scrollPadding);
      r.setClipBehavior(vv.clipBehavior);
      r.setPaintCursorAboveText(vv.paintCursorAboveText);
    });
    auto region = mk<MouseRegion>(leaf);
    region->cursor = v.mouseCursor;
    auto f = mk<Focus>(region, v.focusNode);
    f->autofocus = v.autofocus;
    // Unless the view decides it, a disabled field cannot take the focus.
    f->canRequestFocus = v.canRequestFocus.value_or(v.enabled);
    f->onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); };
    // Presses on the field's own menus (same group) are no presses outside it.
    auto tapRegion = mk<TapRegion>(f);
    tapRegion->groupId = editableTextTapGroup();
    tapRegion->onTapOutside = [this](const PointerEvent&) {
      if (mounted() && view().onTapOutside) view().onTapOutside();
    };
    ViewPtr out = tapRegion;
    if (showMenu_) {
      // The shown menu follows what the field offers now.
      if (menu_.isShown()) rt::microtask([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) menu_.markNeedsBuild();
      });
      else showMenu_ = false;
    }
    if (v.selectionHandles) out = mk<OverlayPortal>(&handlesPortal_, [this](BuildContext& c) { return buildHandles(c); }, out);
    if (v.magnifierBuilder)
      out = mk<OverlayPortal>(&magnifierPortal_, [this](BuildContext& c) -> ViewPtr {
        return view().magnifierBuilder ? view().magnifierBuilder(c, magnifier_, magnifierInfo_) : nullptr;
      }, out);
    return out;
  }

  // Touch selection: handles at the ends of the selection, the magnifier while dragging.
  bool handlesUsable() const {
    // Controls that report a handle of zero width count as having no handles.
    const auto& h = view().selectionHandles;
    return h && editable_ && h->handleSize(lineHeight()).width > 0;
  }
  double lineHeight() const { return editable_ ? editable_->caretRectFor(0).height() : 0; }
  // A request to show is dropped without focus or usable handles, and then hides any that are
  // showing. If they are already up, a rebuild moves them to the new selection.
  void setHandles(bool on) {
    on = on && handlesUsable() && focused_;
    if (on == handlesPortal_.isShowing()) {
      if (on && mounted()) setState();
      return;
    }
    if (on) handlesPortal_.show();
    else handlesPortal_.hide();
  }
  // Needs editable_ to be set; the callers check that first.
  Rect globalCaret(int offset) const {
    Rect r = editable_->caretRectFor(std::max(0, offset));
    return Rect::fromQt(editable_->getTransformTo(nullptr).mapRect(r.qt()));
  }
  ViewPtr buildHandles(BuildContext& c) {
    if (!handlesUsable() || !editable_->attached()) return mk<Stack>(Views{});
    const auto& controls = *view().selectionHandles;
    const TextSelection sel = view().controller->value().selection;
    if (!sel.isValid()) return mk<Stack>(Views{});
    // Carets are measured in global coordinates but the handles are placed in the overlay's, so
    // the overlay's own position is subtracted.
    Offset origin;
    if (OverlayState* o = Overlay::of(c))
      if (auto* b = dynamic_cast<RenderBox*>(o->context().findRenderObject()); b && b->attached()) origin = b->localToGlobal({0, 0});
    const double h = lineHeight();
    Views handles;
    auto place = [&](TextSelectionHandleType type, int offset) {
      const Rect caret = globalCaret(offset);
      const Offset end{caret.center().dx, caret.bottom};
      const Offset anchor = controls.handleAnchor(type, h);
      const Size size = controls.handleSize(h);
      auto g = mk<GestureDetector>(controls.buildHandle(type, h));
      // The whole box of the handle takes the drag, including parts where nothing is drawn.
      g->behavior = HitTestBehavior::opaque;
      g->onPanStart = [this, type](const DragStartDetails& d) { startHandleDrag(type, d.globalPosition); };
      g->onPanUpdate = [this](const DragUpdateDetails& d) { moveHandle(d.globalPosition); };
      g->onPanEnd = [this](const DragEndDetails&) { endHandleDrag(); };
      g->onPanCancel = [this] { endHandleDrag(); };
      // Puts the handle's anchor on the foot of the caret. With the foot at (200, 300), an anchor
      // of (11, 0) and an overlay starting at (0, 40), the handle goes to (189, 260).
      const Offset at = end - anchor - origin;
      handles.push_back(Positioned({at.dx, at.dy, {}, {}, size.width, size.height}, g));
    };
    if (sel.isCollapsed()) {
      place(TextSelectionHandleType::collapsed, sel.extentOffset);
    } else {
      // Uses the ordered ends, so the left handle marks the start even when the selection was made
      // backwards.
      place(TextSelectionHandleType::left, sel.start());
      place(TextSelectionHandleType::right, sel.end());
    }
    return mk<Stack>(std::move(handles));
  }
  void startHandleDrag(TextSelectionHandleType type, Offset global) {
    if (!editable_) return;
    const TextSelection sel = view().controller->value().selection;
    draggedHandle_ = type;
    const int offset = type == TextSelectionHandleType::left ? sel.start() : sel.end();
    const Rect caret = globalCaret(offset);
    // The finger rests on the handle, away from the caret. If it lands 40 below the caret's
    // centre, moveHandle subtracts those 40 each time, so the selection does not jump when
    // grabbed.
    handleGrab_ = global - caret.center();
    moveHandle(global);
  }
  void moveHandle(Offset global) {
    if (!editable_ || !draggedHandle_) return;
    const int pos = editable_->positionForGlobal(global - handleGrab_).offset;
    auto v = view().controller->value();
    const TextSelection sel = v.selection;
    switch (*draggedHandle_) {
      // The ends cannot meet or cross. With 3 to 8 selected, the left handle dragged to 10 stops
      // at 7, and the right one dragged to 1 stops at 4.
      case TextSelectionHandleType::left: v.selection = {std::min(pos, std::max(0, sel.end() - 1)), sel.end()}; break;
      case TextSelectionHandleType::right: v.selection = {sel.start(), std::max(pos, sel.start() + 1)}; break;
      case TextSelectionHandleType::collapsed: v.selection = TextSelection::collapsed(pos); break;
    }
    applyEdit(v, SelectionChangedCause::drag, false);
    showMagnifier(global, pos);
  }
  void endHandleDrag() {
    draggedHandle_.reset();
    hideMagnifier();
  }
  void showMagnifier(Offset global, int offset) {
    if (!view().magnifierBuilder || !editable_) return;
    const Rect bounds = Rect::fromQt(editable_->getTransformTo(nullptr).mapRect(Rect::fromOffsetSize({}, editable_->size).qt()));
    // Setting the notifier is enough to move a magnifier that is already up; only its first
    // appearance needs the portal and a rebuild.
    magnifierInfo_.setValue({global, globalCaret(offset), bounds});
    // A magnifier still shrinking from the last drag has a listener waiting to hide it; left in
    // place, that could close the one shown now.
    if (hideToken_ && magnifier_.animation) magnifier_.animation->removeStatusListener(hideToken_);
    hideToken_ = 0;
    if (!magnifier_.shown_) {
      magnifier_.shown_ = true;
      magnifierPortal_.show();
      if (mounted()) setState();
    }
  }
  void hideMagnifier() {
    if (!magnifier_.shown_) return;
    magnifier_.shown_ = false;
    AnimationController* a = magnifier_.animation;
    // With no animation, or one already at 0, no dismissed status would follow, so the portal is
    // hidden at once.
    if (!a || a->value() <= 0) {
      magnifierPortal_.hide();
      return;
    }
    // The magnifier shrinks away first; it leaves once its animation is back at 0.
    hideToken_ = a->addStatusListener([this, a](AnimationStatus st) {
      if (st != AnimationStatus::dismissed) return;
      // Removes itself first, so it acts once for each hiding.
      a->removeStatusListener(hideToken_);
      hideToken_ = 0;
      if (!magnifier_.shown_) magnifierPortal_.hide();
    });
    auto back = a->reverse();
    (void)back;
  }

 private:
  int ctrlToken_ = 0, focusToken_ = 0;
  bool focused_ = false, cursorVisible_ = false;
  // Not owned; it points to the render object that build last configured.
  RenderEditable* editable_ = nullptr;
  rt::Timer blink_, longTimer_;
  TextEditingValue lastValue_;
  std::vector<TextEditingValue> history_;
  // The entry of history_ that undo and redo start from; the entries after it are those that can
  // be redone.
  int historyIndex_ = 0;
  std::optional<Duration> lastTapTime_, pressStart_;
  Offset lastTapPos_, menuAnchor_;
  int dragBase_ = 0;
  bool dragging_ = false, showMenu_ = false, touchSelection_ = false, longPressed_ = false;
  bool selectsByDrag_ = true, scrolledByDrag_ = false;
  VerticalDragGestureRecognizer lineScroll_;
  HorizontalDragGestureRecognizer rowScroll_;
  OverlayPortalController handlesPortal_, magnifierPortal_;
  // Lets the controller clear the flag when it closes the menu itself, so that later builds do not
  // try to refresh it.
  ContextMenuController menu_{[this] { showMenu_ = false; }};
  MagnifierController magnifier_;
  ValueNotifier<MagnifierInfo> magnifierInfo_{MagnifierInfo{}};
  std::optional<TextSelectionHandleType> draggedHandle_;
  Offset handleGrab_;
  // Token of the listener waiting for the magnifier to shrink away, with 0 for none.
  int hideToken_ = 0;
  // Tells delayed callbacks whether this state still exists. Paste holds the flag and reads it;
  // others hold a weak pointer and test whether it has expired.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~EditableTextState() override { *alive_ = false; }
};

std::unique_ptr<StateBase> EditableText::createState() const { return std::make_unique<EditableTextState>(); }

}  // namespace tk
