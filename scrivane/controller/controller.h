#pragma once
// The model of one code-editor view: the document (a native rope), the selection, a one-line
// edit buffer in front of the rope, the link to an undo history, the change record the render
// object takes, listeners, the editor settings, completion and snippets, and the input-method
// side. Offsets and lengths count characters (Unicode scalar values).
//
// The class is split into method groups sharing its state, each in its own files:
//   controller.cpp, reads.cpp      construction, disposal, loading, reads, selection, listeners
//   edit_pipeline.cpp              the edit pipeline (one-line buffer, rope edits, line edit log)
//   editing.cpp, editing_lines.cpp the editing commands, typing rules and clipboard commands
//   completion.cpp, snippet.cpp    completion and snippets
//   input_sync.cpp                 the input-method projection, sync, commit and drop the core uses
//   ime*.cpp                       the platform's input callbacks and the composition path (view)
//   navigation*.cpp                caret moves (view)
//   folding*.cpp                   the controller's half of folding (view)
// Helpers of the view's groups may be friend classes of their own (ControllerIme,
// ControllerNavigation, ControllerFolding) and keep further state in `viewGroupState_`.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/services/text_editing.h"
#include "platform/toolkit/services/text_input_connection.h"
#include "scrivane/controller/records.h"
#include "scrivane/rope.h"
#include "scrivane/undo.h"
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <qcoro/qcorotask.h>

namespace tk {
class FocusNode;
}

namespace scrivane {

class ScrivaneDocument;

// What a controller needs of the view that shows it (the view's state implements it and
// attaches itself with attachView; it detaches with detachView before it goes away).
class ScrivaneViewHost {
 public:
  virtual ~ScrivaneViewHost() = default;
  // The view's focus node (none while it has none).
  virtual tk::FocusNode* focusNode() const = 0;
  // Closes and reopens the text-input connection with the controller's current window.
  virtual void resetImeConnection() = 0;
  // The caret's position in the code field, for the floating cursor; none without layout.
  virtual std::optional<tk::Offset> caretOffset() const = 0;
  // The document offset at a code-field position; none when no text is there.
  virtual std::optional<int> textOffsetAt(tk::Offset fieldPosition) const = 0;
  // Whether a render object is mounted (scrollToLine needs one).
  virtual bool isMounted() const = 0;
  // Scrolls so that the line shows, unfolding what hides it, and centres it.
  virtual void scrollToLine(int line) = 0;
};

// Header line -> fold range (nullptr: no fold starts there), every range the view knew when it
// last committed a fold change, folded or not.
using FoldMap = std::map<int, FoldRangePtr>;

// The editing commands available as bound callbacks (shortcut and menu tables).
enum class EditingCommand {
  cut, copy, paste, deleteToLineStart, deleteWordForward, deleteWordBackward, duplicateLine, moveLineUp, moveLineDown
};

// One editor's document, selection and editing state. Owned by the editor page's view, which
// disposes it; it owns its rope, its baseline snapshot and the line buffer. UI thread only.
class ScrivaneController {
 public:
  // Documents of this many characters or more are read and encoded off the UI thread.
  static constexpr int kLargeDocumentChars = 131072;
  static constexpr rt::Millis kFlushDelayMs = 100;
  static constexpr rt::Millis kCompletionDelayMs = 200;
  static constexpr int kLineEditLogLimit = 256;

  // An empty document (one empty line), selection collapsed at 0.
  ScrivaneController();
  ~ScrivaneController();
  ScrivaneController(const ScrivaneController&) = delete;
  ScrivaneController& operator=(const ScrivaneController&) = delete;

  // Stops timers and notifications, unlinks the undo history, closes the input connection and
  // releases the ropes; edits still in the line buffer are discarded. Nothing may be called after.
  void dispose();
  bool isDisposed() const { return disposed_; }

