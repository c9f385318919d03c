/*
 * Lays out and paints a code document as one render box and keeps it in step with its controller.
 * A controller notification first drops or shifts the caches it touches, then asks for layout or
 * paint. Layout settles the rows and the widest line and derives the box size from them; paint
 * draws the lines in view and puts off paragraphs that would take too long to a later frame. Row
 * positions are valid only after layout, so caret scrolling that depends on new rows is scheduled
 * for after it. Controllers are listened to between attach and detach.
 */
#include "scrivane/code_area/renderer.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/picture.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/frame_stopwatch.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "scrivane/controller/controller.h"
#include <algorithm>
#include <chrono>
#include <cmath>

namespace scrivane {
namespace {

// Paragraphs a paint pass builds freely before it watches the frame's time.
constexpr int kFreeParagraphs = 10;
// 3.5 ms, measured from the start of the paint pass.
constexpr std::chrono::microseconds kFrameBudget{3500};

// Divides by ten until one digit is left: 1234 goes to 123, 12 and 1, which gives 4. Zero and
// negative numbers give 1.
int decimalDigits(int64_t n) {
  int d = 1;
  for (n = std::max<int64_t>(n, 0); n >= 10; n /= 10) ++d;
  return d;
}

}  // namespace

// The config must carry a controller, since it is dereferenced here. Missing gutter and selection
// styles become default objects, so later code reads both pointers without a null check.
CodeFieldRenderer::CodeFieldRenderer(const CodeFieldConfig& config)
    : config_(config),
      controller_(*config.controller),
      editorTheme_(config.editorTheme),
      language_(config.language),
      textStyle_(config.textStyle),
      padding_(config.innerPadding),
      readOnly_(config.readOnly),
      lineWrap_(config.lineWrap),
      gutterStyle_(config.gutterStyle ? config.gutterStyle : std::make_shared<GutterStyle>()),
      selectionStyle_(config.selectionStyle ? config.selectionStyle : std::make_shared<CodeSelectionStyle>()) {
  applyTextStyle();
  makeHighlighter();
  // Takes lineHeight_ as its row height, so that must have its value by now.
  layout_ = ViewLineLayout(lineHeight_, controller_.lineCount());
  updateGutterWidth();
  knownLineCount_ = controller_.lineCount();
  // What accumulated before this render object existed is already shown by nothing.
  controller_.takeChange();
  tap_ = std::make_unique<tk::TapGestureRecognizer>();
  tap_->onTap = [this] { controller_.hideSuggestions(); };
  doubleTap_ = std::make_unique<tk::DoubleTapGestureRecognizer>();
  adoptControllerFolds();
  if (foldsInBackground()) scheduleAsyncFoldComputation();
  seenSelection_ = controller_.selection();
}

CodeFieldRenderer::~CodeFieldRenderer() {
  *alive_ = false;
  // The controllers can outlive this object and their callbacks capture `this`, so the tokens go
  // back before it dies. After a detach this call does nothing.
  unlisten();
  tap_->dispose();
  doubleTap_->dispose();
}

// The controller, scroll controllers and blink belong to the view: listened to only while attached.
void CodeFieldRenderer::listen() {
  // A nonzero controller token doubles as the "already listening" flag, so a second call cannot
  // register the callbacks twice.
  if (controllerToken_) return;
  if (config_.verticalController) vToken_ = config_.verticalController->addListener([this] { onScroll(); });
  if (config_.horizontalController) hToken_ = config_.horizontalController->addListener([this] { onScroll(); });
  if (config_.caretBlink) blinkToken_ = config_.caretBlink->addListener([this] { onCaretBlink(); });
  controllerToken_ = controller_.addListener([this] { onControllerChange(); });
  if (config_.lineHighlight)
    lineFlashToken_ = config_.lineHighlight->addListener([this] {
      // The animation matters here only while a line is flashed; its other ticks cost no repaint.
      if (flashedLine_) markNeedsPaint();
    });
}

void CodeFieldRenderer::unlisten() {
  if (!controllerToken_) return;
  // Zeroing the token clears the listening flag, so a repeated call returns at once and listen()
  // can register again.
  controller_.removeListener(std::exchange(controllerToken_, 0));
  if (config_.verticalController) config_.verticalController->removeListener(vToken_);
  if (config_.horizontalController) config_.horizontalController->removeListener(hToken_);
  if (config_.caretBlink) config_.caretBlink->removeListener(blinkToken_);
  if (config_.lineHighlight) config_.lineHighlight->removeListener(lineFlashToken_);
}

// Properties ---------------------------------------------------------------------------------

void CodeFieldRenderer::setEditorTheme(EditorThemePtr theme) {
  if (theme == editorTheme_) return;
  editorTheme_ = std::move(theme);
  applyColors();
  rebuildHighlighter();
}

void CodeFieldRenderer::setLanguage(const QString& language) {
  if (language == language_) return;
  language_ = language;
  rebuildHighlighter();
}

void CodeFieldRenderer::setTextStyle(const tk::TextStyle& style) {
  if (style == textStyle_) return;
  textStyle_ = style;
  applyTextStyle();
  updateGutterWidth();
  rebuildHighlighter(true);
}

void CodeFieldRenderer::setInnerPadding(tk::EdgeInsets padding) {
  if (padding == padding_) return;
  padding_ = padding;
  markNeedsLayout();
  markNeedsPaint();
}

// A repaint is enough: drawCaret leaves the caret out while read-only, and the box size does not
// depend on it.
void CodeFieldRenderer::setReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  readOnly_ = readOnly;
  markNeedsPaint();
}

