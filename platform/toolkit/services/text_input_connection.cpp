/*
 * Relays between one raw client and the shared input-method proxy. The connection keeps its own
 * copy of the editing value: queries are answered from it, edits from the proxy are stored in it
 * before the client hears of them, and the client overwrites it through setEditingState().
 * Rectangles stay in the client's coordinates until they are asked for. A connection ends once, by
 * close() or by being displaced, and is not attached again afterwards.
 */
#include "platform/toolkit/services/text_input_connection.h"
#include <QGuiApplication>
#include <QInputMethod>

namespace tk {

std::unique_ptr<TextInputConnection> TextInputConnection::attach(RawTextInputClient* client, TextInputConfiguration config) {
  std::unique_ptr<TextInputConnection> c(new TextInputConnection(client, config));
  TextInputProxy::instance()->attach(c.get(), config);
  return c;
}

TextInputConnection::TextInputConnection(RawTextInputClient* client, TextInputConfiguration config)
    : client_(client), config_(config), state_(client->currentTextEditingValue()) {}

TextInputConnection::~TextInputConnection() { close(); }

bool TextInputConnection::attached() const { return !closed_ && TextInputProxy::instance()->client() == this; }

void TextInputConnection::show() {
  if (attached() && qGuiApp && qGuiApp->inputMethod()) qGuiApp->inputMethod()->show();
}

void TextInputConnection::setEditingState(const TextEditingValue& v) {
  state_ = v;
  if (attached()) TextInputProxy::instance()->notifyValueChanged();
}

void TextInputConnection::setEditableSizeAndTransform(Size size, const QTransform& toWindow) {
  size_ = size;
  toWindow_ = toWindow;
}

void TextInputConnection::setCaretRect(Rect r) { caret_ = r; }
void TextInputConnection::setComposingRect(Rect r) { composing_ = r; }

void TextInputConnection::setConfiguration(TextInputConfiguration config) {
  config_ = config;
  if (attached()) TextInputProxy::instance()->attach(this, config_);
}

void TextInputConnection::close() {
  if (closed_) return;
  closed_ = true;
  // Closed by the client: it is not told, as it asked.
  TextInputProxy::instance()->detach(this);
}

TextEditingValue TextInputConnection::currentTextEditingValue() const { return state_; }

// The copy is updated first, so a client that reads editingState() in its callback sees the new
// value.
void TextInputConnection::updateEditingValue(const TextEditingValue& v) {
  state_ = v;
  client_->updateEditingValue(v);
}

void TextInputConnection::updateEditingValueWithDeltas(const std::vector<TextEditingDelta>& deltas) {
  for (const auto& d : deltas) state_ = d.apply(state_);
  client_->updateEditingValueWithDeltas(deltas);
}

void TextInputConnection::performAction(TextInputAction a) { client_->performAction(a); }
void TextInputConnection::performSelector(const QString& s) { client_->performSelector(s); }

// The proxy calls this while its client() still returns this connection. With closed_ set first, a
// close() made from the client's callback returns early instead of detaching in the middle of the
// switch.
void TextInputConnection::connectionClosed() {
  if (closed_) return;
  closed_ = true;
  client_->connectionClosed();
}

Rect TextInputConnection::caretRect() const {
  // The composing text's box, when there is one, keeps the candidate window beside it.
  Rect local = state_.composing.isValid() && !composing_.isEmpty() ? composing_ : caret_;
  return Rect::fromQt(toWindow_.mapRect(local.qt()));
}

}  // namespace tk
