#pragma once
// The input-method connection: Qt's input-method events turned into edits of a client.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/services/text_editing.h"
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <Qt>
#include <functional>
#include <vector>

namespace tk {

// Keyboard hints for an editable, mapped to Qt's input-method hints and Enter key.
enum class TextInputAction { none, done, go, search, send, next, previous, newline, unspecified };
// number: whole numbers (codes, counts); decimal: amounts with a decimal point and sign.
enum class TextInputType { text, multiline, number, decimal, phone, email, url, visiblePassword, none };
enum class TextCapitalization { none, words, sentences, characters };

// How an editable wants to be edited.
struct TextInputConfiguration {
  TextInputType keyboardType = TextInputType::text;
  TextInputAction inputAction = TextInputAction::done;
  bool obscureText = false, autocorrect = true, smartPunctuation = true, enableSuggestions = true, readOnly = false;
  TextCapitalization capitalization = TextCapitalization::none;
  bool deltaModel = false;
  QStringList autofillHints;  // accepted, unused
  Qt::InputMethodHints qtHints() const;
  Qt::EnterKeyType qtEnterKey() const;
};

// The editable the input-method proxy edits: it answers with its value and takes new ones.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  virtual TextEditingValue currentTextEditingValue() const = 0;
  virtual void updateEditingValue(const TextEditingValue& v) = 0;
  virtual void updateEditingValueWithDeltas(const std::vector<TextEditingDelta>& deltas) {
    TextEditingValue v = currentTextEditingValue();
    for (auto& d : deltas) v = d.apply(v);
    updateEditingValue(v);
  }
  virtual void performAction(TextInputAction a) {}
  virtual void performSelector(const QString&) {}
  virtual void connectionClosed() {}
  // Caret rectangle in window coordinates, for the input method's popup.
  virtual Rect caretRect() const { return {}; }
};

// The window's focus object while an editable has focus: answers input-method queries from the
// client's value and turns input-method events into edits.
class TextInputProxy : public QObject {
  Q_OBJECT
 public:
  static TextInputProxy* instance();
  void attach(TextInputClient* c, TextInputConfiguration config);
  void detach(TextInputClient* c);
  TextInputClient* client() const { return client_; }
  const TextInputConfiguration& configuration() const { return config_; }
  bool event(QEvent* e) override;
  void handleInputMethodEvent(QInputMethodEvent* e);
  QVariant query(Qt::InputMethodQuery q) const;
  // The client's value changed by other means (typing, a tap): tell the input method.
  void notifyValueChanged();
  std::function<void()> onAttachmentChanged;  // the host refreshes its focus object
  // Keys sent to the focus object rather than the window (an input method handing back a key it
  // broke a composition off with, after its commit); the host handles them as the window's own.
  std::function<void(QKeyEvent*)> onKeyEvent;

 private:
  TextInputClient* client_ = nullptr;
  TextInputConfiguration config_;
};

}  // namespace tk