void CodeFieldRenderer::setLineWrap(bool wrap) {
  if (wrap == lineWrap_) return;
  lineWrap_ = wrap;
  // Wrapping changes how wide paragraphs are laid out and how many rows they fill, so what was
  // cached for the other mode is dropped before the new layout.
  invalidateAll(true);
  markNeedsLayout();
  markNeedsPaint();
}

void CodeFieldRenderer::setGutterStyle(GutterStylePtr style) {
  if (!style) style = std::make_shared<GutterStyle>();
  // Compares pointers, not contents: an equal style in a new object, or the default made for null,
  // still refreshes the numbers and the width.
  if (style == gutterStyle_) return;
  gutterStyle_ = std::move(style);
  selectedNumbers_.clear();
  otherNumbers_.clear();
  updateGutterWidth();
  markNeedsLayout();
  markNeedsPaint();
}

void CodeFieldRenderer::setSelectionStyle(CodeSelectionStylePtr style) {
  if (!style) style = std::make_shared<CodeSelectionStyle>();
  if (style == selectionStyle_) return;
  selectionStyle_ = std::move(style);
  applyColors();
  markNeedsPaint();
}

double CodeFieldRenderer::lineNumberFontSize() const {
  if (gutterStyle_->lineNumberStyle && gutterStyle_->lineNumberStyle->fontSize)
    return *gutterStyle_->lineNumberStyle->fontSize;
  return gutterPadding_;
}

void CodeFieldRenderer::updateGutterWidth() {
  double size = lineNumberFontSize();
  double strip = size + 4 + 4;  // the fold icon and its margin
  // Room for the digits at 0.6 of the font size each, plus one strip on either side. With 1000
  // lines at size 10 that is 4 x 10 x 0.6 + 2 x 18 = 60. It depends on the line count and the
  // number size, so call this again when either changes.
  gutterWidth_ = decimalDigits(controller_.lineCount()) * size * 0.6 + 2 * strip;
}

// Shared readings --------------------------------------------------------------------------

bool CodeFieldRenderer::focused() const { return config_.focusNode && config_.focusNode->hasFocus(); }

bool CodeFieldRenderer::hasPositions() const {
  return config_.verticalController && config_.verticalController->hasClients() && config_.horizontalController &&
         config_.horizontalController->hasClients();
}

// Reads as 0 until a scroll view is attached, so painting and hit testing work before then.
double CodeFieldRenderer::vScroll() const {
  auto* c = config_.verticalController;
  return c && c->hasClients() ? c->offset() : 0;
}

double CodeFieldRenderer::hScroll() const {
  auto* c = config_.horizontalController;
  return c && c->hasClients() ? c->offset() : 0;
}