  // ---- Settings: their owners set them directly --------------------------------------------
  bool readOnly = false;  // editing commands and snippets do nothing; programmatic changes still work
  int tabSize = 1;
  bool useSpaces = false;
  bool wordCompletion = false;
  ScrivaneCompletionSource completionSource;          // none: word completion only
  std::function<void()> onClipboardWriteFailed;       // the host shows a notice

  // ---- View --------------------------------------------------------------------------------
  void attachView(ScrivaneViewHost* view) { view_ = view; }
  // Drops the link only when `view` is the attached one.
  void detachView(ScrivaneViewHost* view);
  ScrivaneViewHost* attachedView() const { return view_; }
  // The attached view's focus node, or none.
  tk::FocusNode* focusNode() const;

  // ---- Listeners -----------------------------------------------------------------------------
  // Called once per notification in registration order; the list must not change meanwhile.
  int addListener(std::function<void()> listener);
  void removeListener(int token);
  void notifyListeners();
  // Called for every content change with (offset, removed length, inserted length), over a copy
  // of the list (they may add or remove edit listeners meanwhile).
  using EditListener = std::function<void(int offset, int removed, int inserted)>;
  int addEditListener(EditListener listener);
  void removeEditListener(int token);

  // ---- Reads: all apply the unflushed line buffer ------------------------------------------
  // The whole text (cached per version). Large documents should use readText.
  QString text() const;
  int length() const;
  // The rope's line count (the line buffer never changes it).
  int lineCount() const;
  int version() const { return version_; }
  // The whole text; 131072 characters or more are read natively from a snapshot as UTF-16, off the UI thread.
  QCoro::Task<QString> readText();
  // The whole text as UTF-8; large documents are read natively from a snapshot.
  QCoro::Task<QByteArray> readBytes();
  int getLineAtOffset(int offset) const;
  int getLineStartOffset(int line) const;
  QString getLineText(int line) const;
  QList<QString> getLinesRange(int start, int end) const;
  // The text of [start, end), clamped.
  QString documentSubstring(int start, int end) const;
  // `tabSize` spaces with useSpaces, else `tabSize` tabs.
  QString tabSpace() const;
  // Whether the text differs from the text of the last load (true while composing).
  bool isModified();
  // The current rope. Readers apply the line buffer themselves where it matters (see
  // bufferHoldsEdits and the buffered* getters); only the edit pipeline changes it.
  Rope& rope() const { return *rope_; }
  bool bufferHoldsEdits() const { return bufferLine_.has_value() && bufferDirty_; }
  std::optional<int> bufferedLine() const { return bufferLine_; }
  // The merged line edit of the versions after `fromVersion` up to `toVersion`; none when the
  // log does not reach back, from >= to, or nothing was edited.
  std::optional<LineEdit> linesEditedBetween(int fromVersion, int toVersion) const;

  // ---- Writes ------------------------------------------------------------------------------
  const tk::TextSelection& selection() const { return selection_; }
  // Commits a composition, flushes the buffer, clamps, records the change and notifies.
  void setSelection(tk::TextSelection selection);
  // Replaces the document with a snapshot of `document`'s rope, without an undo step, and makes
  // it the baseline; the caller keeps and disposes `document`.
  void load(const ScrivaneDocument& document);
  // Replaces the whole text as one undoable step (nothing when the text is the same).
  void replaceDocument(const ScrivaneDocument& document);
  // Links (or with nullptr unlinks) an undo history; not owned.
  void setUndoController(UndoRedoController* controller);
  UndoRedoController* undoController() const { return undoController_; }
  // Returns the change record and starts a fresh one (the render object, once per notification).
  ScrivaneChange takeChange();
  const ScrivaneChange& pendingChange() const { return change_; }
  const PackedHighlights& searchHighlights() const { return searchHighlights_; }
  // Stores the find controller's matches, marks highlightsChanged and notifies.
  void setSearchHighlights(PackedHighlights highlights);

