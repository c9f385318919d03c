/*
 * Implements text editing from the value level up to the field: pure edits on a text value,
 * formatters, the link to Qt's input method, a clipboard, a render object and form validation.
 * Key, pointer, clipboard and input method edits meet in EditableTextState::applyEdit, which
 * formats them and stores the result in the controller; undo and redo write stored values straight
 * to it. The controller then notifies the state, which rebuilds and pushes the value into
 * RenderEditable for layout and painting. One shared TextInputProxy serves whichever field is
 * attached, so a field attaches on gaining focus and must detach on losing it or on disposal.
 * Offsets throughout count UTF-16 units, while deletion and length limits work in graphemes.
 */
#include "platform/toolkit/editable.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>

namespace tk {

// Out-of-range offsets are clamped rather than rejected, and an end before the start becomes an
// empty range, so this turns into an insertion. The result starts from a fresh value: the caret
// sits after the inserted text and the old composing range is not carried over. Replacing 1..3 of
// "abcd" with "X" gives "aXd" with the caret at 2.
TextEditingValue TextEditingValue::replaced(int start, int end, const QString& with) const {
  start = std::clamp(start, 0, int(text.size()));
  end = std::clamp(end, start, int(text.size()));
  TextEditingValue v;
  v.text = text.left(start) + with + text.mid(end);
  v.selection = TextSelection::collapsed(start + int(with.size()));
  return v;
}

// ---------------------------------------------------------------- formatters

TextEditingValue LengthLimitingTextInputFormatter::formatEditUpdate(const TextEditingValue& o, const TextEditingValue& n) const {
  // A negative maxLength means no limit. Length is counted in graphemes, so an emoji built from
  // several code units counts once.
  if (maxLength < 0 || TextPainter::graphemeCount(n.text) <= maxLength) return n;
  // Composing text may run over until it is committed.
  if (n.composing.isValid() && !n.composing.isCollapsed()) return n;
  // A field that is already full rejects the insertion instead of pushing characters off its end:
  // with a limit of 5, typing X inside "hello" returns "hello", not "heXll". An old value that was
  // still composing is excluded, because it may itself be over the limit and returning it would
  // keep the excess.
  if (TextPainter::graphemeCount(o.text) >= maxLength && o.text.size() <= n.text.size() && !o.composing.isValid()) return o;
  int cut = 0;
  // Stepping by grapheme makes the cut fall between user-visible characters. The count checked
  // above exceeds maxLength here, so the walk cannot run out of text.
  for (int i = 0; i < maxLength; ++i) cut = TextPainter::nextGrapheme(n.text, cut);
  TextEditingValue v;
  v.text = n.text.left(cut);
  v.selection = TextSelection::collapsed(std::min(n.selection.extentOffset, cut));
  return v;
}

// Rebuilds the text from the runs that are kept and puts the replacement in place of each removed
// run, while moving both selection ends along. In allow mode the gaps between matches are removed;
// otherwise the matches themselves are. Allowing digits with an empty replacement turns "a1b2"
// with the caret at 3 into "12" with the caret at 1.
TextEditingValue FilteringTextInputFormatter::formatEditUpdate(const TextEditingValue& o, const TextEditingValue& n) const {
  QString out;
  int caret = n.selection.extentOffset, base = n.selection.baseOffset;
  int newCaret = caret, newBase = base;
  int pos = 0;
  auto keep = [&](int from, int to) { out += n.text.mid(from, to - from); };
  auto it = pattern.globalMatch(n.text);
  std::vector<std::pair<int, int>> matches;
  while (it.hasNext()) {
    auto m = it.next();
    // Patterns such as "[0-9]*" also match empty strings. Keeping those would insert replacements
    // where nothing was removed, or split one rejected run into several.
    if (m.capturedLength() == 0) continue;
    matches.push_back({int(m.capturedStart()), int(m.capturedEnd())});
  }
  // Comparisons use the original offset while the shift accumulates in the new one, so successive
  // removals can be applied from left to right without converting coordinates.
  auto adjust = [&](int removedFrom, int removedTo, int added) {
    auto fix = [&](int& p, int orig) {
      // An offset inside a removed run moves back to the start of that run, plus at most the
      // length of the replacement. An offset at or before the start stays put.
      if (orig >= removedTo) p += added - (removedTo - removedFrom);
      else if (orig > removedFrom) p += (removedFrom - orig) + std::min(added, orig - removedFrom);
    };
    fix(newCaret, caret);
    fix(newBase, base);
  };
  if (allow) {
    for (auto [s, e] : matches) {
      if (s > pos) {
        out += replacement;
        adjust(pos, s, int(replacement.size()));
      }
      keep(s, e);
      pos = e;
    }
    // Text after the last match is a rejected run too; when nothing matched, this covers the whole
    // input.
    if (pos < n.text.size()) {
      out += replacement;
      adjust(pos, int(n.text.size()), int(replacement.size()));
    }
  } else {
    for (auto [s, e] : matches) {
      keep(pos, s);
      out += replacement;
      adjust(s, e, int(replacement.size()));
      pos = e;
    }
    keep(pos, int(n.text.size()));
  }
  (void)o;
  TextEditingValue v;
  v.text = out;
  v.selection = {std::clamp(newBase, 0, int(out.size())), std::clamp(newCaret, 0, int(out.size()))};
  return v;
}
FormatterPtr FilteringTextInputFormatter::digitsOnly() {
  return std::make_shared<FilteringTextInputFormatter>(QRegularExpression("[0-9]"), true);
}
FormatterPtr FilteringTextInputFormatter::singleLine() {
  return std::make_shared<FilteringTextInputFormatter>(QRegularExpression("\n"), false);
}
// Accepts or refuses an edit as a whole: the new value passes if the pattern finds a match in its
// text, otherwise the old value comes back with its selection.
FormatterPtr FilteringTextInputFormatter::wholeMatch(QRegularExpression p) {
  return std::make_shared<FunctionFormatter>([p](const TextEditingValue& o, const TextEditingValue& n) {
    return p.match(n.text).hasMatch() ? n : o;
  });
}

// Formatters run in list order, each receiving the output of the one before, while the old value
// stays the one from before the edit. Reordering the list can therefore change the result.
TextEditingValue applyFormatters(const std::vector<FormatterPtr>& fs, const TextEditingValue& o, const TextEditingValue& n) {
  TextEditingValue v = n;
  for (auto& f : fs) {
    TextEditingValue next = f->formatEditUpdate(o, v);
    // A formatter that left the text alone keeps the composing range.
    if (next.text == v.text && !next.composing.isValid()) next.composing = v.composing;
    v = next;
  }
  return v;
}

// Describes the change as one replaced range by trimming the common prefix and then the common
// suffix. For "cat" to "cart" the prefix is 2 and the suffix 1, so the range is 2..2 with "r"
// inserted, which makes it an insertion.
TextEditingDelta TextEditingDelta::between(const TextEditingValue& a, const TextEditingValue& b) {
  TextEditingDelta d;
  d.oldText = a.text;
  d.selection = b.selection;
  d.composing = b.composing;
  int pre = 0, na = int(a.text.size()), nb = int(b.text.size());
  while (pre < na && pre < nb && a.text[pre] == b.text[pre]) ++pre;
  // The suffix may not reach into the prefix. Going from "aa" to "aaa", the prefix takes both old
  // characters and leaves no room for a suffix, giving an insertion at 2; without the bound the
  // range would end before it starts.
  int suf = 0;
  while (suf < na - pre && suf < nb - pre && a.text[na - 1 - suf] == b.text[nb - 1 - suf]) ++suf;
  d.replaced = {pre, na - suf};
  d.textInserted = b.text.mid(pre, nb - suf - pre);
  if (a.text == b.text) d.kind = Kind::nonText;
  else if (d.replaced.isCollapsed()) d.kind = Kind::insertion;
  else if (d.textInserted.isEmpty()) d.kind = Kind::deletion;
  else d.kind = Kind::replacement;
  return d;
}
// The range indexes into the text the delta was computed from, so the value passed in must hold
// that same text. Selection and composing are absolute and simply replace the old ones.
TextEditingValue TextEditingDelta::apply(const TextEditingValue& v) const {
  TextEditingValue r;
  r.text = v.text;
  if (kind != Kind::nonText) r.text = v.text.left(replaced.start) + textInserted + v.text.mid(replaced.end);
  r.selection = selection;
  r.composing = composing;
  return r;
}

Qt::InputMethodHints TextInputConfiguration::qtHints() const {
  Qt::InputMethodHints h;
  switch (keyboardType) {
    case TextInputType::number: h |= Qt::ImhFormattedNumbersOnly; break;
    case TextInputType::phone: h |= Qt::ImhDialableCharactersOnly; break;
    case TextInputType::email: h |= Qt::ImhEmailCharactersOnly; break;
    case TextInputType::url: h |= Qt::ImhUrlCharactersOnly; break;
    case TextInputType::multiline: h |= Qt::ImhMultiLine; break;
    default: break;
  }
  if (obscureText || keyboardType == TextInputType::visiblePassword) h |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
  // Turning off either autocorrect or suggestions disables prediction, since both map to the same
  // Qt hint here.
  if (!autocorrect || !enableSuggestions) h |= Qt::ImhNoPredictiveText;
  if (capitalization == TextCapitalization::none) h |= Qt::ImhNoAutoUppercase;
  if (capitalization == TextCapitalization::characters) h |= Qt::ImhPreferUppercase;
  return h;
}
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

// ---------------------------------------------------------------- proxy

TextInputProxy* TextInputProxy::instance() {
  // Allocated on first use and never deleted, so the pointer stays valid until the process exits.
  static TextInputProxy* p = new TextInputProxy();
  return p;
}
// The client is held as a raw pointer and not owned, so it must detach before it is destroyed.
// Attaching the current client again only swaps the configuration, without running the hook or
// querying the input method.
void TextInputProxy::attach(TextInputClient* c, TextInputConfiguration config) {
  if (client_ == c) {
    config_ = config;
    return;
  }
  // The previous client is told while client_ still points to it; the new one takes over
  // afterwards.
  if (client_) client_->connectionClosed();
  client_ = c;
  config_ = config;
  if (onAttachmentChanged) onAttachmentChanged();
  if (qGuiApp && qGuiApp->inputMethod()) qGuiApp->inputMethod()->update(Qt::ImQueryAll);
}
void TextInputProxy::detach(TextInputClient* c) {
  // When focus moves between fields, the new one may attach before the old one detaches. Ignoring
  // a caller that is no longer current keeps the late detach from disconnecting the new field.
  if (client_ != c) return;
  client_ = nullptr;
  // client_ is already null here, so an input method event triggered by the reset is dropped by
  // handleInputMethodEvent instead of editing the field that is leaving.
  if (qGuiApp && qGuiApp->inputMethod()) qGuiApp->inputMethod()->reset();
  if (onAttachmentChanged) onAttachmentChanged();
}
void TextInputProxy::notifyValueChanged() {
  if (client_ && qGuiApp && qGuiApp->inputMethod()) qGuiApp->inputMethod()->update(Qt::ImQueryInput);
}

bool TextInputProxy::event(QEvent* e) {
  if (e->type() == QEvent::InputMethod) {
    handleInputMethodEvent(static_cast<QInputMethodEvent*>(e));
    return true;
  }
  if (e->type() == QEvent::InputMethodQuery) {
    auto* q = static_cast<QInputMethodQueryEvent*>(e);
    // One query event can ask for several properties as a bit mask. Each requested bit is answered
    // through query() and stored under its own key.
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
  // With no client attached the object reports itself as not accepting input and answers nothing
  // else.
  if (!client_) return q == Qt::ImEnabled ? QVariant(false) : QVariant();
  TextEditingValue v = client_->currentTextEditingValue();
  // An unset selection has negative offsets; the input method is given 0 instead.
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
    // No limit is reported. The field applies its own maxLength in applyEdit, where composing text
    // may exceed it for a while.
    case Qt::ImMaximumTextLength: return QVariant();
    default: return QVariant();
  }
}

// Turns one Qt event into up to three successive edits: removal of the old preedit, insertion of
// the committed text, insertion of the new preedit. With "ab" and the caret at 2, preedit "x"
// gives "abx" composing 2..3; a following commit of "X" replaces that range and gives "abX" with
// the caret at 3.
void TextInputProxy::handleInputMethodEvent(QInputMethodEvent* e) {
  if (!client_ || config_.readOnly) return;
  TextEditingValue v = client_->currentTextEditingValue();
  std::vector<TextEditingDelta> deltas;
  auto step = [&](TextEditingValue next) {
    // The delta is taken before v advances, so its offsets refer to the text left by the previous
    // step and the deltas must be applied in order.
    deltas.push_back(TextEditingDelta::between(v, next));
    v = std::move(next);
  };
  // The current composing text goes first: a commit or new preedit replaces it.
  TextRange target = v.composing.isValid() ? v.composing : TextRange{v.selection.start(), v.selection.end()};
  // Without a valid selection or composing range, input is appended at the end.
  if (target.start < 0) target = {int(v.text.size()), int(v.text.size())};
  if (v.composing.isValid() && e->preeditString().isEmpty() && e->commitString().isEmpty() && e->replacementLength() == 0) {
    // Preedit cancelled.
    TextEditingValue n = v.replaced(target.start, target.end, {});
    step(n);
    // Later steps work on the shortened text, so the target collapses to where the preedit was.
    target = {n.selection.start(), n.selection.end()};
  }
  if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
    int cursor = target.start;
    int from = target.start, to = target.end;
    if (e->replacementLength() > 0 || e->replacementStart() != 0) {
      // Replacement is relative to the cursor.
      TextEditingValue stripped = v.composing.isValid() ? v.replaced(target.start, target.end, {}) : v;
      // Qt gives the replacement offset relative to the cursor in text without the preedit, so the
      // preedit has to be removed before the cursor is read.
      if (v.composing.isValid()) step(stripped);
      cursor = stripped.selection.extentOffset;
      // In "helo" with the cursor at 4, a replacement start of -2, a length of 2 and the commit
      // "llo" replace 2..4 and give "hello". Clamping keeps a range that reaches beyond the text
      // within it.
      from = std::clamp(cursor + e->replacementStart(), 0, int(v.text.size()));
      to = std::clamp(from + e->replacementLength(), from, int(v.text.size()));
    }
    TextEditingValue n = v.replaced(from, to, e->commitString());
    step(n);
    // When the same event also carries a preedit, it goes directly after the committed text.
    target = {n.selection.start(), n.selection.end()};
  }
  if (!e->preeditString().isEmpty()) {
    QString pre = e->preeditString();
    TextEditingValue n = v.replaced(target.start, target.end, pre);
    // Set after the replacement because replaced() returns a value without a composing range. This
    // range is what the next event will replace.
    n.composing = {target.start, target.start + int(pre.size())};
    // The caret goes to the end of the preedit unless the event has a Cursor attribute, whose
    // start counts from the beginning of the preedit.
    int caret = int(pre.size());
    for (auto& a : e->attributes())
      if (a.type == QInputMethodEvent::Cursor) caret = std::clamp(a.start, 0, int(pre.size()));
    n.selection = TextSelection::collapsed(target.start + caret);
    step(n);
  } else if (v.composing.isValid() && !e->commitString().isEmpty()) {
    v.composing = {};
  }
  // A client using the delta model gets the separate steps; otherwise just the final value is
  // delivered. The call is made even if the event changed nothing, and applyEdit drops a value
  // equal to the current one.
  if (config_.deltaModel) client_->updateEditingValueWithDeltas(deltas);
  else client_->updateEditingValue(v);
}