// Without an attached scroll view the minimum constraint stands in, since the maximum may be
// infinite along a scroll axis.
double CodeFieldRenderer::vViewport() const {
  auto* c = config_.verticalController;
  return c && c->hasClients() ? c->position().viewportDimension() : constraints().minHeight;
}

double CodeFieldRenderer::hViewport() const {
  auto* c = config_.horizontalController;
  return c && c->hasClients() ? c->position().viewportDimension() : constraints().minWidth;
}

// Following the controller ---------------------------------------------------------------------

void CodeFieldRenderer::onControllerChange() {
  // Taking the change also clears it, so whatever is not handled in this call will not be reported
  // again.
  ScrivaneChange change = controller_.takeChange();
  // A line edit has no meaning against a replaced document, so everything is rebuilt and the finer
  // steps are skipped.
  if (change.documentReplaced) {
    seenSelection_ = controller_.selection();
    resetForReplacedDocument();
    return;
  }
  // Comes before the caret steps below, which need rows and folds that match the new text.
  if (change.lineEdit) applyEdit(*change.lineEdit);
  showWholeLinesPastCaret();
  if (change.isEmpty()) return;
  bool reveal = change.selectionChanged || change.compositionChanged || change.lineTextChanged;
  if (reveal) revealCaret();
  if (change.compositionChanged) caretCache_.clear();
  // The text changed without a line edit to splice in, so just the caret and the bracket highlight
  // are dealt with.
  if (!change.lineEdit && change.lineTextChanged) {
    invalidateCaret();
    pauseBracketHighlightDuringTyping();
  }
  markNeedsPaint();
  if (togglingFold_) return;  // a fold toggle must not scroll to the caret
  // A selection, composition or text change brings the caret into view even without focus. A bare
  // line edit does so only with focus, so that an edit made elsewhere does not move the view.
  if (reveal || (change.lineEdit && focused())) ensureCaretVisible();
}

// Brings caches, rows and folds in line with one edit, then decides whether the box size must
// change. The cache and row steps come first because the measuring at the end reads the edited
// line anew.
void CodeFieldRenderer::applyEdit(const LineEdit& edit) {
  pauseBracketHighlightDuringTyping();
  invalidateFrom(edit);
  dropGuideCachesFrom(edit.line);
  spliceLayout(edit);
  foldedLineCacheDirty_ = true;  // also when the splice failed and reset the layout
  applyLineEditToFolds(edit);
  int64_t count = controller_.lineCount();
  if (count != knownLineCount_) {
    knownLineCount_ = count;
    // Lines came or went, perhaps the widest one, so the known width is forgotten and layout finds
    // it again. The caret waits for that layout, as its row may have moved.
    contentWidth_ = 0;
    updateGutterWidth();
    markNeedsLayout();
    scheduleCaretSyncAfterLayout();
    return;
  }
  double w = getLineWidth(edit.line);
  double room = size.width - gutterWidth_ - padding_.horizontal();
  // With the line count unchanged, measuring the edited line is enough. With 600 known and 800 of
  // room, a line grown to 650 asks for layout and one of 500 does not. The known width only grows
  // here; shortening the widest line leaves it as it is.
  if (w > room || w > contentWidth_) {
    contentWidth_ = std::max(contentWidth_, w);
    markNeedsLayout();
    if (focused()) scheduleCaretSyncAfterLayout();
  }
}

void CodeFieldRenderer::resetForReplacedDocument() {
  // Kept current so that the next edit is compared with the new document's line count, not the old
  // one's.
  knownLineCount_ = controller_.lineCount();
  layout_.reset(knownLineCount_);
  invalidateAll(true);
  updateGutterWidth();
  invalidateFoldRanges();
  markNeedsLayout();
  markNeedsPaint();
  if (focused()) scheduleCaretSyncAfterLayout();
}

void CodeFieldRenderer::onScroll() {
  // Scrolling moves the caret on screen, so its rectangle is published again while suggestions are
  // open.
  if (controller_.suggestions()) publishCaretRect();
  markNeedsPaint();
}

