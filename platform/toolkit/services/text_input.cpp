/*
 * Routes Qt input-method traffic to one attached client at a time. Queries are answered from the
 * client's current value and the stored configuration. An input-method event becomes a series of
 * edits on a local copy of that value, which goes back in one call, as the final value or as the
 * deltas between the steps. Without a client, events edit nothing and only the enabled query gets
 * a real answer. The value itself stays with the client, so a change made elsewhere has to be
 * announced before the input method will ask again.
 */
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/painting/text_position.h"
#include "platform/toolkit/services/text_editing.h"
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QObject>
#include <QString>
#include <QVariant>
#include <Qt>
#include <algorithm>
#include <utility>
#include <vector>

namespace tk {

// The GUI application's input method; none in a core application (qGuiApp is a plain cast and
// would pass one off as a GUI application).
static QInputMethod* inputMethod() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  return app ? app->inputMethod() : nullptr;
}

// The flags add up. A number field with autocorrect off and no capitalization gets ImhDigitsOnly,
// ImhNoPredictiveText and ImhNoAutoUppercase together.
Qt::InputMethodHints TextInputConfiguration::qtHints() const {
  Qt::InputMethodHints h;
  switch (keyboardType) {
    case TextInputType::number: h |= Qt::ImhDigitsOnly; break;
    case TextInputType::decimal: h |= Qt::ImhFormattedNumbersOnly; break;
    case TextInputType::phone: h |= Qt::ImhDialableCharactersOnly; break;
    case TextInputType::email: h |= Qt::ImhEmailCharactersOnly; break;
    case TextInputType::url: h |= Qt::ImhUrlCharactersOnly; break;
    case TextInputType::multiline: h |= Qt::ImhMultiLine; break;
    default: break;
  }
  if (obscureText || keyboardType == TextInputType::visiblePassword) h |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
  if (!autocorrect || !enableSuggestions) h |= Qt::ImhNoPredictiveText;
  if (capitalization == TextCapitalization::none) h |= Qt::ImhNoAutoUppercase;
  if (capitalization == TextCapitalization::characters) h |= Qt::ImhPreferUppercase;
  return h;
}

// The actions none and unspecified fall through to the default key, which leaves the choice to the
// platform.
Qt::EnterKeyType TextInputConfiguration::qtEnterKey() const {
  switch (inputAction) {
    case TextInputAction::done: return Qt::EnterKeyDone;
    case TextInputAction::go: return Qt::EnterKeyGo;
    case TextInputAction::search: return Qt::EnterKeySearch;
    case TextInputAction::send: return Qt::EnterKeySend;
    case TextInputAction::next: return Qt::EnterKeyNext;
    case TextInputAction::previous: return Qt::EnterKeyPrevious;
    case TextInputAction::newline: return Qt::EnterKeyReturn;
    default: return Qt::EnterKeyDefault;
  }
}

// Created on first use and not destroyed at exit, so a connection closed during static destruction
// still finds a live object.
TextInputProxy* TextInputProxy::instance() {
  static TextInputProxy* p = new TextInputProxy();
  return p;
}

void TextInputProxy::attach(TextInputClient* c, TextInputConfiguration config) {
  // Attaching the current client again only swaps the configuration. Without this branch the
  // client would be told that its own connection had closed.
  if (client_ == c) {
    config_ = config;
    return;
  }
  if (client_) client_->connectionClosed();
  client_ = c;
  config_ = config;
  if (onAttachmentChanged) onAttachmentChanged();
  if (QInputMethod* im = inputMethod()) im->update(Qt::ImQueryAll);
}

void TextInputProxy::detach(TextInputClient* c) {
  // A client that has already been replaced may still detach late. If B took over from A, A's call
  // must not cut B off.
  if (client_ != c) return;
  // Cleared before the reset, so an event that arrives during it finds no client and is dropped.
  client_ = nullptr;
  if (QInputMethod* im = inputMethod()) im->reset();
  if (onAttachmentChanged) onAttachmentChanged();
}

void TextInputProxy::notifyValueChanged() {
  // Asks again for text, cursor and selection, but not for the hints and Enter key, which attach()
  // refreshes with ImQueryAll.
  if (QInputMethod* im = client_ ? inputMethod() : nullptr) im->update(Qt::ImQueryInput);
}

bool TextInputProxy::event(QEvent* e) {
  if (e->type() == QEvent::InputMethod) {
    handleInputMethodEvent(static_cast<QInputMethodEvent*>(e));
    return true;
  }
  if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && onKeyEvent) {
    onKeyEvent(static_cast<QKeyEvent*>(e));
    return true;
  }
  if (e->type() == QEvent::InputMethodQuery) {
    auto* q = static_cast<QInputMethodQueryEvent*>(e);
    // The request is a bit mask, answered one bit at a time: a mask of 3 asks for ImEnabled (1)
    // and ImCursorRectangle (2).
    for (int bit = 0; bit < 32; ++bit) {
      auto query = Qt::InputMethodQuery(1u << bit);
      if (q->queries() & query) q->setValue(query, this->query(query));
    }
    q->accept();
    return true;
  }
  return QObject::event(e);
}