// ---------------------------------------------------------------- clipboard

namespace {
// Wraps Qt's clipboard in futures that are already completed when returned. Without a GUI
// application a write yields false and a read yields no value, as distinct from an empty string.
class SystemClipboard : public Clipboard {
 public:
  Future<bool> setText(const QString& t) override {
    Future<bool> f;
    if (!qGuiApp || !QGuiApplication::clipboard()) {
      f.complete(false);
      return f;
    }
    QGuiApplication::clipboard()->setText(t);
    f.complete(true);
    return f;
  }
  Future<std::optional<QString>> getText() override {
    Future<std::optional<QString>> f;
    if (!qGuiApp || !QGuiApplication::clipboard()) f.complete(std::nullopt);
    else f.complete(QGuiApplication::clipboard()->text());
    return f;
  }
};
// A function-local static creates the system clipboard on first use, and gives instance() and
// install() the same slot.
std::shared_ptr<Clipboard>& clipboardSlot() {
  static std::shared_ptr<Clipboard> c = std::make_shared<SystemClipboard>();
  return c;
}
}  // namespace
// The reference is only guaranteed until the next install(), which may release the last owner of
// the object behind it.
Clipboard& Clipboard::instance() { return *clipboardSlot(); }
// Passing null puts the system clipboard back, so the slot is never left empty.
void Clipboard::install(std::shared_ptr<Clipboard> c) { clipboardSlot() = c ? std::move(c) : std::make_shared<SystemClipboard>(); }
Future<bool> FakeClipboard::setText(const QString& t) {
  Future<bool> f;
  // failNext works once and is shared by both operations: whichever runs first fails and clears
  // it. A failed write leaves the contents as they were.
  if (failNext) {
    failNext = false;
    f.complete(false);
  } else {
    contents = t;
    f.complete(true);
  }
  return f;
}
Future<std::optional<QString>> FakeClipboard::getText() {
  Future<std::optional<QString>> f;
  if (failNext) {
    failNext = false;
    f.complete(std::nullopt);
  } else {
    f.complete(contents);
  }
  return f;
}