void CodeFieldRenderer::onCaretBlink() {
  bool visible = config_.caretBlink && config_.caretBlink->value() > 0.5;
  // The animation ticks far more often than the caret changes: going from 0.3 to 0.4 does nothing,
  // from 0.4 to 0.6 repaints.
  if (visible == caretVisible_) return;
  caretVisible_ = visible;
  markNeedsPaint();
}

// Many requests in one frame lead to one repaint. The flag is cleared inside the callback, so the
// repaint it causes can ask for another, and a long build is spread over several frames.
void CodeFieldRenderer::scheduleDeferredPaint() {
  if (repaintScheduled_) return;
  repaintScheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  addPostFrameCallback([this, alive] {
    // The callback may run after the field is gone. The weak pointer expires with the field, so
    // this test must come before any member is touched.
    if (alive.expired()) return;
    repaintScheduled_ = false;
    if (attached()) markNeedsPaint();
  });
}

// The same one-shot scheme for layout, with a flag of its own so that a pending repaint does not
// swallow a relayout.
void CodeFieldRenderer::requestRelayoutAfterFrame() {
  if (relayoutScheduled_) return;
  relayoutScheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  addPostFrameCallback([this, alive] {
    if (alive.expired()) return;
    relayoutScheduled_ = false;
    if (attached()) markNeedsLayout();
  });
}

// Layout -------------------------------------------------------------------------------------

void CodeFieldRenderer::performLayout() {
  const tk::BoxConstraints& c = constraints();
  if (lineWrap_) {
    // The text gets what gutter and padding leave, but at least 100: a 500 wide view with a 60
    // gutter and 16 of padding wraps at 424, a 130 wide one at 100 instead of 54.
    double width = std::max(100.0, c.maxWidth - gutterWidth_ - padding_.horizontal());
    // Infinity means that no wrap width has been set yet, so the first one applies at once instead
    // of after the delay.
    if (std::isinf(wrapWidth_)) {
      wrapTimer_.cancel();
      wrapWidth_ = width;
    } else if (std::abs(wrapWidth_ - width) > 1) {
      // Resizing re-wraps once the width has rested for 150 ms.
      std::weak_ptr<bool> alive = alive_;
      // Until the timer fires, rows keep the old wrap width. Differences of 1 or less start no
      // timer.
      wrapTimer_ = rt::Timer::once(rt::Millis(150), [this, alive, width] {
        if (alive.expired()) return;
        wrapWidth_ = width;
        invalidateAll(true);
        markNeedsLayout();
      });
    }
    estimateWrappedRows();
  } else {
    // Infinity lays lines out unbroken, and also marks the width as unset for the next time
    // wrapping is switched on.
    wrapWidth_ = tk::kInfinity;
    updateLongLineWidth(controller_.lineCount());
  }
  // Read after the branches above, which settle the rows and the widest line.
  double height = layoutLines().totalHeight() + padding_.top + padding_.bottom;
  // While wrapping the field is as wide as the viewport; otherwise as wide as its widest line.
  double width = lineWrap_ ? c.maxWidth : contentWidth_ + padding_.left + gutterWidth_ + padding_.right;
  size = c.constrain({width, height});
  layoutPending_ = false;
}

// Painting -----------------------------------------------------------------------------------