  static QString normalizeLineBreaks(const QString& text);

  // ---- Editing commands (ScrivaneControllerEditing) ----------------------------------------
  // Never fail on out-of-range input; the commands noted "editing" do nothing while readOnly.
  void replaceRange(int start, int end, const QString& text);
  // Replaces the smallest changed span between the current text and `text`.
  void replaceText(const QString& text);
  void insertAtCurrentCursor(const QString& text);  // editing
  void indent();                                     // editing
  void unindent();                                   // editing
  // The selection, or the character after a collapsed caret (the command `delete`).
  void deleteForward();                              // editing
  void backspace();                                  // editing
  void deleteToLineStart();                          // editing
  void deleteWordForward();                          // editing
  void deleteWordBackward();                         // editing
  void duplicateLine();                              // editing
  void moveLineUp();                                 // editing
  void moveLineDown();                               // editing
  // A collapsed caret copies its line as a whole line.
  QCoro::Task<> copy();
  // Copies, then removes the selection (or the caret's line) unless the text, the selection or
  // the controller changed while the clipboard was written.
  QCoro::Task<> cut();                               // editing
  // A whole-line copy pastes above the caret's line.
  QCoro::Task<> paste();                             // editing
  // The command as a callback bound to this controller (asynchronous ones are spawned).
  std::function<void()> command(EditingCommand which);

  // ---- Typing rules for the input-method side -----------------------------------------------
  // One typed unit: skip over a closing character, auto-close pairs, auto-indent after LF.
  void handleInsertion(int offset, const QString& text, tk::TextSelection selection);
  void handleDeletion(int start, int end, tk::TextSelection selection);

  // ---- Completion (ScrivaneControllerCompletion) -------------------------------------------
  // The word prefix ending at the offset (empty when the word starts with a digit).
  QString getCurrentWordPrefixAt(int offset) const;
  // Applies the suggestion at the index (default: the selected one, else 0; clamped).
  void acceptSuggestion(std::optional<int> index = std::nullopt);
  // Moves the selected index cyclically.
  void moveSuggestionSelection(int delta);
  const std::optional<QList<ScrivaneSuggestion>>& suggestions() const { return suggestions_->value(); }
  std::optional<int> selectedSuggestion() const { return selectedSuggestion_->value(); }
  // Notifiers the view and popup listen to.
  tk::ValueNotifier<std::optional<QList<ScrivaneSuggestion>>>& suggestionsNotifier() const { return *suggestions_; }
  tk::ValueNotifier<std::optional<int>>& selectedSuggestionNotifier() const { return *selectedSuggestion_; }
  // Hides the list (suggestions none).
  void hideSuggestions();
  // Whether typed text should trigger completion: not empty, starts with a word-start unit, no LF.
  static bool startsWord(const QString& text);
  // Set by the input side after every batch of text-input changes.
  bool completionWanted() const { return completionWanted_; }
  void setCompletionWanted(bool wanted) { completionWanted_ = wanted; }

  // ---- Snippets (ScrivaneControllerSnippet) ------------------------------------------------
  // Replaces [start, selection end) by the expanded snippet and selects its first stop.
  void insertSnippet(const ScrivaneSnippet& snippet, int start);
  // True when a stop was selected; false when snippet mode is off (the key's own action follows).
  bool nextSnippetStop();
  bool previousSnippetStop();
  void endSnippet();
  bool inSnippetMode() const { return snippetStops_.has_value(); }
  const std::optional<std::vector<std::pair<int, int>>>& snippetStops() const { return snippetStops_; }

  // ---- Navigation (ScrivaneControllerNavigation, navigation*.cpp, the view's) ----------------
  void pressLeftArrowKey(bool isShiftPressed = false);
  void pressRightArrowKey(bool isShiftPressed = false);
  void pressUpArrowKey(bool isShiftPressed = false);
  void pressDownArrowKey(bool isShiftPressed = false);
  void pressHomeKey(bool isShiftPressed = false);
  void pressEndKey(bool isShiftPressed = false);
  void pressDocumentHomeKey(bool isShiftPressed = false);
  void pressDocumentEndKey(bool isShiftPressed = false);
  void moveWordLeft(bool extend = false);
  void moveWordRight(bool extend = false);
  void selectAll();

