#pragma once
// The render object of the code field: lays out, measures and paints the visible lines of the
// controller's document, applying the scroll offsets itself.
#include "hostlink/records.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/services/text_editing.h"
#include "scrivane/code_area/line_highlighter.h"
#include "scrivane/controller/records.h"
#include "scrivane/line_layout.h"
#include "scrivane/styling.h"
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>
#include <qcoro/qcorotask.h>

namespace tk {
class PictureLayer;
class Animation;
class DoubleTapGestureRecognizer;
class TapGestureRecognizer;
class AnimationController;
class FocusNode;
class ScrollController;
}  // namespace tk

namespace scrivane {

class ScrivaneController;
struct ScrivaneChange;
struct LineEdit;

// Where the caret sits: its column (characters from the line start), height, line and the content
// position of its top (x after the text before it, y the top of its row).
struct CaretInfo {
  int64_t columnIndex = 0;
  double height = 0;
  int64_t lineIndex = 0;
  tk::Offset offset;
};

// Everything the view hands the code field; the controller, scroll controllers, focus node,
// animations and notifiers belong to the view and must outlive the render object.
struct CodeFieldConfig {
  ScrivaneController* controller = nullptr;
  EditorThemePtr editorTheme;
  QString language;
  LineHighlighterFactory highlighterFactory;  // none: plain text
  tk::EdgeInsets innerPadding;
  tk::ScrollController* verticalController = nullptr;
  tk::ScrollController* horizontalController = nullptr;
  tk::FocusNode* focusNode = nullptr;
  bool readOnly = false;
  bool lineWrap = false;
  tk::Animation* caretBlink = nullptr;      // 500 ms, driven by the view
  tk::AnimationController* lineHighlight = nullptr;  // 800 ms, the line flash
  tk::TextStyle textStyle;
  GutterStylePtr gutterStyle;
  CodeSelectionStylePtr selectionStyle;
  tk::ValueNotifier<bool>* selectionActive = nullptr;
  tk::ValueNotifier<std::optional<tk::Rect>>* caretRect = nullptr;
  std::function<void(tk::Offset)> onContextMenu;  // local position of a secondary press
};

// A custom leaf box as large as the whole document that paints only the lines in view. It
// follows the controller through its change record, keeps every per-line cache of the editor and
// owns the line layout. Owned by the code field's element; owns its caches and highlighter.
class CodeFieldRenderer : public tk::RenderBox, public tk::MouseTrackerAnnotation {
 public:
  explicit CodeFieldRenderer(const CodeFieldConfig& config);
  ~CodeFieldRenderer() override;

  // Property setters; each does nothing when given the same object.
  void setEditorTheme(EditorThemePtr theme);
  void setLanguage(const QString& language);
  void setTextStyle(const tk::TextStyle& style);
  void setInnerPadding(tk::EdgeInsets padding);
  void setReadOnly(bool readOnly);
  void setLineWrap(bool wrap);
  void setGutterStyle(GutterStylePtr style);
  void setSelectionStyle(CodeSelectionStylePtr style);
  bool readOnly() const { return readOnly_; }
  bool lineWrap() const { return lineWrap_; }

  void performLayout() override;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override;
  bool hitTest(tk::HitTestResult& r, tk::Offset position) override;
  bool hitTestSelf(tk::Offset) override { return true; }
  // The gutter is a layer of its own (group "long").
  bool alwaysNeedsCompositing() const override { return true; }
  void handleEvent(const tk::PointerEvent& e, const tk::HitTestEntry& entry) override;
  tk::MouseCursor cursor() const override;
  void onMouseHover(const tk::PointerEvent& e) override;
  void attach(tk::PipelineOwner* owner) override;
  void detach() override;