void CodeFieldRenderer::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  // What this pass has used of the frame decides how many paragraphs it still builds.
  tk::FrameStopwatch frame;
  auto overBudget = [&] { return frame.reached(kFrameBudget); };
  double viewTop = paintViewTop();
  double viewHeight = vViewport();
  std::optional<tk::TextStyle> root = themeRoot(editorTheme_);
  tk::Color background = root && root->backgroundColor ? *root->backgroundColor : tk::colors::white;
  tk::Color textColor = textStyle_.color.value_or(root && root->color ? *root->color : tk::colors::black);

  // The text area in view (the viewport clips the rest); the gutter is a layer of its own, so
  // nothing here paints under it. Recorded whole, then shown as one layer per line.
  tk::Rect area{offset.dx + gutterWidth_, offset.dy, offset.dx + std::min(size.width, hViewport()),
                offset.dy + std::min(size.height, viewHeight)};
  tk::PictureRecorder recorder(area);
  tk::Canvas& canvas = recorder;
  canvas.save();
  canvas.clipRect(area);
  canvas.drawRect(area, tk::Paint::fill(background));
  bool activeFolds = hasActiveFolds();

  // The front and back of this list bound the cache pruning and the text prefetch below, and the
  // indent guides and selection too.
  paintLines_ = collectPaintLines(viewTop, viewTop + viewHeight);
  int64_t first = paintLines_.front(), last = paintLines_.back();
  pruneViewportCaches(first, last);
  prefetchLineText(first, last);

  // The lines in view are highlighted in the background and repainted when that is done.
  for (int64_t line : paintLines_) {
    QString text = lineText(line);
    // The first line that still needs a highlight starts a batch for the whole list, hence the
    // break below. Lines over the length limit must not start one, as they would ask again on each
    // paint.
    if (text.size() > kMaxHighlightedLine || highlighter_->hasLineSpan(text)) continue;
    std::weak_ptr<bool> alive = alive_;
    rt::Future<void> batch = highlighter_->preHighlightLines(paintLines_, [this](int64_t l) { return lineText(l); });
    batch.onSettled([this, alive] {
      if (alive.expired() || !attached()) return;
      // Highlighted text can differ in width from plain text and so wrap into other rows, which a
      // repaint alone would not account for.
      if (lineWrap_) markNeedsLayout();
      markNeedsPaint();
    });
    break;
  }

  // Highlights, selection and guides go under the text, so they are drawn before the paragraphs.
  drawSearchHighlights(canvas, offset);
  drawLineHighlight(canvas, offset);
  drawFoldedLineHighlights(canvas, offset, activeFolds);
  drawSelection(canvas, offset, first, last);
  if (last - first < 200) drawIndentGuides(canvas, offset, first, last, textColor);

  int built = 0;
  bool deferred = false;
  std::vector<int64_t> painted;
  painted.reserve(paintLines_.size());
  for (int64_t line : paintLines_) {
    QString text = lineText(line);
    auto it = paragraphs_.find(line);
    bool allowUpgrade = true;
    if (it == paragraphs_.end() || it->second.text != text) {
      // This line has no paragraph for its current text. The first ten are built regardless of
      // time, so even a slow frame makes progress; a line skipped here stays blank until the
      // deferred repaint.
      if (built >= kFreeParagraphs && overBudget()) {
        deferred = true;
        continue;
      }
      ++built;
    } else if (paragraphWantsUpgrade(it->second, text)) {
      if (built < kFreeParagraphs || !overBudget()) {
        ++built;
      } else {
        // An older paragraph with the right text exists, so it is painted as it stands and just
        // its upgrade waits.
        allowUpgrade = false;
        deferred = true;
      }
    }
    CodeParagraph p = paragraphFor(line, allowUpgrade);
    tk::Offset origin{textLeft() + offset.dx, padding_.top + offset.dy + lineTop(line) - vScroll()};
    // When a slice covers the view, that part is painted at its own offset; the full paragraph
    // still supplies the width used below.
    if (const LineSlice* slice = sliceInView(line, text, p))
      slice->paragraph->paint(canvas, origin + slice->origin);
    else
      p->paint(canvas, origin);
    // Tracks where the drawn text ends. With text 300 wide and a cut marker of 20, the fold marker
    // is placed from 320.
    double x = p->longestLine();
    if (isCut(line)) {
      CodeParagraph marker = cutMarker();
      marker->paint(canvas, {origin.dx + x, origin.dy});
      x += marker->longestLine();
    }
    drawFoldMarker(canvas, offset, line, x);
    painted.push_back(line);
  }
  // Lines put off in this pass are not in the list, so their slices go as well.
  dropSlicesNotIn(painted);

  // The text area's clip keeps the bracket box, the composition and the caret off the gutter.
  if (focused()) drawBracketHighlight(canvas, offset, textColor);
  drawImeComposition(canvas, offset, activeFolds);
  drawCaret(canvas, offset);
  canvas.restore();
  paintLineLayers(ctx, recorder.endRecording(), area, offset);

  // Shares the stopwatch with the text, so the gutter gets what time the lines have left over.
  bool gutterSkipped = paintGutterLayer(ctx, offset, background, overBudget);
  if (deferred || gutterSkipped) scheduleDeferredPaint();
  updateImeGeometry();
}

