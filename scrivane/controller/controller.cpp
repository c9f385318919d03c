/*
 * Holds the editor's shared state and announces its changes. A change first settles text still
 * held in a composition or the line buffer, then updates the rope or selection, records what
 * happened in change_, and finally notifies the listeners. A view collects that record through
 * takeChange(). Notifications also restart the completion timer, and the undo controller reaches
 * back in through a callback. Disposal stops the timers and cuts these links before the ropes are
 * released.
 */
#include "scrivane/controller/controller.h"
#include "platform/base/errors.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "scrivane/controller/document.h"
#include "scrivane/text_offsets.h"
#include "scrivane/text_ops.h"

namespace scrivane {

ScrivaneController::ScrivaneController()
    : rope_(Rope::create(QString())),
      suggestions_(std::make_unique<tk::ValueNotifier<std::optional<QList<ScrivaneSuggestion>>>>(std::nullopt)),
      selectedSuggestion_(std::make_unique<tk::ValueNotifier<std::optional<int>>>(std::nullopt)) {
  // The completion trigger is the first listener: every notification restarts the pause.
  addListener([this] {
    if (wordCompletion || completionSource) restartCompletionTimer();
  });
  // A new list starts with its first entry selected, and hiding the list clears the selection, so
  // the index doesn't outlive its list.
  suggestions_->addListener([this] {
    selectedSuggestion_->setValue(suggestions_->value() ? std::optional<int>(0) : std::nullopt);
  });
}

ScrivaneController::~ScrivaneController() {
  *alive_ = false;
  // The alive flag is already false here, so a waiting coroutine that resumes later leaves without
  // touching the object.
  if (!disposed_) dispose();
}

void ScrivaneController::dispose() {
  if (disposed_) return;
  // Set before the teardown, so a notification raised by one of the steps below returns at once
  // and a repeated call does nothing.
  disposed_ = true;
  completionTimer_.cancel();
  flushTimer_.cancel();
  listeners_.clear();
  editListeners_.clear();
  if (inputConnection_) {
    inputConnection_->close();
    inputConnection_ = nullptr;
  }
  // The undo controller holds callbacks that use this object, so the edit callback is released
  // while the rope still exists.
  setUndoController(nullptr);
  suggestions_->dispose();
  selectedSuggestion_->dispose();
  rope_->dispose();
  if (baseline_) baseline_->dispose();
}

void ScrivaneController::detachView(ScrivaneViewHost* view) {
  // Only the current view can detach itself; a late call from an earlier view must not unhook its
  // successor.
  if (view_ == view) view_ = nullptr;
}

tk::FocusNode* ScrivaneController::focusNode() const { return view_ ? view_->focusNode() : nullptr; }

// ---- Listeners ---------------------------------------------------------------------------------

int ScrivaneController::addListener(std::function<void()> listener) {
  // notifyListeners() walks the list by index, so an insertion or removal during the walk could
  // skip an entry or run one twice.
  if (notifyDepth_) throw ks::StateError(QStringLiteral("listeners of the editor controller changed while it notified"));
  const int token = nextListenerToken_++;
  listeners_.emplace_back(token, std::move(listener));
  return token;
}

void ScrivaneController::removeListener(int token) {
  if (notifyDepth_) throw ks::StateError(QStringLiteral("listeners of the editor controller changed while it notified"));
  auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const auto& l) { return l.first == token; });
  if (it != listeners_.end()) listeners_.erase(it);
}

void ScrivaneController::notifyListeners() {
  if (disposed_) return;
  // A depth rather than a flag, because a listener may trigger a nested notification. Reset lowers
  // it even when a listener throws; otherwise the list would stay locked.
  ++notifyDepth_;
  struct Reset {
    int& depth;
    ~Reset() { --depth; }
  } reset{notifyDepth_};
  // By index: a listener may dispose the controller, which empties the list.
  for (size_t i = 0; i < listeners_.size() && !disposed_; ++i) {
    // The copy keeps the function alive while it runs, even if it disposes the controller and so
    // empties the list.
    auto fn = listeners_[i].second;
    fn();
  }
}

int ScrivaneController::addEditListener(EditListener listener) {
  // Both listener lists draw on one counter, so a token is never shared between them.
  const int token = nextListenerToken_++;
  editListeners_.emplace_back(token, std::move(listener));
  return token;
}

void ScrivaneController::removeEditListener(int token) {
  auto it = std::find_if(editListeners_.begin(), editListeners_.end(), [&](const auto& l) { return l.first == token; });
  if (it != editListeners_.end()) editListeners_.erase(it);
}

// ---- Selection, loading, replacement ------------------------------------------------------------