  // Line metrics and geometry, read by the view, the tests and the other groups.
  double lineHeight() const { return lineHeight_; }
  double gutterWidth() const { return gutterWidth_; }
  double contentWidth() const { return contentWidth_; }
  double wrapWidth() const { return wrapWidth_; }
  ViewLineLayout& lines() { return layoutLines(); }
  const std::vector<int64_t>& paintLines() const { return paintLines_; }
  // The document offset at a content position (right of a line's end: its end; below: the last line).
  int64_t textOffsetAtContent(tk::Offset content);
  // The document offset at a field-local position.
  int64_t textOffsetAt(tk::Offset local) { return textOffsetAtContent(toContent(local)); }
  // The caret's content position.
  tk::Offset caretOffset() { return caretInfo().offset; }
  CaretInfo caretInfo();
  // 1-based line number at a vertical scroll offset, for the scrollbar's indicator.
  int64_t scrollbarLineNumberAt(double y);
  // Selects the word around a document offset (a double press).
  void selectWordAtOffset(int64_t offset);
  // Brings the caret into view by jumping both scroll positions.
  void ensureCaretVisible();
  // Centres a line in the text area (animated), then flashes it; lines outside are ignored.
  void scrollToLine(int64_t line);
  // The part of the selection that shows, in field coordinates; none when collapsed or hidden.
  std::optional<tk::Rect> visibleSelectionRect();
  // Selects the whole lines of a gutter press (Shift extends from the selection's base), then
  // the drag's later lines.
  void selectLinesFromGutter(int64_t line, bool shift);
  void extendGutterSelection(int64_t line);
  // Cached text of a line as painted (reads the line buffer).
  QString lineText(int64_t line);
  // Counts of what the caches hold, for the tests.
  size_t cachedParagraphs() const { return paragraphs_.size(); }
  size_t cachedTexts() const { return lineTexts_.size(); }

  // ---- Highlights and long lines (group "long": renderer_highlights.cpp, renderer_slices.cpp) ----
  // The part of a long line drawn as its own paragraph: UTF-16 [start, end) of `text` (scalar
  // [scalarStart, scalarEnd)), drawn at `origin` from the line's origin; it serves every view
  // inside `cover` (line coordinates; open sides infinite) while the line's text is `text`.
  struct LineSlice {
    tk::Rect cover;
    int start = 0, end = 0;
    int64_t scalarStart = 0, scalarEnd = 0;
    tk::Offset origin;
    CodeParagraph paragraph;
    QString text;
  };
  // Lines longer than this many characters are shown cut while not wrapping.
  static constexpr int kCutLength = 10000;
  // The selection handles of the last paint (field-local); none when collapsed or not painted.
  std::optional<tk::Rect> startHandleRect() const { return startHandle_; }
  std::optional<tk::Rect> endHandleRect() const { return endHandle_; }
  bool bracketHighlightPaused() const { return bracketPaused_; }
  // The bracket at the caret and its partner (document offsets); none while typing or unmatched.
  std::optional<std::pair<int64_t, int64_t>> bracketPairAtCursor();
  // Long lines are cut while neither wrapping nor shown whole.
  bool cutsLongLines() const { return !lineWrap_ && !wholeLines_; }
  bool showsWholeLines() const { return wholeLines_; }
  bool isCut(int64_t line);
  // Shows every line whole from now on.
  void showWholeLines();
  // Whether a content position lies right of a cut line's shown text.
  bool pastCut(tk::Offset content);
  const LineSlice* sliceOf(int64_t line) const;

  // Coordinates: field-local x of content x = 0; content to screen; local to content.
  double textLeft() const;
  double screenX(tk::Offset paintOffset, double x) const { return paintOffset.dx + textLeft() + x; }
  double screenY(tk::Offset paintOffset, double y) const;
  tk::Offset toContent(tk::Offset local) const;

  // ---- Folding and the gutter's fold icons and indent guides (renderer_folding.cpp,
  // renderer_gutter.cpp) ----------------------------------------------------------------------
  // Header line -> fold range; nullptr marks a line where no fold starts, a missing key a line
  // not computed yet.
  using FoldCache = std::map<int64_t, FoldRangePtr>;
  // Documents of more than this many lines get their folds from one native computation.
  static constexpr int64_t kFoldsInBackgroundLines = 10000;
  // The range headed by a line: cached, else computed now (small documents) or none while the
  // native computation is due (large ones).
  FoldRangePtr getOrComputeFoldRange(int64_t line);
  // The range headed by a line from its text now, bypassing the cache.
  FoldRangePtr computeFoldRangeForLine(int64_t line);
  // Folds or unfolds; false when the range no longer folds.
  bool toggleFold(const FoldRangePtr& range);
  // Unfolds every fold hiding the line; false when none did.
  bool unfoldAround(int64_t line);
  bool hasActiveFolds();
  bool isLineFolded(int64_t line);
  bool foldsInBackground() const;
  bool foldComputationRunning() const { return foldComputationRunning_; }
  const FoldCache& foldRanges() const { return foldRanges_; }
  // The fold of the gutter icon under a field-local position on a line; of the " ..." marker.
  FoldRangePtr foldIconAt(tk::Offset local, int64_t line);
  FoldRangePtr foldMarkerAt(tk::Offset local);
  // Indentation width of a text's leading spaces and tabs in columns, tabs to the tab size.
  static int measureLeadingIndentColumns(const QString& text, int tabSize);

 private:
  struct ParagraphEntry {
    bool highlighted = false;
    CodeParagraph paragraph;
    QString text;
  };