  // ---- Folding (ScrivaneControllerFolding, folding*.cpp, the view's) -------------------------
  const FoldMap& foldings() const { return foldings_; }
  // Stores the map and rebuilds the sorted cache; no notification.
  void setFoldings(FoldMap foldings);
  // Edits the map in place (a view keeping it equal to its cache), then rebuilds the sorted cache.
  void updateFoldings(const std::function<void(FoldMap&)>& edit);
  bool isLineInFoldedRegion(int line) const;
  // The folded region with start < line <= end, at any distance.
  std::optional<FoldedRegion> foldHiding(int line) const;
  // RangeError outside [0, lineCount - 1]; ks::StateError "No editor is mounted on this
  // controller" without a mounted view.
  void scrollToLine(int line);
  const std::vector<FoldedRegion>& foldSortedCache() const { return foldSortedCache_; }

  // ---- Input method (_ControllerIme) -------------------------------------------------------
  // The platform's client: an adapter over the callbacks below (ime*.cpp, the view's).
  tk::RawTextInputClient& textInputClient();
  tk::TextEditingValue currentTextEditingValue();                              // ime*.cpp
  void updateEditingValue(const tk::TextEditingValue& value);                  // ime*.cpp
  void updateEditingValueWithDeltas(const std::vector<tk::TextEditingDelta>& deltas);  // ime*.cpp
  void updateFloatingCursor(const tk::FloatingCursorPoint& point);             // ime*.cpp
  void performSelector(const QString& name);                                   // ime*.cpp
  void connectionClosed();                                                     // ime*.cpp
  // The view sets and clears the open connection (not owned; dispose closes it).
  void setInputConnection(tk::TextInputConnection* connection) { inputConnection_ = connection; }
  tk::TextInputConnection* inputConnection() const { return inputConnection_; }
  const std::optional<ImeComposition>& composition() const { return composition_; }
  // Commits an active composition and resets the connection (input_sync.cpp).
  void commitComposition();
  // Commits without touching the connection; `later` defers the notification (input_sync.cpp).
  void commitCompositionOnClose(bool later = false);
  // The window value sent to the platform (input_sync.cpp; the view uses it when it opens or
  // resets the connection).
  tk::TextEditingValue buildCurrentImeEditingValue();

 private:
  friend class ControllerIme;
  friend class ControllerNavigation;
  friend class ControllerFolding;
  friend class DocumentLines;
  struct ViewGroupState;  // defined by the view's group files when they need more state

  // ---- Core (controller.cpp, reads.cpp) ----------------------------------------------------
  int bufferLength() const { return bufferChars_; }
  void closeCompletion();

  // ---- Edit pipeline (_ControllerEditPipeline, edit_pipeline.cpp) --------------------------
  void edit(int start, int end, const QString& text, tk::TextSelection selection);
  void editLine(int start, int end, const QString& text, tk::TextSelection selection);
  void editRope(int start, int end, const QString& text, std::optional<tk::TextSelection> selection,
                std::optional<QString> deleted = std::nullopt);
  void replaceRope(std::unique_ptr<Rope> rope, tk::TextSelection selection);
  void flushBuffer();
  void scheduleFlush();
  void initBuffer(int line);
  bool isOnBufferedLine(int start, int end) const;
  void recordChange(int offset, const QString& deleted, const QString& inserted, const tk::TextSelection& before,
                    const tk::TextSelection& after, int insertedLength, int removedLength);
  void recordLineEdit(int line, int removed, int inserted);
  void logLineEdit(int line, int removed, int inserted);
  void notifyEdit(int offset, int removed, int inserted);
  LineEdit spliceRope(int start, int end, const QString& text);
  QString charAt(int offset) const { return documentSubstring(offset, offset + 1); }
  bool recordsUndo() const;
  bool undoApplying() const;
  void applyUndoRedoOperation(const EditOperation& operation);
  std::optional<QChar> firstNonSpaceFrom(int line, int index) const;