// ---------------------------------------------------------------- RenderEditable

RenderEditable::RenderEditable() = default;

void RenderEditable::setValue(const TextEditingValue& v) {
  if (v == value_) return;
  // A change of the composing range counts as a text change because the underline is part of the
  // styled spans. A plain selection change keeps the layout and only scrolls and repaints.
  bool textChanged = v.text != value_.text || !(v.composing == value_.composing);
  value_ = v;
  if (textChanged) {
    TextSpan s(v.text, style_);
    // Reads obscure_, so setObscure has to run before setValue for the underline to be suppressed
    // in an obscured field; the build callback keeps that order.
    if (v.composing.isValid() && !v.composing.isCollapsed() && !obscure_) {
      // The composing run is underlined.
      TextStyle u;
      u.decoration = TextDecoration::underline;
      TextSpan root({}, style_);
      // The three pieces together must equal v.text exactly, because caret and selection offsets
      // index into the combined text.
      root.children.push_back(TextSpan(v.text.left(v.composing.start)));
      root.children.push_back(TextSpan(v.text.mid(v.composing.start, v.composing.end - v.composing.start), u));
      root.children.push_back(TextSpan(v.text.mid(v.composing.end)));
      s = root;
    }
    painter_.setText(s);
    markNeedsLayout();
  } else {
    keepCaretVisible();
    markNeedsPaint();
  }
  markNeedsSemanticsUpdate();
}
void RenderEditable::setStyle(const TextStyle& s) {
  if (s == style_) return;
  style_ = s;
  painter_.setText(TextSpan(value_.text, s));
  markNeedsLayout();
}
void RenderEditable::setObscure(std::optional<QChar> c) {
  if (c == obscure_) return;
  obscure_ = c;
  painter_.setObscuringCharacter(c);
  markNeedsLayout();
}
void RenderEditable::setLines(int mn, std::optional<int> mx) {
  if (mn == minLines_ && mx == maxLines_) return;
  minLines_ = mn;
  maxLines_ = mx;
  markNeedsLayout();
}
void RenderEditable::setFocused(bool f) {
  if (f == focused_) return;
  focused_ = f;
  markNeedsPaint();
  markNeedsSemanticsUpdate();
}
void RenderEditable::setShowCursor(bool s) {
  if (s == showCursor_) return;
  showCursor_ = s;
  markNeedsPaint();
}
void RenderEditable::setTextScaler(TextScaler s) {
  painter_.setTextScaler(s);
  markNeedsLayout();
}