void ScrivaneController::setSelection(tk::TextSelection selection) {
  if (sameSelection(selection, selection_)) return;
  const bool wasComposing = composition_.has_value();
  // Committing can change the text under the requested offsets, so the selection is mapped to the
  // new text before it is clamped.
  if (wasComposing) selection = commitCompositionAndRemapSelection(selection);
  flushBuffer();
  pendingSelection_.reset();
  // The length is taken after the commit and the flush, so the limits fit the final text: in a
  // text of 50, a request for 60 becomes 50.
  const int n = length();
  selection.baseOffset = std::clamp(selection.baseOffset, 0, n);
  selection.extentOffset = std::clamp(selection.extentOffset, 0, n);
  selection_ = selection;
  change_.selectionChanged = true;
  completionWanted_ = false;
  imeProjectionStale_ = true;
  // After a composition the input method's own state is outdated, so the connection is reset
  // rather than just synced.
  if (wasComposing) {
    if (view_) view_->resetImeConnection();
  } else {
    syncToConnection();
  }
  notifyListeners();
}

void ScrivaneController::load(const ScrivaneDocument& document) {
  auto taken = document.rope().snapshot();
  // Read while the old text is still in place, because notifyEdit() reports the whole old range as
  // replaced.
  const int oldLength = length();
  flushTimer_.cancel();
  completionTimer_.cancel();
  suggestions_->setValue(std::nullopt);
  snippetStops_.reset();
  // The buffered edits belonged to the old document.
  bufferLine_.reset();
  bufferText_.clear();
  bufferDirty_ = false;
  bufferChars_ = bufferRopeLength_ = bufferStart_ = 0;
  if (composition_) {
    dropImeComposition();
    if (view_) view_->resetImeConnection();
  }
  rope_->dispose();
  rope_ = std::move(taken);
  ++version_;
  if (baseline_) baseline_->dispose();
  baseline_ = rope_->snapshot();
  baselineVersion_ = version_;
  baselineLength_ = rope_->length();
  modifiedMemo_.reset();
  lineEditLog_.clear();
  // The log is empty, so the floor rises to the new version: it holds nothing about edits before
  // this load.
  lineEditFloor_ = version_;
  if (document.text()) {
    textCache_ = *document.text();
    textCacheVersion_ = version_;
  } else {
    textCache_.reset();
    // No version is -1, so the empty cache can't be taken for current text.
    textCacheVersion_ = -1;
  }
  selection_ = tk::TextSelection::collapsed(rope_->length());
  setFoldings(FoldMap{});
  // Earlier pending changes concerned the old document; the fresh record says only that it was
  // replaced.
  change_ = ScrivaneChange{};
  change_.documentReplaced = true;
  completionWanted_ = false;
  invalidateImeSnapshotAndScheduleSync();
  notifyEdit(0, oldLength, rope_->length());
  notifyListeners();
}

void ScrivaneController::replaceDocument(const ScrivaneDocument& document) {
  commitComposition();
  // Compared with the buffered line spliced in, so that an unchanged text changes nothing.
  const bool same = bufferHoldsEdits()
                        ? rope_->sameText(document.rope(), bufferStart_, bufferRopeLength_, bufferText_)
                        : rope_->sameText(document.rope());
  if (same) return;
  closeCompletion();
  replaceRope(document.rope().snapshot(), tk::TextSelection::collapsed(selection_.extentOffset));
  notifyListeners();
}

void ScrivaneController::setUndoController(UndoRedoController* controller) {
  if (controller == undoController_) return;
  // The old controller is released before the new one is set, so just one can apply edits here.
  // The callback object is made once and reused, which lets the release name the very pointer that
  // was registered.
  if (undoController_ && applyCallback_) undoController_->releaseApplyEditCallback(applyCallback_);
  undoController_ = controller;
  if (!controller) return;
  if (!applyCallback_)
    applyCallback_ = std::make_shared<const ApplyEditFunction>([this](const EditOperation& op) { applyUndoRedoOperation(op); });
  controller->setApplyEditCallback(applyCallback_, [this] { commitComposition(); });
}

// Hands over what has gathered since the last call and starts afresh, so a change is reported to
// one taker only.
ScrivaneChange ScrivaneController::takeChange() {
  ScrivaneChange taken = std::move(change_);
  change_ = ScrivaneChange{};
  return taken;
}

void ScrivaneController::setSearchHighlights(PackedHighlights highlights) {
  searchHighlights_ = std::move(highlights);
  change_.highlightsChanged = true;
  notifyListeners();
}

QString ScrivaneController::normalizeLineBreaks(const QString& text) { return scrivane::normalizeLineBreaks(text); }

void ScrivaneController::closeCompletion() {
  completionWanted_ = false;
  suggestions_->setValue(std::nullopt);
}

// Unlike closeCompletion(), this leaves completionWanted_ alone, so the next timed run may show
// the list again.
void ScrivaneController::hideSuggestions() { suggestions_->setValue(std::nullopt); }

}  // namespace scrivane
