// The input-method side the controller core relies on: the projection window the platform is
// given, sending it, and committing or dropping a composition. The platform's callbacks and the
// composition path itself live in the ime*.cpp files.
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include "scrivane/text_ops.h"

namespace scrivane {

namespace {
constexpr int kWindowChars = 4096;
// Larger than a new window, so that typing can grow a held one by 2048 characters before it is
// given up.
constexpr int kHeldWindowChars = 6144;
constexpr int kHeldWindowMargin = 256;
}  // namespace

// The index is in UTF-16 units, start and result in scalars, and carriage returns are not counted.
// Start 10, text "a\r\nb" and index 3 give 10 + 3 - 1 = 12.
int ScrivaneController::windowOffsetToGlobal(int start, const QString& text, int index) const {
  const int offset = start + TextOffsets(text).toScalarOffset(index) - carriageReturnsBefore(text, index);
  return std::clamp(offset, 0, length());
}

tk::TextSelection ScrivaneController::windowSelectionToGlobal(int start, const QString& text,
                                                              const tk::TextSelection& selection) const {
  tk::TextSelection out = selection;
  out.baseOffset = windowOffsetToGlobal(start, text, selection.baseOffset);
  out.extentOffset = windowOffsetToGlobal(start, text, selection.extentOffset);
  out.isDirectional = false;
  return out;
}

std::optional<std::pair<int, int>> ScrivaneController::heldWindowAround(int s, int e) const {
  if (!heldImeWindow_) return std::nullopt;
  const auto [h, n] = *heldImeWindow_;
  if (n > kHeldWindowChars) return std::nullopt;
  // Too close to an edge the window must move, unless that edge is the document's own. With a
  // start of 1000, a selection at 1200 leaves only 200 and the window is refused.
  if (h != 0 && s - h < kHeldWindowMargin) return std::nullopt;
  const int total = length();
  const int end = std::min(h + n, total);
  if (end != total && end - e < kHeldWindowMargin) return std::nullopt;
  return std::make_pair(h, end);
}

void ScrivaneController::ensureImeProjection() {
  // Anything that changes the text or the selection has to set this flag, or the old window is
  // used again.
  if (!imeProjectionStale_) return;
  imeProjectionStale_ = false;
  const int total = length();
  if (total == 0) {
    imeWindowStart_ = 0;
    imeWindowText_.clear();
    imeWindowSelection_ = tk::TextSelection::collapsed(0);
    return;
  }
  const int s = std::clamp(selection_.start(), 0, total);
  const int e = std::clamp(selection_.end(), s, total);
  const int x = std::clamp(selection_.extentOffset, 0, total);
  const int ls = getLineAtOffset(s), le = getLineAtOffset(e), lx = getLineAtOffset(x);
  const int count = lineCount();
  const int first = std::clamp(std::min(ls, lx) - 2, 0, count - 1);
  const int last = std::clamp(std::max(lx, le) + 2, 0, count - 1);
  const int candidateStart = getLineStartOffset(first);
  // Ends before the last line's newline, except at the end of the document.
  const int candidateEnd = last == count - 1 ? total : getLineStartOffset(last + 1) - 1;
  int ws = -1, we = -1;
  QString text;
  if (candidateEnd - candidateStart <= kWindowChars) {
    text = documentSubstring(candidateStart, candidateEnd);
    // Checked again in UTF-16 units, since characters outside the basic plane take two and can
    // push the text over the limit.
    if (text.size() <= kWindowChars) {
      ws = candidateStart;
      we = candidateEnd;
    }
  }
  if (ws < 0) {
    if (const auto held = heldWindowAround(s, e)) {
      ws = held->first;
      we = held->second;
    } else {
      int f = std::min(s, std::max(x - kWindowChars / 2, 0));
      // A caret at 10000 gets 7952..12048. If a selection runs from 1000 to 10000, the first guess
      // ends at 5096, so the window is moved to its end and the selection's start falls outside.
      if (std::clamp(f + kWindowChars, 0, total) < e + kWindowChars / 2) f = std::clamp(e - kWindowChars / 2, 0, total);
      ws = f;
      we = std::clamp(f + kWindowChars, 0, total);
    }
    text = documentSubstring(ws, we);
  }
  imeWindowStart_ = ws;
  imeWindowText_ = text;
  const int n = we - ws;
  // Ends outside the window are clamped to its edges, so the platform can be shown a shorter
  // selection than the real one.
  imeWindowSelection_ = tk::TextSelection{std::clamp(selection_.baseOffset - ws, 0, n),
                                          std::clamp(selection_.extentOffset - ws, 0, n), selection_.affinity,
                                          selection_.isDirectional};
}

tk::TextEditingValue ScrivaneController::buildCurrentImeEditingValue() {
  ensureImeProjection();
  TextOffsets offsets(imeWindowText_);
  tk::TextEditingValue value;
  value.text = imeWindowText_;
  value.selection = tk::TextSelection{offsets.toUtf16Offset(imeWindowSelection_.baseOffset),
                                      offsets.toUtf16Offset(imeWindowSelection_.extentOffset),
                                      imeWindowSelection_.affinity, false};
  value.composing = tk::TextRange{-1, -1};
  return value;
}

void ScrivaneController::syncToConnection() {
  // While platform input is applied its handler compares and sends the window afterwards, and
  // during a composition the mirror takes the projection's place.
  if (applyingPlatformInput_ || composition_ || !inputConnection_ || !inputConnection_->attached()) return;
  const tk::TextEditingValue value = buildCurrentImeEditingValue();
  // Remembered so that the platform's echo of this selection is not taken for a caret move.
  lastSentImeSelection_ = value.selection;
  heldImeWindow_ = std::make_pair(imeWindowStart_, scalarLength(imeWindowText_));
  inputConnection_->setEditingState(value);
}

void ScrivaneController::invalidateImeSnapshotAndScheduleSync() {
  imeProjectionStale_ = true;
  syncToConnection();
}

void ScrivaneController::commitCompositionInPlace() {
  if (!composition_) return;
  // Copied, because the composition is reset before its text is inserted.
  const ImeComposition c = *composition_;
  composition_.reset();
  if (!c.commitText.isEmpty()) {
    // Holds back syncToConnection() while the text goes in.
    applyingPlatformInput_ = true;
    editRope(c.offset, c.offset, c.commitText, tk::TextSelection::collapsed(c.offset + scalarLength(c.commitText)));
    applyingPlatformInput_ = false;
  }
  // Ends the undo group, so it has to come after the insertion for the committed text to belong to
  // that step.
  dropImeComposition();
}

void ScrivaneController::commitComposition() {
  if (!composition_) return;
  commitCompositionInPlace();
  imeProjectionStale_ = true;
  if (view_) view_->resetImeConnection();
  notifyListeners();
}

void ScrivaneController::commitCompositionOnClose(bool later) {
  if (!composition_) return;
  commitCompositionInPlace();
  imeProjectionStale_ = true;
  if (!later) {
    notifyListeners();
    return;
  }
  // Called while the view closes the connection: notify once that event is handled.
  rt::post([this, alive = alive_] {
    // The captured copy keeps the flag itself alive, so its value tells whether the controller
    // still exists.
    if (*alive) notifyListeners();
  });
}

tk::TextSelection ScrivaneController::commitCompositionAndRemapSelection(tk::TextSelection selection) {
  if (!composition_) return selection;
  // Read first, since committing clears the composition.
  const int o = composition_->offset;
  const int n = scalarLength(composition_->commitText);
  commitCompositionInPlace();
  if (n > 0) {
    // Only offsets behind the insertion move: with 3 scalars committed at 5, offset 7 becomes 10
    // and 5 stays in front of the new text.
    if (selection.baseOffset > o) selection.baseOffset += n;
    if (selection.extentOffset > o) selection.extentOffset += n;
  }
  return selection;
}

// Does not touch the document, so uncommitted composing text is lost unless the caller has
// inserted it.
void ScrivaneController::dropImeComposition() {
  composition_.reset();
  pendingSelection_.reset();
  lingeringSelection_.reset();
  typedKeys_.clear();
  lastComposingText_.clear();
  change_.compositionChanged = true;
  if (compositionUndoGroup_) {
    compositionUndoGroup_->end();
    compositionUndoGroup_.reset();
  }
}

}  // namespace scrivane
