#pragma once
// The undo and redo history of one editor: operations recorded by the controller's edit
// pipeline, merged while typing, grouped by compound handles, applied back through the
// controller's callback. Offsets and lengths count characters.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/services/text_editing.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace scrivane {

class Rope;
class EditOperation;
using EditOperationPtr = std::shared_ptr<const EditOperation>;

// Two selections alike in base, extent, affinity and direction.
bool sameSelection(const tk::TextSelection& a, const tk::TextSelection& b);

// One recorded change with the selections around it; immutable once recorded, always held
// by an EditOperationPtr.
class EditOperation : public std::enable_shared_from_this<EditOperation> {
 public:
  EditOperation(tk::TextSelection before, tk::TextSelection after, rt::Millis timestamp = -1);
  virtual ~EditOperation() = default;
  tk::TextSelection selectionBefore;
  tk::TextSelection selectionAfter;
  // Runtime clock (ms) at creation unless given.
  rt::Millis timestamp;

  // The operation that undoes this one (selections swapped).
  virtual EditOperationPtr inverse() const = 0;
  virtual bool canMergeWith(const EditOperation& later) const { return false; }
  // This merged with a later operation; a kind that does not merge gives itself.
  virtual EditOperationPtr mergeWith(const EditOperation& later) const;
  virtual QString describe() const = 0;
};

class InsertOperation : public EditOperation {
 public:
  InsertOperation(int offset, QString text, int length, tk::TextSelection before, tk::TextSelection after,
                  rt::Millis timestamp = -1);
  int offset;
  QString text;
  int length;
  EditOperationPtr inverse() const override;
  // Typing: within 500 ms, adjacent, no LF, and the same blank-or-not at the seam.
  bool canMergeWith(const EditOperation& later) const override;
  EditOperationPtr mergeWith(const EditOperation& later) const override;
  QString describe() const override;
};

class DeleteOperation : public EditOperation {
 public:
  DeleteOperation(int offset, QString text, int length, tk::TextSelection before, tk::TextSelection after,
                  rt::Millis timestamp = -1);
  int offset;
  QString text;  // the deleted text
  int length;
  EditOperationPtr inverse() const override;
  // Backspace or Delete runs: within 500 ms, no LF, directly before or at the earlier offset.
  bool canMergeWith(const EditOperation& later) const override;
  EditOperationPtr mergeWith(const EditOperation& later) const override;
  QString describe() const override;
};

class ReplaceOperation : public EditOperation {
 public:
  ReplaceOperation(int offset, QString deletedText, QString insertedText, int deletedLength, int insertedLength,
                   tk::TextSelection before, tk::TextSelection after, rt::Millis timestamp = -1);
  int offset;
  QString deletedText;
  QString insertedText;
  int deletedLength;
  int insertedLength;
  EditOperationPtr inverse() const override;
  QString describe() const override;
};

// A whole-document replacement; owns (shares with its inverse) the rope before and after,
// released when the history discards it.
class DocumentOperation : public EditOperation {
 public:
  DocumentOperation(std::shared_ptr<Rope> ropeBefore, std::shared_ptr<Rope> ropeAfter, tk::TextSelection before,
                    tk::TextSelection after, rt::Millis timestamp = -1);
  std::shared_ptr<Rope> ropeBefore;
  std::shared_ptr<Rope> ropeAfter;
  EditOperationPtr inverse() const override;
  QString describe() const override;
};

// Several operations undone and redone as one step.
class CompoundOperation : public EditOperation {
 public:
  CompoundOperation(std::vector<EditOperationPtr> operations, tk::TextSelection before, tk::TextSelection after,
                    rt::Millis timestamp = -1);
  std::vector<EditOperationPtr> operations;
  EditOperationPtr inverse() const override;
  // "Compound(<count> operations)".
  QString describe() const override;
};

class UndoRedoController;

// Groups the steps recorded from its begin until end into one compound step.
class CompoundOperationHandle {
 public:
  CompoundOperationHandle(UndoRedoController* history, int start, int droppedAtBegin);
  // Groups what was recorded since the begin; a second call does nothing.
  void end();
  bool isActive() const { return active_; }

 private:
  UndoRedoController* history_;
  int start_;
  int droppedAtBegin_;
  bool active_ = true;
};

// Applies an operation to a document; its address is the identity a controller registers with.
using ApplyEditFunction = std::function<void(const EditOperation&)>;
using ApplyEditCallback = std::shared_ptr<const ApplyEditFunction>;

// The undo and redo stacks of one editor (at most 1000 undo steps). Owned by the editor page;
// independent of controllers, which link and unlink themselves. Notifies on every stack change.
class UndoRedoController : public tk::ChangeNotifier {
 public:
  static constexpr int kMaxSteps = 1000;
  static constexpr rt::Millis kMergeWindowMs = 500;

  UndoRedoController() = default;
  ~UndoRedoController() override;

  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  // Records a change (ignored while applying): clears redo, merges with the last step unless a
  // barrier is set, drops the oldest steps beyond the limit.
  void recordEdit(EditOperationPtr operation);
  // Starts a group at the current end of the undo stack.
  std::shared_ptr<CompoundOperationHandle> beginCompoundOperation();
  // Starts a group that takes in the last step; none when there is none.
  std::shared_ptr<CompoundOperationHandle> resumeLast();
  // Apply the inverse of the last step / the next redo step; true when one was applied. An
  // apply that fails passes the error on; its step is then on neither stack.
  bool undo();
  bool redo();
  void clear();
  // Links a controller: its apply callback and the function run before every undo and redo.
  void setApplyEditCallback(ApplyEditCallback apply, std::function<void()> commit);
  // Unlinks only when `apply` is the stored callback.
  void releaseApplyEditCallback(const ApplyEditCallback& apply);
  bool isApplying() const { return applying_; }
  void dispose() override;

  // For tests and diagnostics.
  const std::vector<EditOperationPtr>& undoStack() const { return undo_; }
  const std::vector<EditOperationPtr>& redoStack() const { return redo_; }
  int droppedCount() const { return dropped_; }

 private:
  friend class CompoundOperationHandle;
  bool apply(std::vector<EditOperationPtr>& from, std::vector<EditOperationPtr>& to, bool inverse);
  void groupSince(int index);
  static void discard(const EditOperationPtr& operation);
  static void discardAll(std::vector<EditOperationPtr>& stack);

  std::vector<EditOperationPtr> undo_;
  std::vector<EditOperationPtr> redo_;
  int dropped_ = 0;
  ApplyEditCallback apply_;
  std::function<void()> commit_;
  bool applying_ = false;
  bool mergeBarrier_ = false;
};

}  // namespace scrivane