// Lays out the text, derives the height from line counts, and then scrolls to the caret.
void RenderEditable::performLayout() {
  painter_.setTextAlign(textAlign);
  double maxW = constraints().maxWidth;
  bool multi = isMultiline();
  // A single-line field is laid out without a width limit so that it never wraps and scrolls
  // sideways instead. A multi-line field wraps slightly early to leave room for a caret at the end
  // of a full line.
  painter_.layout(0, multi ? std::max(0.0, maxW - cursorWidth) : kInfinity);
  // Measuring a sample letter gives a line height that does not depend on the content, so an empty
  // field still has one.
  TextPainter probe(TextSpan("M", style_));
  probe.layout();
  lineHeight_ = probe.height();
  int lines = std::max(1, painter_.lineCount());
  // With minLines 2 and maxLines 4, one line of text shows 2 lines, three show 3 and nine show 4,
  // with the rest scrolling. If the two conflict, minLines wins.
  int shown = std::max(minLines_, maxLines_ ? std::min(lines, *maxLines_) : lines);
  double h = shown * lineHeight_;
  if (!multi) h = std::max(lineHeight_, painter_.height());
  // Given unlimited width, the field shrinks to its text plus the caret.
  double w = constraints().hasBoundedWidth() ? maxW : painter_.width() + cursorWidth;
  size = constraints().constrain({w, h});
  // Must follow the assignment of size, which the scroll calculation reads.
  keepCaretVisible();
}
double RenderEditable::computeMaxIntrinsicWidth(double) { return painter_.maxIntrinsicWidth() + cursorWidth; }
// Based on minLines alone, so the result does not grow with the text.
double RenderEditable::computeMinIntrinsicHeight(double) {
  TextPainter probe(TextSpan("M", style_));
  probe.layout();
  return probe.height() * std::max(1, minLines_);
}
// scroll_ is a vertical distance only in a multi-line field; in a single-line field it is
// horizontal and must not move the baseline.
std::optional<double> RenderEditable::computeDistanceToActualBaseline(TextBaseline b) {
  return (b == TextBaseline::alphabetic ? painter_.alphabeticBaseline() : painter_.ideographicBaseline()) -
         (isMultiline() ? scroll_ : 0);
}

// Returns the caret in the box's own coordinates with scrolling already subtracted. Callers that
// go back to text coordinates have to add the scroll offset again.
Rect RenderEditable::caretRectFor(int offset) const {
  Offset o = painter_.getOffsetForCaret({offset});
  double h = painter_.caretHeight({offset});
  // A position that reports no caret height falls back to the line height measured during layout.
  if (h <= 0) h = lineHeight_;
  Offset shift = isMultiline() ? Offset(0, -scroll_) : Offset(-scroll_, 0);
  return Rect::fromLTWH(o.dx, o.dy, cursorWidth, h).shift(shift);
}

// Scrolls by the smallest amount that brings the caret into view, along the one axis the field
// uses. Before the first layout there is no size to compare with, so it does nothing.
void RenderEditable::keepCaretVisible() {
  if (!hasSize() || !value_.selection.isValid()) return;
  Offset o = painter_.getOffsetForCaret({value_.selection.extentOffset});
  double before = scroll_;
  if (isMultiline()) {
    double h = painter_.caretHeight({value_.selection.extentOffset});
    if (o.dy - scroll_ < 0) scroll_ = o.dy;
    else if (o.dy + h - scroll_ > size.height) scroll_ = o.dy + h - size.height;
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, painter_.height() - size.height));
  } else {
    double visible = size.width - cursorWidth;
    // At width 100 with a cursor width of 2, 98 are usable; a caret at 150 moves the scroll from 0
    // to 52.
    if (o.dx - scroll_ < 0) scroll_ = o.dx;
    else if (o.dx - scroll_ > visible) scroll_ = o.dx - visible;
    // The clamp also pulls the text back after a deletion, so a shortened line leaves no unused
    // gap at the end.
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, painter_.width() + cursorWidth - size.width));
  }
  if (scroll_ != before) markNeedsPaint();
}

TextPosition RenderEditable::positionForGlobal(Offset global) const {
  Offset local = globalToLocal(global);
  // The reverse of the shift in caretRectFor: the painter knows nothing of scrolling and expects a
  // point in the unscrolled text.
  Offset shift = isMultiline() ? Offset(0, scroll_) : Offset(scroll_, 0);
  return painter_.getPositionForOffset(local + shift);
}

void RenderEditable::paint(PaintingContext& ctx, Offset offset) {
  Canvas& c = ctx.canvas();
  c.save();
  // Scrolled text can be larger than the box, and the clip keeps it from being drawn over
  // neighbours.
  c.clipRect(Rect::fromOffsetSize(offset, size), false);
  Offset origin = offset + (isMultiline() ? Offset(0, -scroll_) : Offset(-scroll_, 0));
  auto drawCaret = [&] {
    if (focused_ && showCursor_ && value_.selection.isValid() && value_.selection.isCollapsed() && !readOnly) {
      // Shifted by offset and not by origin, because caretRectFor has already subtracted the
      // scroll; using origin would subtract it twice.
      Rect r = caretRectFor(value_.selection.extentOffset).shift(offset);
      c.drawRRect(RRect{r, BorderRadius::circular(cursorRadius)}, Paint::fill(cursorColor));
    }
  };
  // The selection shows only while focused.
  if (focused_ && selectionColor && value_.selection.isValid() && !value_.selection.isCollapsed())
    for (auto& b : painter_.getBoxesForRange(value_.selection.start(), value_.selection.end()))
      c.drawRect(b.rect.shift(origin), Paint::fill(*selectionColor));
  if (!paintCursorAboveText) drawCaret();
  painter_.paint(c, origin);
  if (paintCursorAboveText) drawCaret();
  c.restore();
}

