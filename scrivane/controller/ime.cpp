// The platform's input callbacks: whole values and deltas against the projection window, the
// selections the platform replaces, superseded windows, the floating cursor and the close.
#include "platform/toolkit/widgets/focus_manager.h"
#include "scrivane/controller/ime_group_state.h"
#include "scrivane/text_offsets.h"
#include "scrivane/text_ops.h"
#include "scrivane/undo.h"
#include "scrivane/word_chars.h"
#include <algorithm>

namespace scrivane {
namespace {

// A selection removal and the typing that follows within this time are one undo step.
constexpr rt::Millis kRemovalJoinMs{150};

// The UTF-16 range a text-changing delta covers in its old text.
tk::TextRange deltaRange(const tk::TextEditingDelta& d) {
  // An insertion covers no old text, so its range collapses to the start and replaced.end is
  // ignored.
  if (d.kind == tk::TextEditingDelta::Kind::insertion) return {d.replaced.start, d.replaced.start};
  return d.replaced;
}

// The platform's value after a delta: its text applied, with its selection and composing range.
tk::TextEditingValue valueAfter(const tk::TextEditingDelta& d) {
  tk::TextEditingValue v;
  v.text = d.oldText;
  if (d.kind != tk::TextEditingDelta::Kind::nonText) {
    tk::TextRange r = deltaRange(d);
    // Offsets here are UTF-16 units: old text "abcd" with range 1..3 and "X" inserted becomes "a"
    // + "X" + "d".
    v.text = d.oldText.left(r.start) + d.textInserted + d.oldText.mid(r.end);
  }
  v.selection = d.selection;
  v.composing = d.composing;
  return v;
}

// Text with a newline anywhere in it does not count, even when its first character could start a
// word. The answer ends up in completionWanted_.
bool startsAWord(const QString& t) { return !t.isEmpty() && isWordStartChar(t[0].unicode()) && !t.contains(u'\n'); }

}  // namespace

ScrivaneController::ViewGroupState::ViewGroupState() = default;
ScrivaneController::ViewGroupState::~ViewGroupState() = default;

tk::RawTextInputClient& ScrivaneController::textInputClient() {
  if (!viewGroupState_) viewGroupState_ = std::make_shared<ViewGroupState>();
  if (!viewGroupState_->ime) viewGroupState_->ime = std::make_unique<ControllerIme>(*this);
  return *viewGroupState_->ime;
}

tk::TextEditingValue ScrivaneController::currentTextEditingValue() { return buildCurrentImeEditingValue(); }

void ScrivaneController::performSelector(const QString&) {}

// Whole values ----------------------------------------------------------------------------------

void ScrivaneController::updateEditingValue(const tk::TextEditingValue& value) {
  if (readOnly) return;
  // The platform may collapse a selection before it removes the text. The range is remembered here
  // so that selectionBeingReplaced() can still find it once selection_ is a caret.
  if (!composition_ && !selection_.isCollapsed()) pendingSelection_ = selection_;
  ensureImeProjection();
  // The window text is compared without carriage returns; a CRLF in the value would otherwise show
  // up as an edit.
  tk::TextEditingValue plain = withoutCarriageReturns(value);
  // A composing range over unchanged text does not start a composition. It falls through and is
  // handled as a plain selection update.
  if (composition_ || (isComposing(value.composing) && plain.text != imeWindowText_)) {
    processCompositionValue(value);
    return;
  }
  applyingPlatformInput_ = true;
  int a = imeWindowStart_;
  const tk::TextSelection previous = selection_;
  if (std::optional<ChangedSpan> span = changedSpan(imeWindowText_, plain.text)) {
    TextOffsets w(imeWindowText_);
    int n = scalarLength(imeWindowText_);
    std::shared_ptr<CompoundOperationHandle> group;
    if (span->end > span->start) {
      std::pair<int, int> removed{a + w.toScalarOffset(span->start), a + w.toScalarOffset(span->end)};
      // The platform sees only the window, so replacing a longer selection removes just the
      // visible part. The hidden rest is deleted here, in one undo step with the edit below.
      if (std::optional<tk::TextSelection> cut = selectionCutShortByWindow(a, a + n, removed)) {
        if (undoController_) group = undoController_->beginCompoundOperation();
        // Deleting text before the window moves its start down. The offsets in w are relative to
        // the window, so they stay valid against the new start.
        a = deleteSelectionOutsideWindow(*cut, a, a + n);
      }
    }
    replaceRange(a + w.toScalarOffset(span->start), a + w.toScalarOffset(span->end), span->replacement);
    if (group) group->end();
  }
  // Mapped after the edit, because windowOffsetToGlobal() clamps to the current document length
  // and would cut off a caret behind newly added text.
  tk::TextSelection mapped = windowSelectionToGlobal(a, plain.text, plain.selection);
  if (!(mapped == selection_) || mapped.affinity != selection_.affinity) {
    selection_ = mapped;
    change_.selectionChanged = true;
  }
  keepPendingSelectionAtRest(previous, a, a + scalarLength(plain.text));
  // The order matters: replacePlatformWindow() rebuilds the projection only when it is stale, and
  // syncToConnection() sends nothing while applyingPlatformInput_ is set.
  imeProjectionStale_ = true;
  applyingPlatformInput_ = false;
  replacePlatformWindow(value, a);
  maybeAcquireFocusForInput();
  notifyListeners();
}

// Deltas ---------------------------------------------------------------------------------------

void ScrivaneController::updateEditingValueWithDeltas(const std::vector<tk::TextEditingDelta>& input) {
  if (readOnly) return;
  std::vector<tk::TextEditingDelta> deltas = input;
  // These deltas were made against a text the platform has since been told to replace, so their
  // offsets do not fit the document. If that text happens to equal the current window again, they
  // are handled normally.
  if (!composition_ && !deltas.empty() && supersededImeTexts_.contains(deltas.front().oldText)) {
    ensureImeProjection();
    if (deltas.front().oldText != imeWindowText_) {
      retypeSupersededInsertions(deltas);
      return;
    }
  }
  if (deltas.empty()) {
    // An empty batch during a composition ends it and keeps the shown text.
    if (composition_) endCompositionAsShown();
    return;
  }
  supersededImeTexts_.clear();
  const tk::TextSelection sel0 = selection_;
  if (!composition_ && !sel0.isCollapsed()) pendingSelection_ = sel0;

  bool composingEdit = false;
  // Only a delta that changes text and also composes starts the composition path; marking existing
  // text as composing does not.
  for (const auto& d : deltas) composingEdit |= changesText(d) && isComposing(d.composing);
  if (composition_ || composingEdit) {
    int k = -1;
    // The batch is not split while a replaced selection is involved, because the composition path
    // has to see all its deltas to work out whether the platform removed that text itself.
    if (!lingeringSelection_ && !(!composition_ && selectionBeingReplaced())) {
      // Typing right after the last composing delta ends the composition and types plainly.
      int last = -1;
      for (int i = 0; i < int(deltas.size()); ++i)
        if (isComposing(deltas[size_t(i)].composing)) last = i;
      // onlyTyping starts false when nothing follows the last composing delta, so such a batch is
      // never split.
      bool insertion = false, onlyTyping = last + 1 < int(deltas.size());
      for (int i = last + 1; i < int(deltas.size()); ++i) {
        const auto& d = deltas[size_t(i)];
        insertion |= d.kind == tk::TextEditingDelta::Kind::insertion;
        onlyTyping &= d.kind == tk::TextEditingDelta::Kind::insertion || !changesText(d);
      }
      // For a batch of composing, non-text, insertion, last is 0 and k is 1: the first delta ends
      // the composition and the other two take the plain path. With no composing delta at all,
      // last stays -1 and the whole batch goes through the composition path.
      if (last >= 0 && insertion && onlyTyping) k = last + 1;
    }
    if (k < 0) {
      shiftedImeWindow_.reset();
      processCompositionDeltas(deltas);
      return;
    }
    std::vector<tk::TextEditingDelta> prefix(deltas.begin(), deltas.begin() + k);
    // This also sets the projection to the window the platform typed in and marks it fresh, so
    // ensureImeProjection() below leaves it alone.
    endCompositionBefore(prefix, deltas[size_t(k)]);
    deltas.erase(deltas.begin(), deltas.begin() + k);
  }

  ensureImeProjection();
  int a = imeWindowStart_;
  tk::TextEditingValue value = buildCurrentImeEditingValue();
  if (shiftedImeWindow_) {
    // The platform holds the window's text at another start: follow its caret there.
    for (const auto& d : deltas) {
      if (!changesText(d)) continue;
      // Only the first text-changing delta is tested, and only if it was made on the very text the
      // window holds now. Repeated lines can give the same text at two starts, so the text alone
      // cannot tell which one was meant.
      if (d.oldText == value.text) {
        tk::TextRange r = deltaRange(d);
        auto [start, extent] = *shiftedImeWindow_;
        // The platform's own caret touches the edited range while the document's caret does not,
        // so the edit belongs to the earlier start.
        bool recordInside = extent >= r.start && extent <= r.end;
        bool valueInside = value.selection.extentOffset >= r.start && value.selection.extentOffset <= r.end;
        if (recordInside && !valueInside) {
          value.selection = tk::TextSelection::collapsed(extent);
          a = start;
        }
      }
      break;
    }
    shiftedImeWindow_.reset();
  }
  bool anyChange = false;
  for (const auto& d : deltas) anyChange |= changesText(d);
  std::shared_ptr<CompoundOperationHandle> group = anyChange ? joinSelectionRemoval() : nullptr;

  applyingPlatformInput_ = true;
  bool typedWordStart = false, tookPending = false;
  std::optional<tk::TextEditingValue> report;
  for (const auto& d : deltas) {
    int extent0 = value.selection.extentOffset;
    bool changes = changesText(d);
    using Kind = tk::TextEditingDelta::Kind;
    if (d.kind == Kind::deletion || (d.kind == Kind::replacement && changes)) {
      // Each delta is mapped through its own old text, since earlier deltas in the batch have
      // already changed the window.
      std::pair<int, int> g{windowOffsetToGlobal(a, d.oldText, d.replaced.start),
                            windowOffsetToGlobal(a, d.oldText, d.replaced.end)};
      int end = windowOffsetToGlobal(a, d.oldText, int(d.oldText.size()));
      std::optional<tk::TextSelection> cut = selectionCutShortByWindow(a, end, g);
      bool tookOver = false;
      // The platform collapsed the selection first and now removes it. The remembered range
      // becomes the selection again if the removal matches it, or matches the part the window
      // shows.
      if (selection_.isCollapsed() && pendingSelection_ &&
          (cut || (pendingSelection_->start() == g.first && pendingSelection_->end() == g.second))) {
        selection_ = *pendingSelection_;
        tookPending = tookOver = true;
      }
      if (cut) {
        if (!group && undoController_) group = undoController_->beginCompoundOperation();
        // A cut reaches the clipboard with the visible part only. The full text has to be read
        // before the deletion below takes it out of the document.
        if (d.kind == Kind::deletion && !tookOver && !selection_.isCollapsed()) {
          QString cutText = d.oldText.mid(d.replaced.start, d.replaced.end - d.replaced.start);
          rt::spawn(widenPlatformCut(cutText, documentSubstring(cut->start(), cut->end())), QStringLiteral("widen cut"));
        }
        a = deleteSelectionOutsideWindow(*cut, a, end);
      }
    }
    value = valueAfter(d);
    tk::TextSelection mapped = windowSelectionToGlobal(a, value.text, d.selection);
    if (!changes) {
      // The platform may report back the selection it was last sent. Such an echo must not move
      // the caret, which can have changed in the meantime.
      bool echo = lastSentImeSelection_ && d.selection == *lastSentImeSelection_;
      if (!echo) {
        if (!(mapped == selection_)) change_.selectionChanged = true;
        selection_ = mapped;
        lastSentImeSelection_.reset();
      }
      // A pure echo leaves report unset, so by itself it does not cause the window to be compared
      // and sent again.
      if (!(d.kind == Kind::nonText && echo)) report = value;
      removedSinceImeSync_ = false;
      continue;
    }
    lastSentImeSelection_.reset();
    if (d.kind == Kind::insertion) {
      const QString& t = d.textInserted;
      int o = windowOffsetToGlobal(a, d.oldText, d.replaced.start);
      int caret = selection_.extentOffset;
      // The mapped offset is used only when it is not before the caret, the platform's caret stood
      // at the insertion, and no removal or buffered edit is outstanding. Otherwise the document's
      // caret wins: an insertion mapped to 5 while the caret is at 7 goes in at 7.
      if (o < caret || removedSinceImeSync_ || extent0 != d.replaced.start || bufferHoldsEdits()) o = caret;
      removedSinceImeSync_ = false;
      const auto& list = suggestions();
      // Enter accepts the selected suggestion and its newline is not inserted. The reported value
      // still contains it, so the comparison in replacePlatformWindow() can notice the difference
      // and send the real text.
      if (t == QStringLiteral("\n") && list && !list->isEmpty() && selectedSuggestion()) {
        acceptSuggestion();
        report = value;
        tookPending = false;
        continue;
      }
      if (startsAWord(t)) typedWordStart = true;
      // The caret moves by scalars, not UTF-16 units: an emoji of two units advances it by one.
      handleInsertion(o, t, tk::TextSelection::collapsed(o + scalarLength(t)));
      report = value;
      tookPending = false;
    } else if (d.kind == Kind::deletion) {
      handleDeletion(windowOffsetToGlobal(a, d.oldText, d.replaced.start),
                     windowOffsetToGlobal(a, d.oldText, d.replaced.end), mapped);
      report = value;
    } else {
      if (startsAWord(d.textInserted)) typedWordStart = true;
      if (!undoApplying())
        edit(windowOffsetToGlobal(a, d.oldText, d.replaced.start), windowOffsetToGlobal(a, d.oldText, d.replaced.end),
             d.textInserted, mapped);
      report = value;
    }
  }
  if (group) group->end();
  // Set only when the batch ends right after removing a remembered selection. Every other batch
  // that gets here clears it, so even a caret move in between prevents the join.
  selectionRemovalStamp_ = tookPending ? std::optional(std::make_pair(rt::Clock::now(), version_)) : std::nullopt;
  applyingPlatformInput_ = false;
  completionWanted_ = typedWordStart;
  imeProjectionStale_ = true;
  maybeAcquireFocusForInput();
  keepPendingSelectionAtRest(sel0, a, windowOffsetToGlobal(a, value.text, int(value.text.size())));
  // Only the last reported value is compared, with the flag already cleared and the projection
  // marked stale, as sending requires.
  if (report) replacePlatformWindow(*report, a);
  notifyListeners();
}

// The platform's window ----------------------------------------------------------------------

void ScrivaneController::replacePlatformWindow(const tk::TextEditingValue& value, int start, bool always) {
  // Recorded before the projection is rebuilt, because heldWindowAround() reads it to keep a
  // window on very long lines where the platform already has it. The length is in scalars.
  heldImeWindow_ = std::make_pair(start, windowOffsetToGlobal(start, value.text, int(value.text.size())) - start);
  ensureImeProjection();
  bool textDiffers = value.text != imeWindowText_;
  bool startDiffers = start != imeWindowStart_;
  // Deltas still on their way may be based on this text; remembering it lets
  // updateEditingValueWithDeltas() recognise them.
  if (textDiffers) supersededImeTexts_.insert(value.text);
  // Equal text at a different start cannot be told apart by later deltas, so the platform's start
  // and caret are kept to resolve the next edit.
  if (!textDiffers && startDiffers)
    shiftedImeWindow_ = std::make_pair(start, value.selection.extentOffset);
  else
    shiftedImeWindow_.reset();
  if (always || textDiffers || startDiffers) syncToConnection();
}

void ScrivaneController::sendImeMirror() {
  // Sent directly, because syncToConnection() does nothing while a composition is shown.
  if (inputConnection_ && inputConnection_->attached()) inputConnection_->setEditingState(imeMirror_);
}

// Selections the platform replaces ------------------------------------------------------------

std::optional<tk::TextSelection> ScrivaneController::selectionBeingReplaced() const {
  if (!selection_.isCollapsed()) return selection_;
  // With a collapsed selection the remembered range still counts as long as the caret is within
  // it, both ends included.
  if (pendingSelection_ && !pendingSelection_->isCollapsed() && selection_.extentOffset >= pendingSelection_->start() &&
      selection_.extentOffset <= pendingSelection_->end())
    return pendingSelection_;
  return std::nullopt;
}

std::optional<tk::TextSelection> ScrivaneController::selectionCutShortByWindow(int ws, int we,
                                                                               std::pair<int, int> edited) const {
  std::optional<tk::TextSelection> sel = selectionBeingReplaced();
  if (!sel) return std::nullopt;
  // Selection 10..9000 in window 10..6000 gives the visible part 10..6000, so the selection is cut
  // short and is returned whole.
  int s = std::max(sel->start(), ws), e = std::min(sel->end(), we);
  if (s == sel->start() && e == sel->end()) return std::nullopt;  // inside the window
  // When only a remembered range is left, the edit must cover exactly its visible part. Otherwise
  // it is an unrelated edit near the caret and must not delete hidden text.
  if (selection_.isCollapsed() && edited != std::make_pair(s, e)) return std::nullopt;
  return sel;
}

int ScrivaneController::deleteSelectionOutsideWindow(const tk::TextSelection& sel, int ws, int we) {
  // The part behind the window goes first, since removing it moves neither the window nor the part
  // before it. Selection 100..7000 with window 1000..5000 deletes 5000..7000, then 100..1000, and
  // the window now starts at 100.
  if (sel.end() > we) deleteAroundWindow(std::max(sel.start(), we), sel.end());
  int h = std::min(sel.end(), ws);
  if (h - sel.start() >= 1) {
    deleteAroundWindow(sel.start(), h);
    return ws - (h - sel.start());
  }
  return ws;
}

void ScrivaneController::deleteAroundWindow(int from, int to) {
  // Moves an offset as the deletion does: for 5..8, offset 10 becomes 7, 6 becomes 5 and 4 stays.
  auto back = [from, to](int o) { return o > from ? std::max(from, o - (to - from)) : o; };
  tk::TextSelection s = selection_;
  s.baseOffset = back(s.baseOffset);
  s.extentOffset = back(s.extentOffset);
  editRope(from, to, QString(), s);
}

QCoro::Task<> ScrivaneController::widenPlatformCut(QString cutText, QString fullText) {
  // The controller can be destroyed while the clipboard is read, so this is checked before any
  // member is used again.
  std::weak_ptr<bool> alive = alive_;
  auto read = readClipboard();
  std::optional<QString> held = co_await read;
  // Other content may have been copied meanwhile; the clipboard is widened only if it still holds
  // exactly the cut text.
  if (alive.expired() || !held || *held != cutText) co_return;
  auto write = writeClipboard(fullText);
  co_await write;
}

void ScrivaneController::keepPendingSelectionAtRest(const tk::TextSelection& before, int ws, int we) {
  if (!pendingSelection_) return;
  bool keep = false;
  if (selection_.isCollapsed()) {
    int x = selection_.extentOffset;
    // The remembered range survives if the caret did not move, or if a real selection just
    // collapsed to an end of its visible part. For 10..9000 in a window ending at 6000, those are
    // 10 and 6000. Any other caret, or a new selection, drops it.
    if (before.isCollapsed())
      keep = x == before.extentOffset;
    else
      keep = x == std::max(pendingSelection_->start(), ws) || x == std::min(pendingSelection_->end(), we);
  }
  if (!keep) pendingSelection_.reset();
}

std::shared_ptr<CompoundOperationHandle> ScrivaneController::joinSelectionRemoval() {
  // The stamp is used up by the first attempt, whether or not the join succeeds.
  auto stamp = std::exchange(selectionRemovalStamp_, std::nullopt);
  // An unequal version means the document was edited since the removal, and resuming the last undo
  // step would then join the wrong edit.
  if (!stamp || stamp->second != version_ || rt::Clock::now() - stamp->first >= kRemovalJoinMs || !undoController_)
    return nullptr;
  return undoController_->resumeLast();
}

void ScrivaneController::retypeSupersededInsertions(const std::vector<tk::TextEditingDelta>& deltas) {
  tk::TextEditingValue replay;
  replay.text = deltas.front().oldText;
  // The platform's text is followed through the whole batch and remembered, even if the batch is
  // dropped below, because its next deltas may build on it.
  for (const auto& d : deltas) replay = valueAfter(tk::TextEditingDelta{d.kind, replay.text, d.textInserted, d.replaced, d.selection, d.composing});
  supersededImeTexts_.insert(replay.text);
  QString typed;
  for (const auto& d : deltas) {
    if (!changesText(d)) continue;
    // Deletions and replacements cannot be placed without valid offsets, so a batch with one
    // leaves the document unchanged.
    if (d.kind != tk::TextEditingDelta::Kind::insertion) return;
    typed += d.textInserted;
  }
  if (typed.isEmpty() || !selection_.isCollapsed()) return;
  ensureImeProjection();
  supersededImeTexts_.insert(imeWindowText_);
  applyingPlatformInput_ = true;
  std::shared_ptr<CompoundOperationHandle> group = joinSelectionRemoval();
  // Typing goes in at the document's caret; the offsets in the deltas belong to the superseded
  // text.
  int at = selection_.extentOffset;
  handleInsertion(at, typed, tk::TextSelection::collapsed(at + scalarLength(typed)));
  if (group) group->end();
  // Must be cleared before the sync below, which is skipped while it is set.
  applyingPlatformInput_ = false;
  completionWanted_ = startsWord(typed);
  invalidateImeSnapshotAndScheduleSync();
  notifyListeners();
}

// Other callbacks ------------------------------------------------------------------------------

void ScrivaneController::maybeAcquireFocusForInput() {
  tk::FocusNode* node = focusNode();
  if (node && !node->hasFocus() && !composition_) node->requestFocus();
}

void ScrivaneController::updateFloatingCursor(const tk::FloatingCursorPoint& point) {
  if (readOnly) return;
  using State = tk::FloatingCursorPoint::State;
  if (point.state == State::start) {
    // Without a view or a caret position there is no origin, and updates are ignored until the
    // next start.
    floatingCursorOrigin_ = view_ ? view_->caretOffset() : std::nullopt;
  } else if (point.state == State::update) {
    if (!floatingCursorOrigin_ || !view_) return;
    // The point's offset counts from the start of the gesture, so the origin is not moved along
    // with the caret.
    if (std::optional<int> offset = view_->textOffsetAt(*floatingCursorOrigin_ + point.offset))
      setSelection(tk::TextSelection::collapsed(*offset));
  } else {
    floatingCursorOrigin_.reset();
  }
}

void ScrivaneController::connectionClosed() {
  if (inputConnection_ && inputConnection_->attached()) {
    // The member is cleared before close(), so a callback arriving during the close finds no
    // connection to close again.
    tk::TextInputConnection* c = std::exchange(inputConnection_, nullptr);
    c->close();
    if (tk::FocusNode* node = focusNode()) node->unfocus();
  }
  commitCompositionOnClose();
}

}  // namespace scrivane
