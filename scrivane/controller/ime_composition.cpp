// The composition path: a mirror of the platform's window whose committed part (its text
// without the composing range) is written into the document, while the composing part shows as
// an ImeComposition at one offset. The typed letters are tracked so that an interrupted
// composition commits them as typed.
#include "scrivane/controller/ime_group_state.h"
#include "scrivane/text_offsets.h"
#include "scrivane/text_ops.h"
#include "scrivane/undo.h"
#include <algorithm>

namespace scrivane {
namespace {

// The value's text without its composing range, when it composes.
QString committedPart(const tk::TextEditingValue& v) {
  // "abXYcd" composing 2..4 has the committed part "abcd", which is what the document holds during
  // the composition.
  if (!isComposing(v.composing)) return v.text;
  return v.text.left(v.composing.start) + v.text.mid(v.composing.end);
}

QString composingPart(const tk::TextEditingValue& v) {
  return v.text.mid(v.composing.start, v.composing.end - v.composing.start);
}

}  // namespace

// Producers -----------------------------------------------------------------------------------

void ScrivaneController::processComposition(
    bool composing, const std::function<std::vector<tk::TextEditingValue>(const tk::TextEditingValue& mirror)>& values,
    bool platformContinues, bool resends) {
  applyingPlatformInput_ = true;
  // Only the update that starts a composition can replace a selection; later ones find
  // composition_ set.
  std::optional<tk::TextSelection> sel = composition_ ? std::nullopt : selectionBeingReplaced();
  ControllerIme::seedImeMirrorIfIdle(*this);
  // Needs the seeded mirror, and must come before the values change its committed part.
  std::pair<int, QString> capture = ControllerIme::captureSelectionReplacement(*this, sel);
  QString before = imeMirrorCommitted_;
  // Opened before the first deletion, so that removing the selection and the composed text are
  // undone together.
  ControllerIme::beginImeCompositionUndoGroup(*this, composing);
  if (sel) imeMirrorStart_ = deleteSelectionOutsideWindow(*sel, imeMirrorStart_, imeMirrorStart_ + scalarLength(imeMirrorCommitted_));
  std::vector<tk::TextEditingValue> produced = values(imeMirror_);
  // Each intermediate value is written in turn, because each diff is taken against the committed
  // text the previous one left.
  for (const auto& v : produced) ControllerIme::reconcileCommittedToDocument(*this, withoutCarriageReturns(v));
  // An unchanged committed part means the platform composed without removing the selected text, so
  // it is removed on its behalf.
  if (imeMirrorCommitted_ == before) ControllerIme::applyLingeringSelectionDeletion(*this, capture);
  tk::TextEditingValue last = produced.empty() ? imeMirror_ : produced.back();
  ControllerIme::finishImeMirrorUpdate(*this, withoutCarriageReturns(last));
  applyingPlatformInput_ = false;
  // The caller still has deltas to apply on this window, so it is neither replaced nor announced
  // yet.
  if (platformContinues) return;
  if (!composition_)
    replacePlatformWindow(last, imeMirrorStart_, resends);
  else if (last.text.contains(QStringLiteral("\r\n")))
    sendImeMirror();  // the platform should hold the LF form
  notifyListeners();
}

void ScrivaneController::processCompositionDeltas(const std::vector<tk::TextEditingDelta>& deltas) {
  bool composing = false;
  for (const auto& d : deltas) composing |= isComposing(d.composing);
  processComposition(composing, [&deltas](const tk::TextEditingValue& mirror) {
    std::vector<tk::TextEditingValue> out;
    tk::TextEditingValue v = mirror;
    for (const auto& d : deltas) {
      tk::TextEditingDelta on = d;
      // The delta is applied to the running mirror text instead of its own old text, so the values
      // form one chain from the mirror.
      on.oldText = v.text;
      v = on.apply(v);
      v.selection = d.selection;
      v.composing = d.composing;
      out.push_back(v);
    }
    return out;
  });
}

void ScrivaneController::processCompositionValue(const tk::TextEditingValue& value) {
  // The mirror is not needed, as a whole value already carries the complete text.
  processComposition(isComposing(value.composing), [&value](const tk::TextEditingValue&) {
    return std::vector<tk::TextEditingValue>{value};
  });
}

void ScrivaneController::endCompositionAsShown() {
  processComposition(false, [](const tk::TextEditingValue& mirror) {
    tk::TextEditingValue v = mirror;
    // With no composing range the whole text counts as committed, so the reconciling diff writes
    // the shown text into the document.
    v.composing = tk::TextRange{-1, -1};
    return std::vector<tk::TextEditingValue>{v};
  }, false, false);
}

void ScrivaneController::endCompositionBefore(const std::vector<tk::TextEditingDelta>& prefix,
                                             const tk::TextEditingDelta& firstTyping) {
  bool composing = false;
  for (const auto& d : prefix) composing |= isComposing(d.composing);
  processComposition(composing, [&prefix, &firstTyping](const tk::TextEditingValue& mirror) {
    std::vector<tk::TextEditingValue> out;
    tk::TextEditingValue v = mirror;
    for (const auto& d : prefix) {
      tk::TextEditingDelta on = d;
      on.oldText = v.text;
      v = on.apply(v);
      v.selection = d.selection;
      v.composing = d.composing;
      out.push_back(v);
    }
    tk::TextEditingValue ended;
    // The old text of the first plain insertion shows how the composition ended. If the mirror
    // shows "ab" plus composing "ni" and this text is "ab你", the diff writes "你" to the document.
    ended.text = firstTyping.oldText;
    ended.selection = v.selection;
    ended.composing = tk::TextRange{-1, -1};
    out.push_back(ended);
    return out;
  }, true);
  // The typing that follows is mapped against the window the platform used.
  imeWindowStart_ = imeMirrorStart_;
  imeWindowText_ = imeMirror_.text;
  TextOffsets o(imeMirror_.text);
  // The mirror counts UTF-16 units, the projection's selection counts scalars.
  imeWindowSelection_ = tk::TextSelection{o.toScalarOffset(imeMirror_.selection.baseOffset),
                                          o.toScalarOffset(imeMirror_.selection.extentOffset)};
  // Finishing the composition marked the projection stale; clearing that keeps a rebuild from
  // replacing the platform's window before the typing is mapped.
  imeProjectionStale_ = false;
}

// Steps ---------------------------------------------------------------------------------------

void ControllerIme::seedImeMirrorIfIdle(ScrivaneController& c) {
  if (c.composition_) return;
  // Buffered edits must be in the document before the window is built from it.
  c.flushBuffer();
  c.imeMirror_ = c.buildCurrentImeEditingValue();
  // Read after the value is built, since building it may move the window's start.
  c.imeMirrorStart_ = c.imeWindowStart_;
  c.imeMirrorCommitted_ = c.imeMirror_.text;
}

std::pair<int, QString> ControllerIme::captureSelectionReplacement(ScrivaneController& c,
                                                                   const std::optional<tk::TextSelection>& sel) {
  if (!sel || sel->isCollapsed()) return {0, QString()};
  int n = scalarLength(c.imeMirrorCommitted_);
  // Cuts the selection to the window: start 100, 50 scalars long, and selection 90..120 give
  // 0..20.
  int s = std::clamp(sel->start() - c.imeMirrorStart_, 0, n), e = std::clamp(sel->end() - c.imeMirrorStart_, 0, n);
  if (e <= s) return {0, QString()};
  TextOffsets o(c.imeMirrorCommitted_);
  int us = o.toUtf16Offset(s), ue = o.toUtf16Offset(e);
  return {us, c.imeMirrorCommitted_.mid(us, ue - us)};
}

void ControllerIme::beginImeCompositionUndoGroup(ScrivaneController& c, bool composing) {
  // An open group is kept until dropImeComposition() ends it, so later updates add to the same
  // step.
  if (!composing || c.compositionUndoGroup_) return;
  c.compositionUndoGroup_ = c.joinSelectionRemoval();
  if (!c.compositionUndoGroup_ && c.undoController_) c.compositionUndoGroup_ = c.undoController_->beginCompoundOperation();
}

void ControllerIme::reconcileCommittedToDocument(ScrivaneController& c, const tk::TextEditingValue& value) {
  QString committed = committedPart(value);
  // The platform's text still contains the selected text that the document has already lost. It
  // has to be taken out before the diff, or it would be inserted again.
  if (c.lingeringSelection_) {
    auto [s, t] = *c.lingeringSelection_;
    QString head = c.imeMirrorCommitted_.left(s), tail = c.imeMirrorCommitted_.mid(s);
    // An edit before the lingering text shifts it: with head "ab", text "XY" and tail "cd", the
    // value "abQXYcd" puts it at 7 - 2 - 2 = 3, and "abQcd" remains. If the edit came after it,
    // the start stays as it was.
    if (committed.endsWith(t + tail)) {
      s = int(committed.size() - t.size() - tail.size());
    } else if (!committed.startsWith(head + t)) {
      c.lingeringSelection_.reset();  // the platform removed that text itself
    }
    if (c.lingeringSelection_) {
      committed.remove(s, t.size());
      c.lingeringSelection_ = std::make_pair(s, t);
    }
  }
  std::optional<ChangedSpan> span = changedSpan(c.imeMirrorCommitted_, committed);
  if (!span) return;
  TextOffsets o(c.imeMirrorCommitted_);
  c.replaceRange(c.imeMirrorStart_ + o.toScalarOffset(span->start), c.imeMirrorStart_ + o.toScalarOffset(span->end),
                 span->replacement);
  // Must follow the replacement in step, as the next diff and its offsets rely on this being the
  // document's text.
  c.imeMirrorCommitted_ = committed;
}

void ControllerIme::applyLingeringSelectionDeletion(ScrivaneController& c, const std::pair<int, QString>& capture) {
  auto [s, t] = capture;
  // The captured text must still stand at the same place, otherwise nothing is deleted.
  if (t.isEmpty() || c.imeMirrorCommitted_.size() < s + t.size() || c.imeMirrorCommitted_.mid(s, t.size()) != t) return;
  int from = c.imeMirrorStart_ + TextOffsets(c.imeMirrorCommitted_).toScalarOffset(s);
  c.replaceRange(from, from + scalarLength(t), QString());
  c.imeMirrorCommitted_.remove(s, t.size());
  // From here on the document lacks this text while the platform's window still shows it, so
  // positions behind it must be shifted back.
  c.lingeringSelection_ = std::make_pair(s, t);
}

void ControllerIme::finishImeMirrorUpdate(ScrivaneController& c, const tk::TextEditingValue& value) {
  c.imeMirror_ = value;
  if (isComposing(value.composing)) {
    QString composing = composingPart(value);
    QString p = withoutSyllableSeparators(c.lastComposingText_), now = withoutSyllableSeparators(composing);
    // One more letter is taken as a key typed at the end: "ni" to "nih" appends "h". A jump of two
    // or more replaces the typed keys with the whole composing text, and a shrink removes as many
    // from the end.
    if (now.size() == p.size() + 1) {
      c.typedKeys_ += now.mid(p.size());
    } else if (now.size() >= p.size() + 2) {
      c.typedKeys_ = composing;
    } else if (now.size() < p.size()) {
      qsizetype drop = p.size() - now.size();
      c.typedKeys_.chop(std::min(drop, c.typedKeys_.size()));
    } else if (composing.size() > c.lastComposingText_.size()) {
      c.typedKeys_ += u'\'';
    } else if (composing.size() < c.lastComposingText_.size()) {
      if (c.typedKeys_.endsWith(u'\''))
        c.typedKeys_.chop(1);
      else if (c.typedKeys_.endsWith(QChar(0x2019)))
        c.typedKeys_.chop(1);
    }
    c.lastComposingText_ = composing;
    // Sets composition_, which the next line dereferences.
    updateCompositionOverlayFromMirror(c);
    c.selection_ = tk::TextSelection::collapsed(c.composition_->offset);
  } else {
    // Mapped before the composition is dropped, because dropping it clears the lingering selection
    // the mapping needs.
    c.selection_ = mirrorSelectionInDocument(c, value);
    c.dropImeComposition();
    c.imeProjectionStale_ = true;
  }
  c.change_.compositionChanged = true;
  c.maybeAcquireFocusForInput();
}

void ControllerIme::updateCompositionOverlayFromMirror(ScrivaneController& c) {
  const tk::TextEditingValue& m = c.imeMirror_;
  // The composing range is cut out of the committed part, so its start is also the insertion index
  // there, apart from lingering text before it.
  int start = m.composing.start;
  if (c.lingeringSelection_) {
    auto [s, t] = *c.lingeringSelection_;
    // With "XY" lingering at 2, a composing start of 4 becomes 2.
    if (start >= s + t.size()) start -= int(t.size());
  }
  QString text = composingPart(m);
  int before = TextOffsets(c.imeMirrorCommitted_).toScalarOffset(std::clamp(start, 0, int(c.imeMirrorCommitted_.size())));
  ImeComposition comp;
  comp.offset = std::clamp(c.imeMirrorStart_ + before, 0, c.length());
  comp.text = text;
  // Counted in UTF-16 units within the composing text, and kept inside it when the platform's
  // caret lies elsewhere.
  comp.caretIndex = std::clamp(m.selection.extentOffset - m.composing.start, 0, int(text.size()));
  comp.commitText = interruptedCommitText(c, text);
  c.composition_ = comp;
}

QString ControllerIme::interruptedCommitText(const ScrivaneController& c, const QString& composing) {
  // The typed keys win only while they match the shown letters, which drops separators the input
  // method added. Once it shows converted characters, the text is committed as shown.
  if (!c.typedKeys_.isEmpty() && withoutSyllableSeparators(c.typedKeys_) == withoutSyllableSeparators(composing))
    return c.typedKeys_;
  return composing;
}

tk::TextSelection ControllerIme::mirrorSelectionInDocument(const ScrivaneController& c, const tk::TextEditingValue& value) {
  QString text = value.text;
  tk::TextSelection sel = value.selection;
  if (c.lingeringSelection_) {
    auto [s, t] = *c.lingeringSelection_;
    if (text.mid(s, t.size()) == t) text.remove(s, t.size());
    // With 3 units lingering at 2, offset 6 becomes 3, 4 becomes 2 and 1 stays.
    auto back = [s = s, n = int(t.size())](int o) { return o > s ? std::max(s, o - n) : o; };
    sel.baseOffset = back(sel.baseOffset);
    sel.extentOffset = back(sel.extentOffset);
  }
  return c.windowSelectionToGlobal(c.imeMirrorStart_, text, sel);
}

}  // namespace scrivane