  // ---- Editing (ScrivaneControllerEditing, editing*.cpp) -----------------------------------
  void replaceRangeInternal(int start, int end, const QString& text, std::optional<QString> deleted = std::nullopt);
  void deleteRange(int a, int b);
  int lineEnd(int line) const;
  static tk::TextSelection withEnds(const tk::TextSelection& selection, int a, int b);
  QCoro::Task<bool> writeClipboard(QString text, bool wholeLine = false);
  QCoro::Task<std::optional<QString>> readClipboard();

  // ---- Completion and snippets (completion.cpp, snippet.cpp) -------------------------------
  void restartCompletionTimer();
  QCoro::Task<> runCompletion();
  std::optional<ScrivaneCompletion> complete();
  void showCompletion(std::optional<ScrivaneCompletion> completion);
  QList<ScrivaneSuggestion> wordSuggestionsFor(const QString& prefix) const;
  QCoro::Task<> extractWords();
  void selectSnippetStop(std::pair<int, int> range);
  bool moveSnippetStop(int delta);
  void trackSnippetEdit(int offset, int removed, int inserted);

  // ---- Input method: used by the core (input_sync.cpp) ---------------------------------------
  void ensureImeProjection();
  std::optional<std::pair<int, int>> heldWindowAround(int s, int e) const;
  void syncToConnection();
  void invalidateImeSnapshotAndScheduleSync();
  void commitCompositionInPlace();
  tk::TextSelection commitCompositionAndRemapSelection(tk::TextSelection selection);
  void dropImeComposition();
  int windowOffsetToGlobal(int start, const QString& text, int index) const;
  tk::TextSelection windowSelectionToGlobal(int start, const QString& text, const tk::TextSelection& selection) const;

  // ---- Input method: the platform's input (ime*.cpp, the view's) -----------------------------
  void replacePlatformWindow(const tk::TextEditingValue& value, int start, bool always = false);
  void sendImeMirror();
  std::optional<tk::TextSelection> selectionBeingReplaced() const;
  std::optional<tk::TextSelection> selectionCutShortByWindow(int windowStart, int windowEnd,
                                                             std::pair<int, int> edited) const;
  int deleteSelectionOutsideWindow(const tk::TextSelection& selection, int windowStart, int windowEnd);
  void deleteAroundWindow(int from, int to);
  QCoro::Task<> widenPlatformCut(QString cutText, QString fullText);
  void keepPendingSelectionAtRest(const tk::TextSelection& before, int windowStart, int windowEnd);
  std::shared_ptr<CompoundOperationHandle> joinSelectionRemoval();
  void retypeSupersededInsertions(const std::vector<tk::TextEditingDelta>& deltas);
  void maybeAcquireFocusForInput();
  // Composition path.
  void processComposition(bool composing,
                          const std::function<std::vector<tk::TextEditingValue>(const tk::TextEditingValue& mirror)>& values,
                          bool platformContinues = false, bool resends = true);
  void processCompositionDeltas(const std::vector<tk::TextEditingDelta>& deltas);
  void processCompositionValue(const tk::TextEditingValue& value);
  void endCompositionBefore(const std::vector<tk::TextEditingDelta>& prefix, const tk::TextEditingDelta& firstTyping);
  void endCompositionAsShown();

  // ---- Navigation and folding internals (the view's) ---------------------------------------
  void moveCaret(int target, bool extend);
  int outOfFold(int offset, bool forward) const;
  void rebuildFoldSortedCache();

