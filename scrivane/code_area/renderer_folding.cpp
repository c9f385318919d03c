// The code field's half of folding: fold ranges found in the text (brackets and indentation),
// or for large documents by one native computation, cached per header line, folded and unfolded
// on request, carried through edits and handed to the line layout as hidden lines.
#include "hostlink/editor.h"
#include "scrivane/text_ops.h"
#include "platform/base/logger.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "scrivane/code_area/renderer.h"
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace scrivane {
namespace {

constexpr rt::Millis kFoldDelay{300};
constexpr int kFirstChunk = 16, kLastChunk = 1024;

// Blank by the editor's white space (the native computation trims the same set).
bool isBlank(const QString& t) {
  return std::all_of(t.begin(), t.end(), [](QChar c) { return isEditorSpace(c.unicode()); });
}

// Trailing white space is skipped first, so "if x:  " counts as a header, while empty or blank
// text runs i down to 0 and gives false.
bool endsWithColon(const QString& t) {
  qsizetype i = t.size();
  while (i > 0 && isEditorSpace(t[i - 1].unicode())) --i;
  return i > 0 && t[i - 1] == u':';
}

// Bracket kind 0 round, 1 square, 2 curly; +1 opening, -1 closing, 0 none.
int bracketStep(char16_t u, int& kind) {
  switch (u) {
    case u'(': kind = 0; return 1;
    case u')': kind = 0; return -1;
    case u'[': kind = 1; return 1;
    case u']': kind = 1; return -1;
    case u'{': kind = 2; return 1;
    case u'}': kind = 2; return -1;
    // kind is left as it was here, so a caller may read it just when the step is not 0.
    default: return 0;
  }
}

// Line texts from one line to the end, read in chunks of 16 lines doubling to 1024, so a scan
// that stops early reads little.
class LinesFrom {
 public:
  // The line count is taken once, here, so a reader must not be kept across an edit.
  LinesFrom(const ScrivaneController& c, int64_t line) : c_(c), next_(int(line)), count_(c.lineCount()) {}
  bool next(QString& out) {
    if (index_ >= chunk_.size()) {
      if (next_ >= count_) return false;
      int end = std::min(count_, next_ + size_);
      chunk_ = c_.getLinesRange(next_, end);
      next_ = end;
      index_ = 0;
      size_ = std::min(size_ * 2, kLastChunk);
      // An empty answer ends the scan; without this test the next statement would index into an
      // empty list.
      if (chunk_.isEmpty()) return false;
    }
    out = chunk_[index_++];
    return true;
  }

 private:
  const ScrivaneController& c_;
  int next_, count_;
  int size_ = kFirstChunk;
  QList<QString> chunk_;
  qsizetype index_ = 0;
};

// The last deeper non-blank line below a ":" header, or -1.
int64_t indentFoldEnd(const ScrivaneController& c, int64_t line, const QString& header) {
  int h = CodeFieldRenderer::measureLeadingIndentColumns(header, c.tabSize);
  int64_t end = -1, i = line + 1;
  LinesFrom lines(c, i);
  for (QString t; lines.next(t); ++i) {
    if (isBlank(t)) continue;
    if (CodeFieldRenderer::measureLeadingIndentColumns(t, c.tabSize) <= h) break;
    end = i;
  }
  return end;
}

// The line that closes a bracket the header left open, or -1.
int64_t bracketFoldEnd(const ScrivaneController& c, int64_t line) {
  int header[3] = {0, 0, 0}, inner[3] = {0, 0, 0};
  int64_t i = line;
  LinesFrom lines(c, line);
  for (QString t; lines.next(t); ++i) {
    for (QChar ch : t) {
      int k = 0;
      int step = bracketStep(ch.unicode(), k);
      if (step > 0) {
        ++(i == line ? header[k] : inner[k]);
      } else if (step < 0) {
        // Inner brackets are used up first, so a nested block's closer is not taken for the
        // header's.
        if (inner[k] >= 1) {
          --inner[k];
        } else if (header[k] >= 1) {
          if (i > line) return i;
          --header[k];
        }
      }
    }
    // The header counts change on the first line alone, so a line that leaves nothing open stops
    // the scan here without reading further.
    if (header[0] == 0 && header[1] == 0 && header[2] == 0) return -1;
  }
  return -1;
}

// The same range, or a new one at other lines sharing its folded state and inner folds.
FoldRangePtr moved(const FoldRangePtr& r, int64_t start, int64_t end) {
  // Unchanged lines give back the very object, because the cache and the remembered inner folds
  // recognise ranges by pointer.
  if (r->startLine == start && r->endLine == end) return r;
  auto m = std::make_shared<FoldRange>(int(start), int(end));
  m->isFolded = r->isFolded;
  m->innerFolds = r->innerFolds;
  return m;
}

// A null on either side counts as different, so a line that no longer folds does not match the
// range it once had.
bool sameLines(const FoldRangePtr& a, const FoldRangePtr& b) { return a && b && *a == *b; }

}  // namespace

// A tab runs to the next tab stop: with tab size 4, a space and a tab give 1, then 1 + 4 - 1 = 4.
// A tab size of 0 or less makes a tab one column wide. Text that is blank throughout yields its
// full width.
int CodeFieldRenderer::measureLeadingIndentColumns(const QString& text, int tabSize) {
  int column = 0;
  for (QChar ch : text) {
    if (ch == u' ')
      ++column;
    else if (ch == u'\t')
      column = tabSize > 0 ? column + tabSize - column % tabSize : column + 1;
    else
      break;
  }
  return column;
}

// This choice runs through the whole file: small documents check a range against the text when it
// is needed, large ones accept cached ranges until the native computation replaces them.
bool CodeFieldRenderer::foldsInBackground() const { return controller_.lineCount() > kFoldsInBackgroundLines; }

// Finding ranges ------------------------------------------------------------------------------

FoldRangePtr CodeFieldRenderer::computeFoldRangeForLine(int64_t line) {
  if (line < 0 || line >= controller_.lineCount()) return nullptr;
  int64_t end = bracketFoldEnd(controller_, line);
  QString header = controller_.getLineText(int(line));
  if (endsWithColon(header)) {
    int64_t indent = indentFoldEnd(controller_, line, header);
    // When the header has both a bracket and an indented block, the nearer end wins: 12 and 9 give
    // 9. A bracket end of -1 means none was found, so it must not take part in the minimum.
    if (indent >= 0) end = end < 0 ? indent : std::min(end, indent);
  }
  if (end <= line) return nullptr;
  return std::make_shared<FoldRange>(int(line), int(end));
}

FoldRangePtr CodeFieldRenderer::getOrComputeFoldRange(int64_t line) {
  // A cached null is an answer too: the line was examined and has no fold. It spares the scan on
  // the next paint, and it is why loops over foldRanges_ test the pointer.
  if (auto it = foldRanges_.find(line); it != foldRanges_.end()) return it->second;
  if (foldsInBackground()) {
    // The version test keeps lines without a fold from scheduling a new computation at each paint
    // once this version has been answered.
    if (!foldComputationRunning_ && controller_.version() != foldComputationVersion_) scheduleAsyncFoldComputation();
    return nullptr;
  }
  FoldRangePtr r = computeFoldRangeForLine(line);
  foldRanges_[line] = r;
  return r;
}

bool CodeFieldRenderer::stillFolds(const FoldRangePtr& range) {
  return foldsInBackground() || sameLines(computeFoldRangeForLine(range->startLine), range);
}

// Remembered inner folds are walked as well as the cache. An object can sit in both places, since
// folding a block leaves its inner ranges in the cache, so seen lets it through once.
std::vector<FoldRangePtr> CodeFieldRenderer::knownFoldRanges() const {
  std::vector<FoldRangePtr> out;
  std::unordered_set<const FoldRange*> seen;
  std::function<void(const FoldRangePtr&)> add = [&](const FoldRangePtr& r) {
    if (!r || !seen.insert(r.get()).second) return;
    out.push_back(r);
    for (const FoldRangePtr& inner : r->innerFolds) add(inner);
  };
  for (const auto& [line, r] : foldRanges_) add(r);
  return out;
}

// The native computation (large documents) ----------------------------------------------------

void CodeFieldRenderer::scheduleAsyncFoldComputation() {
  // The callback may run after the renderer is gone, so it holds a weak pointer and tests it
  // before touching a member.
  std::weak_ptr<bool> alive = alive_;
  foldComputationTimer_ = rt::Timer::once(kFoldDelay, [this, alive] {
    if (alive.expired()) return;
    rt::spawn(runAsyncFoldComputation(), QStringLiteral("fold computation"));
  });
}

QCoro::Task<> CodeFieldRenderer::runAsyncFoldComputation() {
  if (controller_.bufferHoldsEdits()) {
    // The rope lacks the buffered line's edits until the buffer is written.
    scheduleAsyncFoldComputation();
    co_return;
  }
  // While this is set, paints and edits do not schedule a second computation. An edit made
  // meanwhile is not lost: the version comparison below finds the answer stale and schedules
  // again.
  foldComputationRunning_ = true;
  int version = controller_.version();
  std::weak_ptr<bool> alive = alive_;
  QList<ks::hostlink::NativeFoldRange> answer;
  try {
    uint64_t tab = uint64_t(std::max(0, controller_.tabSize));
    auto task = ks::hostlink::foldsComputeAll(controller_.rope().native(), tab);
    answer = co_await task;
  } catch (const std::exception& e) {
    // The expiry test comes before the flag is cleared, as clearing it writes to the renderer.
    // foldComputationVersion_ is not updated on failure, so a later request for an uncached line
    // can schedule another attempt.
    if (alive.expired()) co_return;
    foldComputationRunning_ = false;
    ks::commonPrint().log(QStringLiteral("Error computing folds in isolate: ") + QString::fromUtf8(e.what()),
                          ks::LogLevel::debug);
    co_return;
  }
  if (alive.expired()) co_return;
  foldComputationRunning_ = false;
  if (!attached()) co_return;
  if (controller_.version() != version) {
    scheduleAsyncFoldComputation();  // a stale answer
    co_return;
  }
  FoldCache fresh;
  for (const auto& f : answer)
    if (f.startLine < f.endLine) fresh[f.startLine] = std::make_shared<FoldRange>(f.startLine, f.endLine);
  // Known objects keep their place, so their folded state and inner folds live on.
  std::vector<FoldRangePtr> known = knownFoldRanges();
  for (const FoldRangePtr& k : known)
    if (auto it = fresh.find(k->startLine); it != fresh.end() && *it->second == *k) it->second = k;
  auto survivor = [&fresh](const FoldRangePtr& r) -> FoldRangePtr {
    auto it = fresh.find(r->startLine);
    return it != fresh.end() && it->second == r ? r : nullptr;
  };
  // Losing a folded range changes which lines are hidden and calls for a new layout; otherwise a
  // repaint is enough to show the new chevrons.
  bool vanished = std::any_of(known.begin(), known.end(), [&](const FoldRangePtr& k) { return k->isFolded && !survivor(k); });
  foldRanges_ = std::move(fresh);
  passOnRememberedFolds(known, survivor);
  // Marks this version as answered, which getOrComputeFoldRange reads before it schedules.
  foldComputationVersion_ = version;
  if (vanished)
    commitFoldChange();
  else
    markNeedsPaint();
}

// Folding and unfolding -----------------------------------------------------------------------

FoldRangePtr CodeFieldRenderer::currentFold(const FoldRangePtr& range) {
  if (foldsInBackground()) return range;
  FoldRangePtr now = computeFoldRangeForLine(range->startLine);
  if (sameLines(now, range)) return range;
  // The new answer is cached even when null. The caller then folds the lines the text has now, or
  // learns that there is nothing to fold.
  foldRanges_[range->startLine] = now;
  return now;
}

bool CodeFieldRenderer::toggleFold(const FoldRangePtr& range) {
  if (!range) return false;
  // A folded range is taken as it stands so that it can be opened even if its text no longer
  // folds; just the step towards folding is checked against the text.
  FoldRangePtr r = range->isFolded ? range : currentFold(range);
  if (!r || r->startLine >= r->endLine) {
    markNeedsPaint();
    return false;
  }
  // The cache's own object is the one folded, so the commit carries it.
  if (auto it = foldRanges_.find(r->startLine); it != foldRanges_.end() && it->second != r && sameLines(it->second, r))
    r = it->second;
  else
    foldRanges_[r->startLine] = r;
  // Stays set through the coming layout and is cleared in the post-frame callback below.
  togglingFold_ = true;
  if (r->isFolded) {
    unfoldWithChildren(r);
  } else {
    foldWithChildren(r);
    tk::TextSelection s = controller_.selection();
    auto hidden = [&](int offset) {
      int line = controller_.getLineAtOffset(offset);
      return r->startLine < line && line <= r->endLine;
    };
    if (hidden(s.baseOffset) || hidden(s.extentOffset)) {
      // If either end of the selection would be hidden, the whole selection collapses to the end
      // of the header line, the nearest place that stays visible.
      int end = controller_.getLineStartOffset(r->startLine) + TextOffsets(controller_.getLineText(r->startLine)).length();
      controller_.setSelection(tk::TextSelection::collapsed(end));
    }
  }
  commitFoldChange();
  std::weak_ptr<bool> alive = alive_;
  // The scroll limit reflects the new height after layout, so the clamp waits for the frame.
  addPostFrameCallback([this, alive] {
    if (alive.expired()) return;
    togglingFold_ = false;
    clampScrollAfterFold();
  });
  return true;
}

void CodeFieldRenderer::foldWithChildren(const FoldRangePtr& range) {
  // The search starts behind the header's own entry and includes headers up to the end line.
  auto from = foldRanges_.upper_bound(range->startLine), to = foldRanges_.upper_bound(range->endLine);
  for (auto it = from; it != to; ++it) {
    const FoldRangePtr& c = it->second;
    if (!c || c == range || !c->isFolded || *c == *range) continue;
    // Folding 2 to 20 around a folded 5 to 9 marks the inner range unfolded and remembers it, so
    // that one range hides the lines and unfolding can restore the other. A folded 15 to 25
    // reaches past the end and stays folded by itself. The inner range keeps its own innerFolds,
    // so deeper levels survive.
    if (c->endLine <= range->endLine) {
      c->isFolded = false;
      range->innerFolds.push_back(c);
    }
  }
  range->isFolded = true;
}

void CodeFieldRenderer::unfoldWithChildren(const FoldRangePtr& range) {
  range->isFolded = false;
  // The list is taken out before the loop, so the range remembers nothing once it is open.
  std::vector<FoldRangePtr> inner = std::move(range->innerFolds);
  range->innerFolds.clear();
  bool small = !foldsInBackground();
  for (const FoldRangePtr& f : inner) {
    if (f->startLine <= range->startLine || f->endLine > range->endLine) continue;
    FoldRangePtr valid = f;
    // The text may have changed while the block was closed, so a small document refolds an inner
    // range just where it still has the same lines; otherwise the fresh answer replaces it in the
    // cache.
    if (small) {
      FoldRangePtr now = computeFoldRangeForLine(f->startLine);
      if (!sameLines(now, f)) {
        foldRanges_[f->startLine] = now;
        valid = nullptr;
      }
    }
    if (!valid) continue;
    valid->isFolded = true;
    foldRanges_[valid->startLine] = valid;
  }
}

void CodeFieldRenderer::clampScrollAfterFold() {
  auto* v = config_.verticalController;
  if (!v || !v->hasClients()) return;
  double max = std::max(0.0, v->position().maxScrollExtent());
  // Scrolls back only when the offset lies beyond the shortened content; otherwise the view stays
  // where it is.
  if (v->offset() > max) v->jumpTo(max);
}

void CodeFieldRenderer::commitFoldChange() {
  // The controller's map becomes the cache's ranges; merged in place, since most entries are
  // already there and a large document holds tens of thousands.
  controller_.updateFoldings([this](FoldMap& m) {
    // Both maps run in line order, so one pass is enough. With 2, 5, 9 in the controller and 5, 7
    // in the cache, 2 is erased, 5 gets the cache's object, 7 is inserted before 9, and 9 goes in
    // the final erase.
    auto b = m.begin();
    for (const auto& [line, r] : foldRanges_) {
      // Cached "no fold" answers are not handed over; an old controller entry at such a line is
      // erased as the pass moves on.
      if (!r) continue;
      while (b != m.end() && b->first < line) b = m.erase(b);
      if (b != m.end() && b->first == line) {
        b->second = r;
        ++b;
      } else {
        m.emplace_hint(b, int(line), r);
      }
    }
    m.erase(b, m.end());
  });
  foldedLineCacheDirty_ = true;
  layoutPending_ = true;
  invalidateCaret();
  markNeedsLayout();
  markNeedsPaint();
}

bool CodeFieldRenderer::unfoldAround(int64_t line) {
  bool any = false;
  while (true) {
    FoldRangePtr hit;
    for (const auto& [start, r] : foldRanges_) {
      // The cache is ordered by header line, and a header at or below the line cannot hide it.
      if (start >= line) break;
      if (r && r->isFolded && r->startLine < line && line <= r->endLine) {
        hit = r;
        break;
      }
    }
    if (!hit) break;
    unfoldWithChildren(hit);
    any = true;
  }
  if (any) commitFoldChange();
  return any;
}

void CodeFieldRenderer::revealCaret() {
  tk::TextSelection s = controller_.selection();
  // A selection that spans text is left alone; a plain caret is what opens folds here.
  if (!s.isCollapsed()) return;
  int line = controller_.getLineAtOffset(s.extentOffset);
  if (controller_.isLineInFoldedRegion(line)) unfoldAround(line);
}

// Hidden lines --------------------------------------------------------------------------------

void CodeFieldRenderer::ensureFoldedLineCacheValid() {
  if (foldedLineCacheDirty_ || layout_.lineCount != controller_.lineCount()) rebuildFoldedLineCache();
}

void CodeFieldRenderer::rebuildFoldedLineCache() {
  if (layout_.lineCount != controller_.lineCount()) {
    // The layout missed an edit (every edit splices it first): start it over.
    layout_.reset(controller_.lineCount());
    estimatePending_ = true;
  }
  std::vector<HiddenRange> hidden;
  for (const auto& [line, r] : foldRanges_)
    if (r && r->isFolded && r->startLine < r->endLine) hidden.push_back({r->endLine + 1, r->startLine + 1});
  foldsActive_ = !hidden.empty();
  layout_.setHiddenRanges(hidden);
  // Cached caret positions were measured with the previous hidden lines.
  caretCache_.clear();
  foldedLineCacheDirty_ = false;
}

bool CodeFieldRenderer::hasActiveFolds() {
  ensureFoldedLineCacheValid();
  return foldsActive_;
}

bool CodeFieldRenderer::isLineFolded(int64_t line) {
  ViewLineLayout& l = layoutLines();
  return !l.uniform() && l.isHidden(line);
}

// Following the document ----------------------------------------------------------------------

void CodeFieldRenderer::adoptControllerFolds() {
  int count = controller_.lineCount();
  bool small = !foldsInBackground();
  for (const auto& [line, r] : controller_.foldings()) {
    // Ranges that reach past the end of the present document are refused, since the controller may
    // hold them from another state of the text.
    if (!r || !r->isFolded || r->endLine >= count) continue;
    if (small && !sameLines(computeFoldRangeForLine(r->startLine), r)) continue;
    foldRanges_[r->startLine] = r;
  }
  FoldMap map;
  for (const auto& [line, r] : foldRanges_) map[int(line)] = r;
  // The controller's map is replaced as a whole, which also drops the ranges refused above.
  controller_.setFoldings(std::move(map));
  foldedLineCacheDirty_ = true;
}

void CodeFieldRenderer::invalidateFoldRanges() {
  foldRanges_.clear();
  foldedLineCacheDirty_ = true;
  clearGuideCaches();
  // A replaced document left the controller no folds; after a detach the controller's folds
  // still hold for its caret moves, so they are taken over again where they still fold.
  if (!controller_.foldings().empty()) adoptControllerFolds();
  if (foldsInBackground()) scheduleAsyncFoldComputation();
}

void CodeFieldRenderer::scheduleFoldRecheck() {
  std::weak_ptr<bool> alive = alive_;
  foldRecheckTimer_ = rt::Timer::once(kFoldDelay, [this, alive] {
    if (alive.expired()) return;
    // Unfolded ranges are dropped so that the repaint computes them anew from the text. Folded
    // ones stay, as dropping them would reveal their lines, and so do null answers.
    std::erase_if(foldRanges_, [](const auto& e) { return e.second && !e.second->isFolded; });
    markNeedsPaint();
  });
}

void CodeFieldRenderer::passOnRememberedFolds(const std::vector<FoldRangePtr>& known, const FoldSurvivor& survivor) {
  std::function<void(const FoldRangePtr&, std::vector<FoldRangePtr>&)> collect = [&](const FoldRangePtr& r,
                                                                                       std::vector<FoldRangePtr>& out) {
    for (const FoldRangePtr& inner : r->innerFolds) {
      // An inner range that is gone is replaced by what it remembered itself. If a block remembers
      // A, A remembers B, and just B survives, B moves up into the block's list.
      if (FoldRangePtr s = survivor(inner))
        out.push_back(s);
      else
        collect(inner, out);
    }
  };
  // Collected first: a survivor may be the old object itself, whose list is rewritten below.
  std::vector<std::vector<FoldRangePtr>> collected(known.size());
  for (size_t i = 0; i < known.size(); ++i) collect(known[i], collected[i]);
  for (size_t i = 0; i < known.size(); ++i) {
    if (FoldRangePtr s = survivor(known[i])) {
      s->innerFolds = collected[i];
    } else if (known[i]->isFolded) {
      // A folded block that went away gives its folded blocks back.
      for (const FoldRangePtr& f : collected[i]) {
        if (!stillFolds(f)) continue;
        f->isFolded = true;
        foldRanges_[f->startLine] = f;
      }
    }
  }
}

void CodeFieldRenderer::applyLineEditToFolds(const LineEdit& edit) {
  // Lines F to F + R of the old text became F to F + A. A line break typed in a line gives R = 0,
  // A = 1; joining two lines gives R = 1, A = 0.
  const int64_t F = edit.line, R = edit.removed, A = edit.inserted, delta = A - R;
  const bool large = foldsInBackground();
  const bool withinLine = R == 0 && A == 0;
  // Typing inside a line of a large document takes this short way: the edited header's own range
  // is dropped unless it is folded, and the rest waits for the native answer.
  if (withinLine && large) {
    if (auto it = foldRanges_.find(F); it != foldRanges_.end() && it->second && !it->second->isFolded) foldRanges_.erase(it);
    foldedLineCacheDirty_ = true;
    if (!foldComputationRunning_) scheduleAsyncFoldComputation();
    return;
  }
  std::vector<FoldRangePtr> known = knownFoldRanges();
  // Remembered ranges are marked unfolded, yet they must be judged as strictly as folded ones,
  // because they will be folded again later.
  std::unordered_set<const FoldRange*> remembered;
  for (const FoldRangePtr& k : known)
    for (const FoldRangePtr& inner : k->innerFolds) remembered.insert(inner.get());
  const int64_t count = controller_.lineCount();
  auto confirmed = [&](const FoldRangePtr& c) {
    if (c->startLine < 0 || c->startLine >= c->endLine || c->endLine >= count) return false;
    return large || sameLines(computeFoldRangeForLine(c->startLine), c);
  };
  bool recheck = false;
  // Gives the range's successor after the edit, or null if it is lost. With two lines inserted at
  // F = 10 (R = 0, A = 2), an unfolded 3 to 6 stays, 12 to 15 becomes 14 to 17, and 8 to 20
  // becomes 8 to 22.
  auto classify = [&](const FoldRangePtr& r) -> FoldRangePtr {
    if (r->endLine < F) {
      if (!r->isFolded || large) return r;
      // Blank lines up to the edit: the block may now reach further.
      bool blank = true;
      if (r->endLine + 1 <= F - 1) {
        QList<QString> between = controller_.getLinesRange(r->endLine + 1, int(F));
        blank = std::all_of(between.begin(), between.end(), isBlank);
      }
      return blank && !sameLines(computeFoldRangeForLine(r->startLine), r) ? nullptr : r;
    }
    if (r->startLine > F + R) return delta ? moved(r, r->startLine + delta, r->endLine + delta) : r;
    const int64_t newEnd = r->endLine + delta;
    if (r->isFolded || remembered.count(r.get())) {
      if (r->startLine < F || withinLine) {
        FoldRangePtr c = moved(r, r->startLine, newEnd);
        if (!large) return confirmed(c) ? c : nullptr;
        // A large document has no cheap check against the text, so a fold is kept through a
        // line-changing edit only if the edit ends before the fold's last line.
        return (withinLine || F + R < r->endLine) && confirmed(c) ? c : nullptr;
      }
      std::vector<FoldRangePtr> candidates;
      if (A == R || r->startLine == F) candidates.push_back(moved(r, r->startLine, newEnd));
      if (A != R && r->startLine == F + R) candidates.push_back(moved(r, r->startLine + delta, newEnd));
      std::erase_if(candidates, [&](const FoldRangePtr& c) { return !confirmed(c); });
      return candidates.size() == 1 ? candidates.front() : nullptr;
    }
    if (r->startLine < F && (withinLine || r->endLine > F + R)) {
      // An unfolded range is merely shifted now and checked after the pause, which keeps typing
      // cheap.
      if (!large) recheck = true;
      return moved(r, r->startLine, newEnd);
    }
    return nullptr;
  };
  std::unordered_map<const FoldRange*, FoldRangePtr> survivors;
  bool foldedLost = false;
  for (const FoldRangePtr& r : known) {
    FoldRangePtr s = classify(r);
    if (!s && r->isFolded) foldedLost = true;
    survivors[r.get()] = s;
  }
  auto survivor = [&survivors](const FoldRangePtr& r) -> FoldRangePtr {
    auto it = survivors.find(r.get());
    return it == survivors.end() ? nullptr : it->second;
  };
  if (withinLine) {
    for (auto it = foldRanges_.begin(); it != foldRanges_.end();) {
      if (it->second) {
        FoldRangePtr s = survivor(it->second);
        if (!s) {
          it = foldRanges_.erase(it);
          continue;
        }
        // A null answer at or above the edited line may have become a fold. Answers further down
        // rest on text from their own line onward, which this edit left alone.
        it->second = s;
      } else if (it->first <= F) {
        it = foldRanges_.erase(it);
        continue;
      }
      ++it;
    }
  } else {
    // Line numbers have shifted, so the cache is rebuilt from the survivors and the null answers
    // are dropped with their old keys.
    FoldCache fresh;
    for (const FoldRangePtr& r : known)
      if (FoldRangePtr s = survivor(r)) fresh[s->startLine] = s;
    foldRanges_ = std::move(fresh);
  }
  // Runs after the cache is updated, because it puts the folds released by a lost block into that
  // cache.
  passOnRememberedFolds(known, survivor);
  if (!withinLine || foldedLost)
    commitFoldChange();
  else
    foldedLineCacheDirty_ = true;
  if (recheck) scheduleFoldRecheck();
  if (large && !foldComputationRunning_) scheduleAsyncFoldComputation();
}

// Markers, bands and pointer targets ----------------------------------------------------------

const CodeParagraph& CodeFieldRenderer::foldMarkerParagraph() {
  if (!foldMarker_) foldMarker_ = buildParagraph(QStringLiteral(" ..."));
  return *foldMarker_;
}

// Where paint puts the marker: after the text and a cut line's own marker.
double CodeFieldRenderer::foldMarkerX(int64_t line) { return paragraphFor(line)->longestLine() + cutMarkerWidth(line); }

void CodeFieldRenderer::drawFoldMarker(tk::Canvas& canvas, tk::Offset offset, int64_t line, double x) {
  FoldRangePtr r = getOrComputeFoldRange(line);
  if (!r || !r->isFolded || r->startLine >= r->endLine) return;
  foldMarkerParagraph()->paint(canvas, {textLeft() + offset.dx + x, screenY(offset, lineTop(line))});
}

FoldRangePtr CodeFieldRenderer::foldMarkerAt(tk::Offset local) {
  if (local.dx < gutterWidth_ || controller_.lineCount() <= 0) return nullptr;
  tk::Offset content = toContent(local);
  int64_t line = lineAtY(content.dy);
  FoldRangePtr r = getOrComputeFoldRange(line);
  if (!r || !r->isFolded || r->startLine >= r->endLine) return nullptr;
  const CodeParagraph& marker = foldMarkerParagraph();
  double x0 = foldMarkerX(line), top = lineTop(line);
  // The marker's own box is the target, edges included, not the rest of the row.
  bool hit = x0 <= content.dx && content.dx <= x0 + marker->longestLine() && top <= content.dy &&
             content.dy <= top + marker->height();
  return hit ? r : nullptr;
}

FoldRangePtr CodeFieldRenderer::foldIconAt(tk::Offset local, int64_t line) {
  // The target is a strip at the gutter's right edge, 8 wider than the number font size: gutter 50
  // and font 12 start it at 30. drawFoldIcon centres the chevron in the same strip, so the two
  // formulas must change together.
  if (local.dx < gutterWidth_ - (lineNumberFontSize() + 4 + 4)) return nullptr;
  FoldRangePtr r = getOrComputeFoldRange(line);
  return r && r->startLine < r->endLine ? r : nullptr;
}

bool CodeFieldRenderer::toggleFoldAt(tk::Offset local, tk::Offset content) {
  FoldRangePtr r = local.dx >= gutterWidth_ ? foldMarkerAt(local) : foldIconAt(local, lineAtY(content.dy));
  return r && toggleFold(r);
}

void CodeFieldRenderer::drawFoldedLineHighlights(tk::Canvas& canvas, tk::Offset offset, bool foldsActive) {
  if (!foldsActive || paintLines_.empty()) return;
  tk::Paint paint = tk::Paint::fill(selectionStyle_->selectionColor.withOpacity(60.0 / 255.0));
  const std::vector<FoldedRegion>& folded = controller_.foldSortedCache();
  auto it = std::lower_bound(folded.begin(), folded.end(), int(paintLines_.front()),
                             [](const FoldedRegion& r, int line) { return r.start < line; });
  for (; it != folded.end() && it->start <= paintLines_.back(); ++it) {
    int64_t line = it->start;
    // paintLines_ can have gaps, so a start between its first and last entry need not be painted.
    // Both searches here rely on ascending order.
    if (!std::binary_search(paintLines_.begin(), paintLines_.end(), line)) continue;
    double top = screenY(offset, lineTop(line));
    canvas.drawRect(tk::Rect{offset.dx + gutterWidth_, top, offset.dx + size.width, top + lineExtent(line)}, paint);
  }
}

}  // namespace scrivane