void RenderEditable::handleEvent(const PointerEvent& e, const HitTestEntry&) {
  if (onPointer) onPointer(e);
}

void RenderEditable::describeSemanticsConfiguration(SemanticsConfiguration& c) const {
  c.isTextField = true;
  c.isObscured = obscure_.has_value();
  c.isReadOnly = readOnly;
  c.isFocused = focused_;
  c.isFocusable = true;
  // Accessibility gets one masking character per UTF-16 unit in place of obscured text, so the
  // real content is not exposed there.
  c.value = obscure_ ? QString(value_.text.size(), *obscure_) : value_.text;
  c.currentValueLength = int(value_.text.size());
}

// ---------------------------------------------------------------- EditableText

class EditableTextState : public State<EditableText>, public TextInputClient {
 public:
  void initState() override {
    ctrlToken_ = view().controller->addListener([this] { onControllerChanged(); });
    focusToken_ = view().focusNode->addListener([this] { onFocusChanged(); });
    lastValue_ = view().controller->value();
    // The starting value is the first history entry, which lets undo return to it. historyIndex_
    // begins at 0 and points to it.
    history_.push_back(lastValue_);
  }
  void didUpdateView(const View& oldV) override {
    auto& o = static_cast<const EditableText&>(oldV);
    // A token belongs to the object that issued it, so the old listener is removed before the
    // token is overwritten.
    if (o.controller != view().controller) {
      o.controller->removeListener(ctrlToken_);
      ctrlToken_ = view().controller->addListener([this] { onControllerChanged(); });
    }
    if (o.focusNode != view().focusNode) {
      o.focusNode->removeListener(focusToken_);
      focusToken_ = view().focusNode->addListener([this] { onFocusChanged(); });
    }
  }
  void dispose() override {
    view().controller->removeListener(ctrlToken_);
    view().focusNode->removeListener(focusToken_);
    // The proxy holds a raw pointer to this state and would keep calling it after disposal without
    // this.
    TextInputProxy::instance()->detach(this);
    blink_.cancel();
  }

  // TextInputClient
  TextEditingValue currentTextEditingValue() const override { return view().controller->value(); }
  void updateEditingValue(const TextEditingValue& v) override { applyEdit(v, std::nullopt, true); }
  void performAction(TextInputAction a) override {
    // In a single-line field a newline action falls through and submits.
    if (a == TextInputAction::newline && isMultiline()) return insertText("\n");
    submit();
  }
  void connectionClosed() override {}
  Rect caretRect() const override {
    if (!editable_) return {};
    Rect r = editable_->caretRectFor(std::max(0, view().controller->value().selection.extentOffset));
    // The input method needs the caret relative to the root and not to this field, hence the
    // transform up the whole tree.
    return Rect::fromQt(editable_->getTransformTo(nullptr).mapRect(r.qt()));
  }

  // An absent maxLines means unlimited lines and therefore multi-line.
  bool isMultiline() const { return !view().maxLines || *view().maxLines > 1; }

  // Formats the proposed value, stores it and runs the callbacks. fromInput marks edits that came
  // from the input method.
  void applyEdit(TextEditingValue next, std::optional<SelectionChangedCause> cause, bool fromInput) {
    auto* c = view().controller;
    TextEditingValue old = c->value();
    if (next.text != old.text) {
      // Read-only blocks text changes alone; selection changes pass, so the text can still be
      // selected and copied.
      if (view().readOnly) return;
      std::vector<FormatterPtr> fs = view().inputFormatters;
      // Line breaks are filtered first so that the view's own formatters do not receive them, and
      // the length limit goes last so that it measures what those formatters produced.
      if (!isMultiline()) fs.insert(fs.begin(), FilteringTextInputFormatter::singleLine());
      if (view().maxLength) fs.push_back(std::make_shared<LengthLimitingTextInputFormatter>(*view().maxLength));
      next = applyFormatters(fs, old, next);
    }
    // Checked after formatting, because a formatter may have rejected the edit by returning the
    // old value. In that case no callback fires and no history entry is made.
    if (next == old) return;
    bool textChanged = next.text != old.text;
    bool selChanged = !(next.selection == old.selection);
    // Stored before the callbacks run, so a callback that reads the controller sees the new value.
    c->setValue(next);
    if (textChanged) {
      // Text still being composed is left out of the history, so undo does not step through
      // half-finished preedits.
      if (!next.composing.isValid()) pushHistory(next);
      if (view().onChanged) view().onChanged(next.text);
    }
    if (selChanged && view().onSelectionChanged) view().onSelectionChanged(next.selection, cause);
    restartBlink();
    // An edit the input method did not make has to be reported to it, or its idea of the
    // surrounding text and cursor goes stale.
    if (!fromInput) TextInputProxy::instance()->notifyValueChanged();
  }

  void pushHistory(const TextEditingValue& v) {
    // A new edit after an undo discards the entries that could have been redone: with A, B, C and
    // the index at B, adding D leaves A, B, D.
    if (historyIndex_ + 1 < int(history_.size())) history_.erase(history_.begin() + historyIndex_ + 1, history_.end());
    history_.push_back(v);
    // The history is capped at 100 entries by dropping the oldest. The index is recomputed
    // afterwards because the removal shifts all positions.
    if (history_.size() > 100) history_.erase(history_.begin());
    historyIndex_ = int(history_.size()) - 1;
  }
  // Writes to the controller directly instead of through applyEdit, which would push the restored
  // value as a new entry and cut off redo. Formatters and the selection callback are bypassed as
  // well.
  void undo() {
    if (historyIndex_ <= 0) return;
    --historyIndex_;
    view().controller->setValue(history_[size_t(historyIndex_)]);
    if (view().onChanged) view().onChanged(view().controller->text());
  }
  void redo() {
    if (historyIndex_ + 1 >= int(history_.size())) return;
    ++historyIndex_;
    view().controller->setValue(history_[size_t(historyIndex_)]);
    if (view().onChanged) view().onChanged(view().controller->text());
  }