  // ==== State ================================================================================
  // Document.
  std::unique_ptr<Rope> rope_;
  int version_ = 0;
  mutable std::optional<QString> textCache_;
  mutable int textCacheVersion_ = -1;
  std::unique_ptr<Rope> baseline_;
  int baselineVersion_ = 0;
  int baselineLength_ = 0;
  std::optional<std::pair<bool, int>> modifiedMemo_;  // (modified, version)
  std::deque<LoggedLineEdit> lineEditLog_;
  int lineEditFloor_ = 0;

  // Line buffer: line L, its UTF-16 text, start S, length in the rope R, characters B.
  std::optional<int> bufferLine_;
  QString bufferText_;
  int bufferStart_ = 0;
  int bufferRopeLength_ = 0;
  int bufferChars_ = 0;
  bool bufferDirty_ = false;
  rt::Timer flushTimer_;

  // Selection (character offsets).
  tk::TextSelection selection_ = tk::TextSelection::collapsed(0);

  // Notification.
  std::vector<std::pair<int, std::function<void()>>> listeners_;
  std::vector<std::pair<int, EditListener>> editListeners_;
  int nextListenerToken_ = 1;
  int notifyDepth_ = 0;  // listeners may notify again (a selection set while notified)
  ScrivaneChange change_;
  bool disposed_ = false;

  // Undo.
  UndoRedoController* undoController_ = nullptr;
  ApplyEditCallback applyCallback_;

  // View.
  ScrivaneViewHost* view_ = nullptr;

  // Completion and snippets.
  std::unique_ptr<tk::ValueNotifier<std::optional<QList<ScrivaneSuggestion>>>> suggestions_;
  std::unique_ptr<tk::ValueNotifier<std::optional<int>>> selectedSuggestion_;
  int completionStart_ = 0;
  bool completionWanted_ = false;
  rt::Timer completionTimer_;
  QSet<QString> words_;
  int wordsVersion_ = -1;
  std::optional<std::vector<std::pair<int, int>>> snippetStops_;
  int snippetIndex_ = 0;
  // Guards coroutines that outlive the controller.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // Clipboard.
  std::optional<QString> lastWholeLineCopy_;

  // Highlights and folds.
  PackedHighlights searchHighlights_;
  FoldMap foldings_;
  std::vector<FoldedRegion> foldSortedCache_;

  // Input method: projection window.
  int imeWindowStart_ = 0;
  QString imeWindowText_;
  tk::TextSelection imeWindowSelection_ = tk::TextSelection::collapsed(0);  // characters from the start
  bool imeProjectionStale_ = true;
  std::optional<std::pair<int, int>> heldImeWindow_;  // (start, characters)
  QSet<QString> supersededImeTexts_;
  std::optional<std::pair<int, int>> shiftedImeWindow_;  // (start, extent offset)
  std::optional<tk::TextSelection> lastSentImeSelection_;
  bool applyingPlatformInput_ = false;
  tk::TextInputConnection* inputConnection_ = nullptr;
  // Input method: replaced selections.
  std::optional<tk::TextSelection> pendingSelection_;
  std::optional<std::pair<rt::Millis, int>> selectionRemovalStamp_;  // (time, version)
  bool removedSinceImeSync_ = false;
  // Input method: composition.
  std::optional<ImeComposition> composition_;
  tk::TextEditingValue imeMirror_;
  QString imeMirrorCommitted_;
  int imeMirrorStart_ = 0;
  std::shared_ptr<CompoundOperationHandle> compositionUndoGroup_;
  std::optional<std::pair<int, QString>> lingeringSelection_;  // (UTF-16 start in committed, text)
  QString typedKeys_;
  QString lastComposingText_;
  std::optional<tk::Offset> floatingCursorOrigin_;

  // Further state of the view's groups (ime, navigation, folding), made by their files.
  std::shared_ptr<ViewGroupState> viewGroupState_;
};

}  // namespace scrivane
