#pragma once
// State the view's groups of the controller keep beside the core's (folding's interval index,
// the input method's client), and the input method's helper with the steps of the composition
// path that the controller's header does not name.
#include "platform/toolkit/services/text_input_connection.h"
#include "scrivane/controller/controller.h"
#include <memory>
#include <vector>

namespace scrivane {

class ControllerIme;

struct ScrivaneController::ViewGroupState {
  ViewGroupState();
  ~ViewGroupState();
  // Maximum end line over the sorted folded regions, as a segment tree of `foldLeaves` leaves
  // (a power of two), so that the region hiding a line is found at any distance in O(log n).
  std::vector<int> foldMaxEnd;
  size_t foldLeaves = 0;
  // The platform's client, forwarding to the controller; made on first use.
  std::unique_ptr<ControllerIme> ime;
};

// The controller as the platform's text-input client (it forwards every callback), and the
// composition path's inner steps, which work on the controller's private state.
class ControllerIme : public tk::RawTextInputClient {
 public:
  explicit ControllerIme(ScrivaneController& c) : c_(c) {}
  tk::TextEditingValue currentTextEditingValue() const override { return c_.currentTextEditingValue(); }
  void updateEditingValue(const tk::TextEditingValue& v) override { c_.updateEditingValue(v); }
  void updateEditingValueWithDeltas(const std::vector<tk::TextEditingDelta>& d) override {
    c_.updateEditingValueWithDeltas(d);
  }
  void performSelector(const QString& s) override { c_.performSelector(s); }
  void connectionClosed() override { c_.connectionClosed(); }
  void updateFloatingCursor(const tk::FloatingCursorPoint& p) override { c_.updateFloatingCursor(p); }

  // Composition steps (ime_composition.cpp).
  static void seedImeMirrorIfIdle(ScrivaneController& c);
  static std::pair<int, QString> captureSelectionReplacement(ScrivaneController& c,
                                                             const std::optional<tk::TextSelection>& sel);
  static void beginImeCompositionUndoGroup(ScrivaneController& c, bool composing);
  static void reconcileCommittedToDocument(ScrivaneController& c, const tk::TextEditingValue& value);
  static void applyLingeringSelectionDeletion(ScrivaneController& c, const std::pair<int, QString>& capture);
  static void finishImeMirrorUpdate(ScrivaneController& c, const tk::TextEditingValue& value);
  static void updateCompositionOverlayFromMirror(ScrivaneController& c);
  static QString interruptedCommitText(const ScrivaneController& c, const QString& composing);
  static tk::TextSelection mirrorSelectionInDocument(const ScrivaneController& c, const tk::TextEditingValue& value);

 private:
  ScrivaneController& c_;
};

}  // namespace scrivane