  void onControllerChanged() {
    // The rebuild is what carries the new controller value to the render object.
    if (mounted()) setState();
  }
  void onFocusChanged() {
    bool f = view().focusNode->hasFocus();
    // Focus nodes may notify without a change of focus; acting on those would attach and restart
    // the blinking again.
    if (f == focused_) return;
    focused_ = f;
    if (f) {
      TextInputConfiguration cfg = view().configuration;
      cfg.obscureText = view().obscureText;
      cfg.readOnly = view().readOnly;
      // Only the plain text type is switched to multi-line; a more specific keyboard chosen by the
      // view is kept.
      if (isMultiline() && cfg.keyboardType == TextInputType::text) cfg.keyboardType = TextInputType::multiline;
      TextInputProxy::instance()->attach(this, cfg);
      // A field focused before it had a selection gets its caret at the end of the text.
      if (!view().controller->value().selection.isValid())
        view().controller->setSelection(TextSelection::collapsed(int(view().controller->text().size())));
      restartBlink();
    } else {
      TextInputProxy::instance()->detach(this);
      blink_.cancel();
      cursorVisible_ = false;
      // Leaving the field commits what was being composed.
      auto v = view().controller->value();
      if (v.composing.isValid()) {
        // The composed text stays in place; just its composing mark is removed.
        v.composing = {};
        view().controller->setValue(v);
      }
    }
    if (mounted()) setState();
  }
  // Starts from a visible caret, so it stays solid during steady typing. The timer updates the
  // render object directly and avoids a rebuild per blink, while cursorVisible_ keeps the phase
  // for the next build.
  void restartBlink() {
    if (!focused_) return;
    cursorVisible_ = true;
    if (editable_) editable_->setShowCursor(true);
    blink_ = rt::Timer::periodic(500, [this] {
      cursorVisible_ = !cursorVisible_;
      if (editable_) editable_->setShowCursor(cursorVisible_);
    });
  }

  // Editing operations.
  void insertText(const QString& t) {
    auto v = view().controller->value();
    // Without a selection the text is appended; otherwise the clamping in replaced() would put it
    // at the start.
    if (!v.selection.isValid()) v.selection = TextSelection::collapsed(int(v.text.size()));
    applyEdit(v.replaced(v.selection.start(), v.selection.end(), t), SelectionChangedCause::keyboard, false);
  }
  void deleteBackward(bool word) {
    auto v = view().controller->value();
    if (!v.selection.isValid()) return;
    if (!v.selection.isCollapsed()) return applyEdit(v.replaced(v.selection.start(), v.selection.end(), {}), SelectionChangedCause::keyboard, false);
    int p = v.selection.extentOffset;
    if (p == 0) return;
    // Removes a whole grapheme, so an emoji made of several code units disappears in one step.
    int from = word ? TextPainter::previousWordBoundary(v.text, p) : TextPainter::previousGrapheme(v.text, p);
    applyEdit(v.replaced(from, p, {}), SelectionChangedCause::keyboard, false);
  }
  void deleteForward(bool word) {
    auto v = view().controller->value();
    if (!v.selection.isValid()) return;
    if (!v.selection.isCollapsed()) return applyEdit(v.replaced(v.selection.start(), v.selection.end(), {}), SelectionChangedCause::keyboard, false);
    int p = v.selection.extentOffset;
    if (p >= v.text.size()) return;
    int to = word ? TextPainter::nextWordBoundary(v.text, p) : TextPainter::nextGrapheme(v.text, p);
    applyEdit(v.replaced(p, to, {}), SelectionChangedCause::keyboard, false);
  }
  // Extending keeps the base and moves just the other end. The composing range is cleared because
  // moving the caret ends the composition.
  void moveCaret(int to, bool extend) {
    auto v = view().controller->value();
    to = std::clamp(to, 0, int(v.text.size()));
    v.selection = extend ? TextSelection{v.selection.baseOffset, to} : TextSelection::collapsed(to);
    v.composing = {};
    applyEdit(v, SelectionChangedCause::keyboard, false);
  }
  void copySelection(bool cut) {
    auto v = view().controller->value();
    // Obscured text is never put on the clipboard.
    if (!v.selection.isValid() || v.selection.isCollapsed() || view().obscureText) return;
    QString t = v.text.mid(v.selection.start(), v.selection.end() - v.selection.start());
    Clipboard::instance().setText(t);
    // In a read-only field a cut acts as a plain copy.
    if (cut && !view().readOnly) applyEdit(v.replaced(v.selection.start(), v.selection.end(), {}), SelectionChangedCause::toolbar, false);
  }
  void paste() {
    if (view().readOnly) return;
    // The read may complete after this state is destroyed. The callback holds its own reference to
    // the flag, which outlives the state and is set to false by the destructor, so it is checked
    // before anything touches this.
    auto alive = alive_;
    Clipboard::instance().getText().then([this, alive](const std::optional<QString>& t) {
      if (!*alive || !t) return;
      // The selection is read when the clipboard answers, so the paste replaces whatever is
      // selected at that moment.
      insertText(*t);
    });
  }
  void selectAll(SelectionChangedCause cause) {
    auto v = view().controller->value();
    v.selection = {0, int(v.text.size())};
    applyEdit(v, cause, false);
  }
  void submit() {
    if (view().onEditingComplete) view().onEditingComplete();
    // The text is read after onEditingComplete has run, so a change made there is included in what
    // is submitted.
    if (view().onSubmitted) view().onSubmitted(view().controller->text());
  }

