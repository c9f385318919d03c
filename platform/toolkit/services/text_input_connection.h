#pragma once
// The raw input-method connection of one client: attach, show, send the state, close.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/services/text_editing.h"
#include "platform/toolkit/services/text_input.h"
#include <QTransform>
#include <memory>

namespace tk {

// A floating-cursor drag as a platform reports it (accepted; desktop input methods send none).
struct FloatingCursorPoint {
  enum class State { start, update, end } state = State::start;
  Offset offset;
};

// An editor's side of a raw connection: whole values, or deltas when the configuration asks for
// the delta model (each delta carries the selection and composing range after it).
class RawTextInputClient : public TextInputClient {
 public:
  virtual void updateFloatingCursor(const FloatingCursorPoint&) {}
};

// One client's open connection to the input method, for editors that do their own editing (no
// EditableText). It stands between the client and the window's input-method proxy, answering the
// input method's caret and composing rectangles from what the client sent. The client is not owned
// and must outlive the connection; closing (or destroying) the connection detaches it.
class TextInputConnection : private TextInputClient {
 public:
  // Attaches `client`, replacing whatever client the proxy had (which is told its connection closed).
  static std::unique_ptr<TextInputConnection> attach(RawTextInputClient* client, TextInputConfiguration config);
  ~TextInputConnection() override;
  // True until closed, or until another connection or editable took the proxy.
  bool attached() const;
  // Asks for the on-screen keyboard where there is one.
  void show();
  // The value the input method works on has changed on the client's side.
  void setEditingState(const TextEditingValue& v);
  const TextEditingValue& editingState() const { return state_; }
  // Where the editable is: its size and the transform from its coordinates to the window's.
  void setEditableSizeAndTransform(Size size, const QTransform& toWindow);
  // In the editable's coordinates.
  void setCaretRect(Rect r);
  void setComposingRect(Rect r);
  void setConfiguration(TextInputConfiguration config);
  void close();

 private:
  TextInputConnection(RawTextInputClient* client, TextInputConfiguration config);
  // The proxy's client.
  TextEditingValue currentTextEditingValue() const override;
  void updateEditingValue(const TextEditingValue& v) override;
  void updateEditingValueWithDeltas(const std::vector<TextEditingDelta>& deltas) override;
  void performAction(TextInputAction a) override;
  void performSelector(const QString& s) override;
  void connectionClosed() override;
  Rect caretRect() const override;

  RawTextInputClient* client_;
  TextInputConfiguration config_;
  TextEditingValue state_;
  Size size_;
  QTransform toWindow_;
  Rect caret_, composing_;
  bool closed_ = false;
};

}  // namespace tk