QVariant TextInputProxy::query(Qt::InputMethodQuery q) const {
  if (!client_) return q == Qt::ImEnabled ? QVariant(false) : QVariant();
  TextEditingValue v = client_->currentTextEditingValue();
  // The cursor is the moving end of the selection, so it lies before the anchor when selecting
  // backwards. Negative offsets are reported as 0.
  int cursor = std::max(0, v.selection.extentOffset), anchor = std::max(0, v.selection.baseOffset);
  switch (q) {
    case Qt::ImEnabled: return !config_.readOnly;
    case Qt::ImSurroundingText: return v.text;
    case Qt::ImCursorPosition: return cursor;
    case Qt::ImAnchorPosition: return anchor;
    case Qt::ImCurrentSelection: return v.text.mid(v.selection.start(), v.selection.end() - v.selection.start());
    case Qt::ImTextBeforeCursor: return v.text.left(cursor);
    case Qt::ImTextAfterCursor: return v.text.mid(cursor);
    case Qt::ImCursorRectangle: return client_->caretRect().qt();
    case Qt::ImHints: return int(config_.qtHints());
    case Qt::ImEnterKeyType: return int(config_.qtEnterKey());
    case Qt::ImMaximumTextLength: return QVariant();
    default: return QVariant();
  }
}

void TextInputProxy::handleInputMethodEvent(QInputMethodEvent* e) {
  if (!client_ || config_.readOnly) return;
  TextEditingValue v = client_->currentTextEditingValue();
  std::vector<TextEditingDelta> deltas;
  // Takes the delta before v moves on, so each delta applies to the result of the one before it.
  auto step = [&](TextEditingValue next) {
    deltas.push_back(TextEditingDelta::between(v, next));
    v = std::move(next);
  };
  // The current composing text goes first: a commit or new preedit replaces it.
  TextRange target = v.composing.isValid() ? v.composing : TextRange{v.selection.start(), v.selection.end()};
  // With neither composing text nor a selection, the input goes at the end: {5, 5} for a text of
  // five characters.
  if (target.start < 0) target = {int(v.text.size()), int(v.text.size())};
  // An event that carries nothing ends the composition by removing its text. None of the branches
  // below would act on such an event.
  if (v.composing.isValid() && e->preeditString().isEmpty() && e->commitString().isEmpty() && e->replacementLength() == 0) {
    // Preedit cancelled.
    TextEditingValue n = v.replaced(target.start, target.end, {});
    step(n);
    target = {n.selection.start(), n.selection.end()};
  }
  if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
    int cursor = target.start;
    int from = target.start, to = target.end;
    // Composing text is taken out first, as a step of its own, so the offsets count in the
    // remaining text. With "helo", the cursor at 4, start -2, length 2 and commit "llo", the range
    // is 2 to 4 and the result "hello". Clamping keeps a range that reaches too far inside the
    // text.
    if (e->replacementLength() > 0 || e->replacementStart() != 0) {
      // Replacement is relative to the cursor.
      TextEditingValue stripped = v.composing.isValid() ? v.replaced(target.start, target.end, {}) : v;
      if (v.composing.isValid()) step(stripped);
      cursor = stripped.selection.extentOffset;
      from = std::clamp(cursor + e->replacementStart(), 0, int(v.text.size()));
      to = std::clamp(from + e->replacementLength(), from, int(v.text.size()));
    }
    TextEditingValue n = v.replaced(from, to, e->commitString());
    step(n);
    // A preedit in the same event goes where the commit left the selection.
    target = {n.selection.start(), n.selection.end()};
  }
  if (!e->preeditString().isEmpty()) {
    QString pre = e->preeditString();
    TextEditingValue n = v.replaced(target.start, target.end, pre);
    // For a two-character preedit at 3 the composing range is {3, 5}. The caret goes to 5 unless a
    // Cursor attribute places it, so a start of 1 gives 4.
    n.composing = {target.start, target.start + int(pre.size())};
    int caret = int(pre.size());
    for (auto& a : e->attributes())
      if (a.type == QInputMethodEvent::Cursor) caret = std::clamp(a.start, 0, int(pre.size()));
    n.selection = TextSelection::collapsed(target.start + caret);
    step(n);
  } else if (v.composing.isValid() && !e->commitString().isEmpty()) {
    v.composing = {};
  }
  // The client is called once per event, even when no step ran; it then gets an empty list or its
  // unchanged value.
  if (config_.deltaModel) client_->updateEditingValueWithDeltas(deltas);
  else client_->updateEditingValue(v);
}

}  // namespace tk