  // Following the controller.
  void listen();
  void unlisten();
  void onControllerChange();
  void applyEdit(const LineEdit& edit);
  void resetForReplacedDocument();
  void onScroll();
  void onCaretBlink();
  void scheduleDeferredPaint();
  void updateGutterWidth();
  double lineNumberFontSize() const;
  bool focused() const;
  double vScroll() const;
  double hScroll() const;
  double vViewport() const;
  double hViewport() const;
  bool hasPositions() const;

  // Layout and lines.
  // The layout with the folds' hidden lines and the line count current.
  ViewLineLayout& layoutLines() {
    ensureFoldedLineCacheValid();
    return layout_;
  }
  double lineTop(int64_t line) { return layoutLines().lineTop(line); }
  int64_t lineAtY(double y) { return layoutLines().lineAt(y); }
  double lineExtent(int64_t line);
  QString fetchLineText(int64_t line);
  void prefetchLineText(int64_t first, int64_t last);
  std::optional<int64_t> bufferedLineWithEdits() const;
  CodeParagraph paragraphFor(int64_t line, bool allowHighlightUpgrade = true, bool recordExtent = true);
  CodeParagraph buildParagraph(const QString& text);
  void recordExtent(int64_t line, const CodeParagraph& p);
  double getLineWidth(int64_t line, bool recordExtent = true);
  void measureWrappedLine(int64_t line) { recordExtent(line, paragraphFor(line)); }
  void estimateWrappedRows();
  void updateLongLineWidth(int64_t lineCount);
  void applyTextStyle();
  void applyColors();
  void rebuildHighlighter(bool layout = false);
  void makeHighlighter();
  void invalidateAll(bool layout = false);
  void resetLineLayout();
  void invalidateCaret();
  void invalidateFrom(const LineEdit& edit);
  bool spliceLayout(const LineEdit& edit);
  void pruneViewportCaches(int64_t first, int64_t last);
  std::vector<int64_t> collectPaintLines(double top, double bottom);
  double paintViewTop() const;
  std::pair<int64_t, int64_t> gutterLineRange(int64_t line);
  void requestRelayoutAfterFrame();

  // Pointer (renderer_pointer.cpp).
  void onPointerDown(const tk::PointerEvent& e);
  void onPointerMove(const tk::PointerEvent& e);
  void onPointerUp(const tk::PointerEvent& e);
  void onPrimaryDown(const tk::PointerEvent& e, tk::Offset content);
  void onDesktopDown(const tk::PointerEvent& e, tk::Offset local, int64_t offset);
  void takeFocus();
  int64_t committedOffsetAt(tk::Offset local);
  void openContextMenu(tk::Offset local);
  void endGesture();

  // Highlights and gutter (renderer_highlights.cpp, renderer_gutter.cpp).
  std::vector<tk::Rect> selectionRows(const CodeParagraph& p, const std::vector<tk::TextBox>& boxes) const;
  void drawSelection(tk::Canvas& canvas, tk::Offset offset, int64_t first, int64_t last);
  // True when some numbers were left for the next frame.
  bool drawGutter(tk::Canvas& canvas, tk::Offset offset, tk::Color editorBackground,
                  const std::function<bool()>& overBudget);

  // Caret.
  std::optional<tk::TextBox> boxBefore(int64_t line, const QString& text, int index,
                                     tk::BoxHeightStyle height = tk::BoxHeightStyle::tight);
  double rowTopForBox(const tk::TextBox& box) const;
  void publishCaretRect();
  void scheduleCaretSyncAfterLayout();
  void drawCaret(tk::Canvas& canvas, tk::Offset offset);
  void drawImeComposition(tk::Canvas& canvas, tk::Offset offset, bool activeFolds);
  void updateImeGeometry();