void CodeFieldRenderer::drawCaret(tk::Canvas& canvas, tk::Offset offset) {
  // The 0.5 threshold must match the one in onCaretBlink, which decides when to repaint; if they
  // differed, the caret would change without a paint to show it.
  if (readOnly_ || !focused() || !config_.caretBlink || config_.caretBlink->value() <= 0.5) return;
  if (controller_.composition()) return;  // the composition paints its own caret
  CaretInfo info = caretInfo();
  canvas.drawRect(tk::Rect::fromLTWH(screenX(offset, info.offset.dx), screenY(offset, info.offset.dy), 1.5, lineHeight_),
                  tk::Paint::fill(caretColor_));
}

// Hit testing, pointer and cursor --------------------------------------------------------------

bool CodeFieldRenderer::hitTest(tk::HitTestResult& r, tk::Offset position) {
  // The selection handles may stick out of the field.
  bool inside = tk::Rect::fromOffsetSize({0, 0}, size).contains(position) ||
                (startHandle_ && startHandle_->contains(position)) || (endHandle_ && endHandle_->contains(position));
  if (!inside) return false;
  r.add(this);
  return true;
}

void CodeFieldRenderer::handleEvent(const tk::PointerEvent& e, const tk::HitTestEntry&) {
  // Kept for cursor(), which is given no position of its own.
  hoverPosition_ = e.localPosition;
  switch (e.type) {
    case tk::PointerEventType::down:
      onPointerDown(e);
      break;
    case tk::PointerEventType::move:
      onPointerMove(e);
      break;
    case tk::PointerEventType::up:
    // A cancelled press ends like a released one, so no press is left open.
    case tk::PointerEventType::cancel:
      onPointerUp(e);
      break;
    default:
      break;
  }
}

// Converts from global coordinates, so that hoverPosition_ has the same meaning as when
// handleEvent sets it.
void CodeFieldRenderer::onMouseHover(const tk::PointerEvent& e) { hoverPosition_ = globalToLocal(e.position); }

tk::MouseCursor CodeFieldRenderer::cursor() const {
  // Looking a fold up may compute and cache it; nothing visible changes.
  auto* self = const_cast<CodeFieldRenderer*>(this);
  if (self->foldMarkerAt(hoverPosition_)) return tk::MouseCursor::click;
  // Left of the field, where a selection handle may stick out, x is negative and would otherwise
  // pass the gutter test below.
  if (hoverPosition_.dx < 0) return tk::MouseCursor::text;
  if (hoverPosition_.dx < gutterWidth_) {
    int64_t line = self->lineAtY(toContent(hoverPosition_).dy);
    // In the gutter a fold icon gets the click cursor; elsewhere there the field claims none.
    return self->foldIconAt(hoverPosition_, line) ? tk::MouseCursor::click : tk::MouseCursor::defer;
  }
  return tk::MouseCursor::text;
}

void CodeFieldRenderer::attach(tk::PipelineOwner* owner) {
  tk::RenderBox::attach(owner);
  listen();
  // What changed while detached went unseen: show the document afresh.
  if (wasDetached_) {
    // Discards the pending change because the reset below already covers it. Left in place, its
    // line edit would be applied to the rebuilt rows with the next notification. A first attach
    // skips this, as the constructor has just read the document.
    controller_.takeChange();
    resetForReplacedDocument();
  }
}

void CodeFieldRenderer::detach() {
  // Timers and listeners stop before the base class detaches, so none of them asks for layout or
  // paint on a detached field.
  foldComputationTimer_.cancel();
  foldRecheckTimer_.cancel();
  wrapTimer_.cancel();
  bracketTimer_.cancel();
  unlisten();
  wasDetached_ = true;
  tk::RenderBox::detach();
}

}  // namespace scrivane