  // Returning ignored lets the key travel on to other handlers; handled stops it here.
  KeyEventResult onKey(const KeyEvent& e) {
    if (e.type == KeyEvent::Type::up) return KeyEventResult::ignored;
    auto v = view().controller->value();
    int caret = std::max(0, v.selection.extentOffset);
    bool ctrl = e.ctrl(), shift = e.shift();
    const QString& t = v.text;
    switch (e.key) {
      case Qt::Key_Left: {
        // With a selection and no Shift, an arrow collapses to the near edge instead of moving on:
        // from 2..5, Left goes to 2 and Right to 5.
        if (!shift && !v.selection.isCollapsed()) { moveCaret(v.selection.start(), false); return KeyEventResult::handled; }
        moveCaret(ctrl ? TextPainter::previousWordBoundary(t, caret) : TextPainter::previousGrapheme(t, caret), shift);
        return KeyEventResult::handled;
      }
      case Qt::Key_Right: {
        if (!shift && !v.selection.isCollapsed()) { moveCaret(v.selection.end(), false); return KeyEventResult::handled; }
        moveCaret(ctrl ? TextPainter::nextWordBoundary(t, caret) : TextPainter::nextGrapheme(t, caret), shift);
        return KeyEventResult::handled;
      }
      case Qt::Key_Home: moveCaret(ctrl || !isMultiline() ? 0 : lineBoundary(caret).start, shift); return KeyEventResult::handled;
      case Qt::Key_End: moveCaret(ctrl || !isMultiline() ? int(t.size()) : lineBoundary(caret).end, shift); return KeyEventResult::handled;
      case Qt::Key_Up:
      case Qt::Key_Down: {
        if (!isMultiline() || !editable_) return KeyEventResult::ignored;
        Rect r = editable_->caretRectFor(caret);
        // Aims at a point inside the neighbouring line. For a caret 20 high, Up tests 11 above its
        // top and Down tests 30 below its top, the middle of the next line.
        double dy = e.key == Qt::Key_Up ? -r.height() / 2 - 1 : r.height() * 1.5;
        // caretRectFor has subtracted the scroll, while the painter expects unscrolled
        // coordinates, so it is added back.
        Offset p(r.left, r.top + dy + editable_->scrollOffset());
        moveCaret(editable_->painter().getPositionForOffset(p).offset, shift);
        return KeyEventResult::handled;
      }
      case Qt::Key_Backspace: deleteBackward(ctrl); return KeyEventResult::handled;
      case Qt::Key_Delete: deleteForward(ctrl); return KeyEventResult::handled;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Ctrl+Enter submits even in a multi-line field.
        if (isMultiline() && !ctrl) insertText("\n");
        else submit();
        return KeyEventResult::handled;
      default: break;
    }
    // Alt is excluded because AltGr can arrive as Ctrl+Alt, and those combinations type characters
    // on many layouts.
    if (ctrl && !e.alt()) {
      switch (e.key) {
        case Qt::Key_A: selectAll(SelectionChangedCause::keyboard); return KeyEventResult::handled;
        case Qt::Key_C: copySelection(false); return KeyEventResult::handled;
        case Qt::Key_X: copySelection(true); return KeyEventResult::handled;
        case Qt::Key_V: paste(); return KeyEventResult::handled;
        case Qt::Key_Z: if (shift) redo(); else undo(); return KeyEventResult::handled;
        case Qt::Key_Y: redo(); return KeyEventResult::handled;
        default: return KeyEventResult::ignored;
      }
    }
    // The printable test leaves keys such as Tab and Escape to other handlers, even though they
    // may carry a character.
    if (!e.character.isEmpty() && !e.alt() && !e.meta() && e.character[0].isPrint()) {
      // Printable keys are consumed in a read-only field, so typing there does not trigger
      // shortcuts further up.
      if (view().readOnly) return KeyEventResult::handled;
      insertText(e.character);
      return KeyEventResult::handled;
    }
    return KeyEventResult::ignored;
  }
  TextRange lineBoundary(int caret) {
    // Before the render object exists, the whole text counts as one line.
    if (!editable_) return {0, int(view().controller->text().size())};
    return editable_->painter().getLineBoundary(caret);
  }

  // Tracks one press from down to up. A down places the caret and starts the long-press timer,
  // moves select from dragBase_, and up or cancel ends both.
  void onPointer(const PointerEvent& e) {
    if (!editable_ || !view().enabled) return;
    if (e.type == PointerEventType::down) {
      if (e.buttons & kSecondaryButton) {
        // A secondary click opens the menu and leaves the selection alone, so that cut and copy
        // can act on it.
        view().focusNode->requestFocus();
        menuAnchor_ = e.position;
        if (mounted()) setState([&] { showMenu_ = true; });
        return;
      }
      showMenu_ = false;
      auto v = view().controller->value();
      int pos = editable_->positionForGlobal(e.position).offset;
      // A second press counts as a double tap within 300 ms and less than 8 units away from the
      // first.
      bool dbl = lastTapTime_ && e.timeStamp - *lastTapTime_ <= ms(300) && (e.position - lastTapPos_).distance() < 8;
      lastTapTime_ = e.timeStamp;
      lastTapPos_ = e.position;
      dragBase_ = pos;
      dragging_ = true;
      view().focusNode->requestFocus();
      if (dbl) {
        TextRange w = editable_->painter().getWordBoundary(pos);
        v.selection = {w.start, w.end};
        applyEdit(v, SelectionChangedCause::doubleTap, false);
        // Ends the drag at once; otherwise a slight move before release would replace the selected
        // word.
        dragging_ = false;
        return;
      }
      if (e.modifiers & Qt::ShiftModifier) {
        v.selection = {v.selection.isValid() ? v.selection.baseOffset : 0, pos};
        // Shift extends from the existing base, and a drag that follows has to continue from that
        // same end and not from the pressed point.
        dragBase_ = v.selection.baseOffset;
      } else {
        v.selection = TextSelection::collapsed(pos);
      }
      v.composing = {};
      applyEdit(v, SelectionChangedCause::tap, false);
      pressStart_ = e.timeStamp;
      longTimer_ = rt::Timer::once(500, [this, p = e.position] {
        if (!dragging_ || !editable_) return;
        if (view().onLongPressStart) view().onLongPressStart(p);
        auto v2 = view().controller->value();
        TextRange w = editable_->painter().getWordBoundary(editable_->positionForGlobal(p).offset);
        v2.selection = {w.start, w.end};
        applyEdit(v2, SelectionChangedCause::longPress, false);
      });
    } else if (e.type == PointerEventType::move && dragging_) {
      // Any move while pressed cancels the long press, so selecting by dragging does not turn into
      // word selection.
      longTimer_.cancel();
      int pos = editable_->positionForGlobal(e.position).offset;
      auto v = view().controller->value();
      v.selection = {dragBase_, pos};
      applyEdit(v, SelectionChangedCause::drag, false);
    } else if (e.type == PointerEventType::up || e.type == PointerEventType::cancel) {
      dragging_ = false;
      longTimer_.cancel();
    }
  }