  // ---- Highlights and long lines (group "long") ----
  // Highlights (renderer_highlights.cpp).
  void fillRange(tk::Canvas& canvas, tk::Offset lineOrigin, int64_t line, const QString& text,
                 const CodeParagraph& p, int from, int to, const tk::Paint& paint);
  void drawSearchHighlights(tk::Canvas& canvas, tk::Offset offset);
  void drawLineHighlight(tk::Canvas& canvas, tk::Offset offset);
  void drawBracketHighlight(tk::Canvas& canvas, tk::Offset offset, tk::Color color);
  void drawBracketBox(tk::Canvas& canvas, tk::Offset offset, int64_t at, const tk::Paint& paint);
  std::optional<int64_t> findMatchingBracket(int64_t offset);
  void pauseBracketHighlightDuringTyping();
  void updateSelectionHandleRects(const tk::TextSelection& s, int64_t startLine, int64_t endLine);
  tk::Offset selectionHandleAnchor(int64_t line, int64_t offset);
  bool isPainted(int64_t line) const;
  double lineFlashValue() const;
  std::unordered_map<int64_t, std::optional<int64_t>> bracketMatches_;
  bool bracketPaused_ = false;
  rt::Timer bracketTimer_;
  std::optional<tk::Rect> startHandle_, endHandle_;
  int lineFlashToken_ = 0;
  // Long lines (renderer_slices.cpp).
  QString shownBufferLine(const QString& text);
  QString cutText(const QString& text) const;
  double cutMarkerWidth(int64_t line);
  CodeParagraph cutMarker();
  void showWholeLinesPastCaret();
  const LineSlice* sliceInView(int64_t line, const QString& text, const CodeParagraph& p);
  LineSlice sliceColumns(const QString& text, const CodeParagraph& p, const tk::Rect& view, const LineSlice* previous);
  LineSlice sliceRows(const QString& text, const CodeParagraph& p, const tk::Rect& view, const LineSlice* previous);
  LineSlice makeSlice(const QString& text, int start, int end, const LineSlice* previous, tk::Rect cover,
                      tk::Offset origin, CodeParagraph paragraph, double width);
  struct Cluster {
    int start = 0, end = 0;
    double left = 0, right = 0;
  };
  std::optional<Cluster> clusterIn(const LineSlice& slice, double x) const;
  std::optional<std::vector<tk::TextBox>> sliceBoxes(int64_t line, const QString& text, int start, int end) const;
  CodeParagraph plainParagraph(const QString& text, double width = tk::kInfinity);
  // Keeps only the slices of the lines this pass painted.
  void dropSlicesNotIn(const std::vector<int64_t>& painted);
  // Whether a cached paragraph of the line's current text would be built anew when upgrades
  // are allowed: the entry is plain and a highlight of its text is held.
  bool paragraphWantsUpgrade(const ParagraphEntry& entry, const QString& text);
  // Layers kept from the last frame by the hash of the calls they draw (renderer_layers.cpp).
  using KeptLayers = std::unordered_map<uint64_t, std::shared_ptr<tk::PictureLayer>>;
  // Adds `picture` over `area` as a layer: the one of `previous` that drew the same calls over the
  // same area, else a new one; notes it in `next` for the next frame (unless it cannot be compared).
  void addKeptPicture(tk::PaintingContext& ctx, tk::PicturePtr picture, const tk::Rect& area,
                      const KeptLayers& previous, KeptLayers& next);
  // The gutter in a layer of its own, kept while it draws the same; true when some numbers were
  // left for the next frame.
  bool paintGutterLayer(tk::PaintingContext& ctx, tk::Offset offset, tk::Color background,
                        const std::function<bool()>& overBudget);
  // The text area's picture (`area`, in view) as one layer per painted line, each kept while it
  // draws the same: a keystroke inside a line rasterises that line's rows only.
  void paintLineLayers(tk::PaintingContext& ctx, const tk::PicturePtr& text, const tk::Rect& area, tk::Offset offset);
  KeptLayers gutterLayers_, lineLayers_;
  bool wholeLines_ = false;
  std::optional<tk::TextSelection> seenSelection_;
  std::optional<std::pair<QString, QString>> bufferLineCut_;  // (shown, source)
  CodeParagraph cutMarker_;
  std::unordered_map<int64_t, LineSlice> slices_;
  // ---- end of group "long" ----