  // Cut and copy need a selection and text that is not obscured; cut and paste also need a
  // writable field. The actions read the controller when they run, not when the menu is built.
  std::vector<ContextMenuItem> menuItems() {
    std::vector<ContextMenuItem> items;
    auto v = view().controller->value();
    bool hasSel = v.selection.isValid() && !v.selection.isCollapsed();
    if (hasSel && !view().readOnly && !view().obscureText) items.push_back({ContextMenuItem::Type::cut, "Cut", [this] { copySelection(true); hideMenu(); }});
    if (hasSel && !view().obscureText) items.push_back({ContextMenuItem::Type::copy, "Copy", [this] { copySelection(false); hideMenu(); }});
    if (!view().readOnly) items.push_back({ContextMenuItem::Type::paste, "Paste", [this] { paste(); hideMenu(); }});
    if (!v.text.isEmpty()) items.push_back({ContextMenuItem::Type::selectAll, "Select all", [this] { selectAll(SelectionChangedCause::toolbar); hideMenu(); }});
    return items;
  }
  void hideMenu() {
    if (mounted()) setState([&] { showMenu_ = false; });
  }

  ViewPtr build(BuildContext& ctx) override {
    auto& v = view();
    auto value = v.controller->value();
    bool focused = focused_;
    bool show = cursorVisible_;
    TextStyle style = DefaultTextStyle::of(ctx).style.merge(v.style);
    TextScaler scaler = MediaQuery::textScalerOf(ctx);
    SelectionStyle sel = DefaultSelectionStyle::of(ctx);
    std::optional<Color> selColor = v.selectionColor ? v.selectionColor : sel.selectionColor;
    // A black cursor colour on the view counts as unset, so the inherited colour replaces it when
    // there is one.
    Color cursorColor = sel.cursorColor && v.cursorColor == colors::black ? *sel.cursorColor : v.cursorColor;
    auto leaf = mk<LeafBox<RenderEditable>>([this, value, focused, show, style, scaler, selColor, cursorColor](RenderEditable& r) {
      // The pointer is not owned and stays null until this callback first runs, which is why
      // methods using it test it first.
      editable_ = &r;
      auto& vv = view();
      r.setStyle(style);
      r.setTextScaler(scaler);
      // Must come before setValue, which checks the obscuring character when it decides whether to
      // underline composing text.
      r.setObscure(vv.obscureText ? std::optional<QChar>(vv.obscuringCharacter) : std::nullopt);
      r.setLines(vv.minLines, vv.maxLines);
      r.textAlign = vv.textAlign;
      r.readOnly = vv.readOnly;
      r.cursorColor = cursorColor;
      r.cursorWidth = vv.cursorWidth;
      r.cursorRadius = vv.cursorRadius;
      r.selectionColor = selColor;
      r.setValue(value);
      r.setFocused(focused);
      r.setShowCursor(show);
      r.onPointer = [this](const PointerEvent& e) { onPointer(e); };
      // The colours and cursor sizes above are plain fields whose assignment schedules nothing, so
      // the repaint is requested here.
      r.markNeedsPaint();
    });
    auto f = mk<Focus>(mk<MouseRegion>(leaf), v.focusNode);
    // The cast relies on the focus node's child being the MouseRegion created one line earlier.
    // Wrapping it in something else would make the static cast invalid.
    std::static_pointer_cast<MouseRegion>(std::const_pointer_cast<View>(f->child))->cursor = MouseCursor::text;
    f->autofocus = v.autofocus;
    f->canRequestFocus = v.enabled;
    f->onKeyEvent = [this](FocusNode&, const KeyEvent& e) { return onKey(e); };
    if (showMenu_ && v.contextMenuBuilder) {
      auto menu = v.contextMenuBuilder(ctx, menuAnchor_, std::nullopt, menuItems());
      if (menu) return mk<Stack>(Views{f, menu});
    }
    return f;
  }

 private:
  int ctrlToken_ = 0, focusToken_ = 0;
  bool focused_ = false, cursorVisible_ = false;
  RenderEditable* editable_ = nullptr;
  rt::Timer blink_, longTimer_;
  TextEditingValue lastValue_;
  std::vector<TextEditingValue> history_;
  // Index of the entry last recorded or restored; it stays within history_, and entries after it
  // are available to redo.
  int historyIndex_ = 0;
  std::optional<Duration> lastTapTime_, pressStart_;
  Offset lastTapPos_, menuAnchor_;
  int dragBase_ = 0;
  bool dragging_ = false, showMenu_ = false;
  // Shared with pending clipboard callbacks so that they can tell whether this state still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~EditableTextState() override { *alive_ = false; }
};

std::unique_ptr<StateBase> EditableText::createState() const { return std::make_unique<EditableTextState>(); }

// ---------------------------------------------------------------- forms

namespace {
class FormScope : public InheritedView {
 public:
  FormScope(FormState* s, int gen, ViewPtr child) : InheritedView(std::move(child)), state(s), generation(gen) {}
  FormState* state;
  int generation;
  // Dependents are notified only when the generation differs, which happens after a reset. An
  // ordinary rebuild of the form does not disturb them.
  bool updateShouldNotify(const InheritedView& old) const override {
    return static_cast<const FormScope&>(old).generation != generation;
  }
};
}  // namespace
std::unique_ptr<StateBase> Form::createState() const { return std::make_unique<FormState>(); }
FormState* Form::of(BuildContext& ctx) {
  // Looking up the scope also subscribes the caller, which is how fields learn of a reset. Outside
  // a form the result is null.
  auto* s = ctx.dependOn<FormScope>();
  return s ? s->state : nullptr;
}
bool FormState::validate() {
  bool ok = true;
  // The field is validated before ok is consulted; the other order would stop at the first failure
  // and leave later fields without their errors. Iterating over a copy keeps the loop valid if a
  // field registers or unregisters meanwhile.
  for (auto* f : std::vector<FormFieldStateBase*>(fields_)) ok = f->validate() && ok;
  return ok;
}
void FormState::save() {
  for (auto* f : std::vector<FormFieldStateBase*>(fields_)) f->save();
}
void FormState::reset() {
  for (auto* f : std::vector<FormFieldStateBase*>(fields_)) f->reset();
  // Raised after the fields have been reset, so dependents rebuilt by the new generation see the
  // restored values.
  setState([&] { ++generation_; });
}
void FormState::fieldDidChange() {
  if (view().onChanged) view().onChanged();
  // Both modes behave alike here: one changed field revalidates the whole form. onChanged has
  // already run at this point.
  if (view().autovalidateMode == Form::AutovalidateMode::always || view().autovalidateMode == Form::AutovalidateMode::onUserInteraction)
    validate();
}
ViewPtr FormState::build(BuildContext&) { return mk<FormScope>(this, generation_, view().child); }

}  // namespace tk