  // ---- Folding, fold icons and indent guides (renderer_folding.cpp, renderer_gutter.cpp) -----
  struct GuideEntry {
    int64_t startLine = 0, endLine = 0;
    int indentLevel = 0;
    double guideX = 0;
  };
  struct GuideAnswer {
    int64_t first = -1, last = -1;
    int tabSize = -1, version = -1;
    QList<ks::hostlink::GuideBlock> blocks;
  };
  using FoldSurvivor = std::function<FoldRangePtr(const FoldRangePtr&)>;
  void adoptControllerFolds();
  void invalidateFoldRanges();
  void revealCaret();
  void applyLineEditToFolds(const LineEdit& edit);
  void ensureFoldedLineCacheValid();
  void rebuildFoldedLineCache();
  void commitFoldChange();
  FoldRangePtr currentFold(const FoldRangePtr& range);
  void foldWithChildren(const FoldRangePtr& range);
  void unfoldWithChildren(const FoldRangePtr& range);
  void passOnRememberedFolds(const std::vector<FoldRangePtr>& known, const FoldSurvivor& survivor);
  std::vector<FoldRangePtr> knownFoldRanges() const;
  bool stillFolds(const FoldRangePtr& range);
  void scheduleAsyncFoldComputation();
  QCoro::Task<> runAsyncFoldComputation();
  void scheduleFoldRecheck();
  void clampScrollAfterFold();
  bool toggleFoldAt(tk::Offset local, tk::Offset content);
  void drawFoldedLineHighlights(tk::Canvas& canvas, tk::Offset offset, bool foldsActive);
  void drawFoldMarker(tk::Canvas& canvas, tk::Offset offset, int64_t line, double x);
  double foldMarkerX(int64_t line);
  const CodeParagraph& foldMarkerParagraph();
  void drawFoldIcon(tk::Canvas& canvas, tk::Offset offset, bool isFolded, tk::Color colour, double size, double lineTop);
  void drawIndentGuides(tk::Canvas& canvas, tk::Offset offset, int64_t firstLine, int64_t lastLine, tk::Color colour);
  static bool shouldShortenGuideToPreviousLine(const QString& text);
  double leadingIndentWidth(const QString& text, int columns);
  void dropGuideCachesFrom(int64_t line);
  void clearGuideCaches();

  FoldCache foldRanges_;
  bool foldedLineCacheDirty_ = true;
  bool foldsActive_ = false;
  bool foldComputationRunning_ = false;
  int foldComputationVersion_ = -1;
  rt::Timer foldComputationTimer_, foldRecheckTimer_;
  std::optional<CodeParagraph> foldMarker_;
  std::map<int64_t, GuideEntry> guidesByLine_;
  std::map<int64_t, int> indentLevels_;
  std::unordered_map<QString, double> indentWidths_;
  std::optional<GuideAnswer> guideAnswer_;

  CodeFieldConfig config_;
  ScrivaneController& controller_;
  EditorThemePtr editorTheme_;
  QString language_;
  tk::TextStyle textStyle_;
  tk::EdgeInsets padding_;
  bool readOnly_ = false;
  bool lineWrap_ = false;
  GutterStylePtr gutterStyle_;
  CodeSelectionStylePtr selectionStyle_;

  ViewLineLayout layout_{16.8, 1};
  double lineHeight_ = 16.8;
  double gutterPadding_ = 14;  // the editor font size
  CodeParagraphStyle paragraphStyle_;
  tk::TextStyle uiTextStyle_;
  std::unique_ptr<LineHighlighter> highlighter_;
  double gutterWidth_ = 0;
  std::unordered_map<int64_t, QString> lineTexts_;
  std::unordered_map<int64_t, double> lineWidths_;
  std::map<int64_t, ParagraphEntry> paragraphs_;
  std::unordered_map<int64_t, CaretInfo> caretCache_;
  struct CaretLineMemo {
    int64_t offset = -1, line = 0, lineStart = 0;
  } caretLineMemo_;
  double contentWidth_ = 0;
  double wrapWidth_ = tk::kInfinity;
  rt::Timer wrapTimer_;
  bool estimatePending_ = true;
  bool relayoutScheduled_ = false;
  bool repaintScheduled_ = false;
  bool caretSyncScheduled_ = false;
  bool caretVisible_ = false;
  bool layoutPending_ = false;
  int64_t knownLineCount_ = 1;
  std::vector<int64_t> paintLines_;
  tk::Offset hoverPosition_;
  std::optional<std::pair<int64_t, int64_t>> gutterAnchor_;  // (end, start)
  tk::Color caretColor_;
  bool togglingFold_ = false;
  std::unique_ptr<tk::TapGestureRecognizer> tap_;
  std::unique_ptr<tk::DoubleTapGestureRecognizer> doubleTap_;
  std::optional<std::pair<int64_t, tk::Offset>> dragAnchor_;  // (base offset, press position)
  bool foldTogglePress_ = false;
  bool gutterDrag_ = false;
  std::optional<int64_t> flashedLine_;
  std::unordered_map<int64_t, CodeParagraph> selectedNumbers_, otherNumbers_;
  std::pair<tk::TextStyle, tk::TextStyle> numberStyle_;  // what the number caches were built with
  double compositionCaretX_ = 0, compositionWidth_ = 0;  // as last painted
  std::optional<tk::Rect> sentCaretRect_, sentComposingRect_;
  std::optional<tk::Size> sentEditableSize_;  // the line a scroll to it flashes
  bool wasDetached_ = false;
  int controllerToken_ = 0, vToken_ = 0, hToken_ = 0, blinkToken_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // expires with the object
};

}  // namespace scrivane
