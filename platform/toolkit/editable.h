/*
 * Moves one value, text with its selection and composing range, between the keyboard, the program
 * and the screen. A controller holds that value, the input-method proxy reads it and sends edits
 * back through the client interface, formatters turn an old and a proposed value into the one to
 * accept, and the render box keeps its own copy to lay out and paint. The form half stands apart:
 * a field's state holds its value and error, registers with the form state found above it and
 * reports changes there. The form keeps plain pointers to those states, so a registered field has
 * to unregister before it is destroyed.
 */
#pragma once
// Editable text: values and selections in UTF-16 units, the controller, formatters, the input
// method proxy (Qt's input-method events turned into edits), the editable render box and view,
// the clipboard and form fields.
#include "platform/toolkit/boxes.h"
#include "platform/toolkit/focus.h"
#include <QInputMethodEvent>
#include <QObject>
#include <QRegularExpression>

namespace tk {

// The extent may lie before the base, as after a selection made backwards, so code that slices
// text should use start() and end(). A default-constructed selection is -1/-1, meaning no position
// at all.
struct TextSelection {
  int baseOffset = -1, extentOffset = -1;
  TextAffinity affinity = TextAffinity::downstream;
  bool isDirectional = false;
  static TextSelection collapsed(int offset, TextAffinity a = TextAffinity::downstream) { return {offset, offset, a}; }
  static TextSelection range(int base, int extent) { return {base, extent}; }
  // Orders the two ends: range(7, 3) has start 3 and end 7, while base and extent keep their
  // direction.
  int start() const { return std::min(baseOffset, extentOffset); }
  int end() const { return std::max(baseOffset, extentOffset); }
  // Check this before using the offsets as indexes. The default -1/-1 is not valid, yet
  // isCollapsed() is true for it, so that test alone doesn't prove there is a caret. The text
  // length is not known here, so an offset past the end still counts as valid.
  bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
  bool isCollapsed() const { return baseOffset == extentOffset; }
  // Affinity and isDirectional are left out, so two carets at offset 5 on different sides of a
  // line wrap compare equal. Base and extent are compared in order, so range(3, 7) differs from
  // range(7, 3).
  bool operator==(const TextSelection& o) const { return baseOffset == o.baseOffset && extentOffset == o.extentOffset; }
};

// Unlike a bare TextSelection, a default value has a valid caret at 0 in an empty text.
struct TextEditingValue {
  QString text;
  TextSelection selection = TextSelection::collapsed(0);
  TextRange composing;
  bool operator==(const TextEditingValue& o) const {
    return text == o.text && selection == o.selection && composing == o.composing;
  }
  // Replaces [start, end) with `with`, leaving the caret after it.
  TextEditingValue replaced(int start, int end, const QString& with) const;
};

enum class SelectionChangedCause { tap, doubleTap, longPress, keyboard, toolbar, drag, stylus };

class TextEditingController : public ValueNotifier<TextEditingValue> {
 public:
  // The caret starts behind the last character: "abc" gives a collapsed selection at 3. The size
  // counts UTF-16 units, like all the offsets here.
  explicit TextEditingController(QString text = {})
      : ValueNotifier<TextEditingValue>({text, TextSelection::collapsed(int(text.size()))}) {}
  QString text() const { return value().text; }
  // Replaces the whole value: the caret jumps to the end and any composing range is dropped. To
  // keep the caret, build a value with the wanted selection and pass it to setValue().
  void setText(const QString& t) { setValue({t, TextSelection::collapsed(int(t.size()))}); }
  TextSelection selection() const { return value().selection; }
  // Edits a copy and sets it whole, so the text and composing range are carried over. The offsets
  // are not checked against the text length; the caller has to keep them within it.
  void setSelection(TextSelection s) {
    auto v = value();
    v.selection = s;
    setValue(v);
  }
  // The empty braces give a default value, so the caret lands at 0 and not at the invalid -1.
  void clear() { setValue({}); }
};

class TextInputFormatter {
 public:
  virtual ~TextInputFormatter() = default;
  // Receives the value before the edit and the proposed one, and returns the value to use.
  // Returning oldValue refuses the edit. A changed text needs a selection that fits it. The method
  // is const and formatters are shared through pointers to const, so one instance can serve
  // several fields.
  virtual TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const = 0;
};
using FormatterPtr = std::shared_ptr<const TextInputFormatter>;

// Limits the text to `maxLength` grapheme clusters; a longer insertion is cut.
class LengthLimitingTextInputFormatter : public TextInputFormatter {
 public:
  explicit LengthLimitingTextInputFormatter(int maxLength) : maxLength(maxLength) {}
  TextEditingValue formatEditUpdate(const TextEditingValue& o, const TextEditingValue& n) const override;
  // Not comparable with QString::size(): "e" followed by a combining accent is one cluster but two
  // UTF-16 units.
  int maxLength;
};

// Keeps (allow) or removes (deny) the matches of a pattern.
class FilteringTextInputFormatter : public TextInputFormatter {
 public:
  // With allow true the pattern describes what stays, with false what goes, so the same expression
  // has opposite effects depending on this flag.
  FilteringTextInputFormatter(QRegularExpression p, bool allow, QString replacement = {})
      : pattern(std::move(p)), allow(allow), replacement(std::move(replacement)) {}
  TextEditingValue formatEditUpdate(const TextEditingValue& o, const TextEditingValue& n) const override;
  static FormatterPtr digitsOnly();
  static FormatterPtr singleLine();
  // The whole text must match `p` (for example "^\d*\.?\d{0,2}$"); otherwise the edit is refused.
  static FormatterPtr wholeMatch(QRegularExpression p);
  QRegularExpression pattern;
  bool allow;
  QString replacement;
};

class FunctionFormatter : public TextInputFormatter {
 public:
  // The function must not be empty, because formatEditUpdate() calls it without a check and an
  // empty std::function throws.
  explicit FunctionFormatter(std::function<TextEditingValue(const TextEditingValue&, const TextEditingValue&)> f) : f(std::move(f)) {}
  TextEditingValue formatEditUpdate(const TextEditingValue& o, const TextEditingValue& n) const override { return f(o, n); }
  std::function<TextEditingValue(const TextEditingValue&, const TextEditingValue&)> f;
};

TextEditingValue applyFormatters(const std::vector<FormatterPtr>& fs, const TextEditingValue& o, const TextEditingValue& n);

// One step of an edit, for delta clients.
struct TextEditingDelta {
  enum class Kind { insertion, deletion, replacement, nonText } kind = Kind::nonText;
  QString oldText;
  QString textInserted;
  TextRange replaced;  // in oldText
  TextSelection selection;
  TextRange composing;
  TextEditingValue apply(const TextEditingValue& v) const;
  static TextEditingDelta between(const TextEditingValue& a, const TextEditingValue& b);
};

enum class TextInputAction { none, done, go, search, send, next, previous, newline, unspecified };
enum class TextInputType { text, multiline, number, phone, email, url, visiblePassword, none };
enum class TextCapitalization { none, words, sentences, characters };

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

class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  virtual TextEditingValue currentTextEditingValue() const = 0;
  virtual void updateEditingValue(const TextEditingValue& v) = 0;
  // Lets a client that only knows whole values accept deltas: it folds them over the current value
  // and delivers the result as one update. An empty list still leads to an update, with the value
  // unchanged.
  virtual void updateEditingValueWithDeltas(const std::vector<TextEditingDelta>& deltas) {
    TextEditingValue v = currentTextEditingValue();
    // Each delta is applied to the result of the one before, so the order matters: after an
    // insertion at the front, later offsets refer to the already shifted text.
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
  // The client is kept as a plain pointer, so it must be detached before it is destroyed. The
  // configuration is taken by value; later changes to the caller's copy have no effect here.
  void attach(TextInputClient* c, TextInputConfiguration config);
  void detach(TextInputClient* c);
  TextInputClient* client() const { return client_; }
  const TextInputConfiguration& configuration() const { return config_; }
  bool event(QEvent* e) override;
  void handleInputMethodEvent(QInputMethodEvent* e);
  QVariant query(Qt::InputMethodQuery q) const;
  // The client's value changed by other means (typing, a tap): tell the input method.
  void notifyValueChanged();
  // A single slot, not a listener list: assigning a second function replaces the first.
  std::function<void()> onAttachmentChanged;  // the host refreshes its focus object

 private:
  // Not owned, and null until a client attaches, so users of client() have to allow for null.
  TextInputClient* client_ = nullptr;
  TextInputConfiguration config_;
};

// Asynchronous plain-text clipboard with reported failures. Tests install a fake.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Future<bool> setText(const QString& t) = 0;
  // The optional keeps a missing result apart from clipboard text that is merely empty.
  virtual Future<std::optional<QString>> getText() = 0;
  static Clipboard& instance();
  static void install(std::shared_ptr<Clipboard> c);  // nullptr: the system clipboard
};
class FakeClipboard : public Clipboard {
 public:
  Future<bool> setText(const QString& t) override;
  Future<std::optional<QString>> getText() override;
  std::optional<QString> contents;
  bool failNext = false;
};

class RenderEditable : public RenderBox {
 public:
  RenderEditable();
  void setValue(const TextEditingValue& v);
  void setStyle(const TextStyle& s);
  void setObscure(std::optional<QChar> c);
  void setLines(int minLines, std::optional<int> maxLines);
  void setFocused(bool f);
  void setShowCursor(bool s);
  void setTextScaler(TextScaler s);
  // This and the other public fields are plain data: assigning one runs no code, so by itself it
  // requests no layout or repaint. Whoever changes them on a live box has to see to that.
  Color cursorColor = colors::black;
  std::optional<Color> selectionColor;
  double cursorWidth = 2.0, cursorRadius = 1.0;
  bool paintCursorAboveText = true;
  EdgeInsets scrollPadding = EdgeInsets::all(0);
  TextAlign textAlign = TextAlign::start;
  bool showCursor() const { return showCursor_; }
  const TextEditingValue& value() const { return value_; }
  TextPainter& painter() { return painter_; }
  // Inner scroll offset (horizontal for one line, vertical otherwise).
  double scrollOffset() const { return scroll_; }
  TextPosition positionForGlobal(Offset global) const;
  Rect caretRectFor(int offset) const;  // local, including the inner scroll
  void performLayout() override;
  // Only the caret has to fit, 2.0 by default, since longer text can scroll inside the box.
  double computeMinIntrinsicWidth(double) override { return cursorWidth; }
  double computeMaxIntrinsicWidth(double) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override { return computeMinIntrinsicHeight(w); }
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  // The whole box takes hits, not just the glyphs, so a tap in the blank space after a short text
  // still reaches the editable.
  bool hitTestSelf(Offset) override { return true; }
  void handleEvent(const PointerEvent& e, const HitTestEntry& entry) override;
  std::function<void(const PointerEvent&)> onPointer;
  bool hasSemantics() const override { return true; }
  void describeSemanticsConfiguration(SemanticsConfiguration& c) const override;
  // No limit counts as multiline. The default of 1 gives false, 3 gives true, and minLines_ plays
  // no part. The scroll axis depends on this distinction.
  bool isMultiline() const { return !maxLines_ || *maxLines_ > 1; }
  bool readOnly = false;

 private:
  void keepCaretVisible();
  TextPainter painter_;
  TextEditingValue value_;
  TextStyle style_;
  std::optional<QChar> obscure_;
  int minLines_ = 1;
  std::optional<int> maxLines_ = 1;
  bool focused_ = false, showCursor_ = false;
  // One number is enough because the box scrolls along one axis at a time.
  double scroll_ = 0;
  double lineHeight_ = 0;
};

struct ContextMenuItem {
  enum class Type { cut, copy, paste, selectAll, lookUp, searchWeb, share, custom } type = Type::custom;
  QString label;
  std::function<void()> onPressed;
};

class EditableText : public StatefulView {
 public:
  // Both pointers are stored without taking ownership, so the caller has to keep the controller
  // and focus node alive while the view uses them.
  EditableText(TextEditingController* controller, FocusNode* focusNode) : controller(controller), focusNode(focusNode) {}
  TextEditingController* controller;
  FocusNode* focusNode;
  TextStyle style;
  Color cursorColor = colors::black;
  std::optional<Color> selectionColor;
  double cursorWidth = 2.0, cursorRadius = 1.0;
  bool obscureText = false;
  QChar obscuringCharacter = QChar(0x2022);
  bool readOnly = false;
  bool autofocus = false;
  bool enabled = true;
  int minLines = 1;
  std::optional<int> maxLines = 1;
  std::optional<int> maxLength;  // grapheme clusters, enforced after the formatters
  TextAlign textAlign = TextAlign::start;
  TextInputConfiguration configuration;
  std::vector<FormatterPtr> inputFormatters;
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
  std::function<void()> onEditingComplete;
  // The cause is optional, so a handler must cope with a selection change that names none.
  std::function<void(const TextSelection&, std::optional<SelectionChangedCause>)> onSelectionChanged;
  std::function<void(Offset)> onLongPressStart;  // hook
  std::function<void()> onTapOutside;
  // Builds the context menu; none when empty.
  std::function<ViewPtr(BuildContext&, Offset primaryAnchor, std::optional<Offset> secondaryAnchor,
                        std::vector<ContextMenuItem>)> contextMenuBuilder;
  std::unique_ptr<StateBase> createState() const override;
};

class EditableTextState;

// ---------------------------------------------------------------- forms

class FormFieldStateBase;
class FormState;

class Form : public StatefulView {
 public:
  explicit Form(ViewPtr child) : child(std::move(child)) {}
  ViewPtr child;
  std::function<void()> onChanged;
  enum class AutovalidateMode { disabled, always, onUserInteraction } autovalidateMode = AutovalidateMode::disabled;
  std::unique_ptr<StateBase> createState() const override;
  static FormState* of(BuildContext& ctx);
};

class FormState : public State<Form> {
 public:
  bool validate();
  void save();
  void reset();
  // Doesn't look for duplicates: a field registered twice would be listed twice. FormFieldState
  // avoids that by registering only when its form changes.
  void registerField(FormFieldStateBase* f) { fields_.push_back(f); }
  // Erases every entry equal to the pointer and does nothing when there is none, so a repeated
  // call is harmless.
  void unregisterField(FormFieldStateBase* f) { std::erase(fields_, f); }
  void fieldDidChange();
  ViewPtr build(BuildContext& ctx) override;

 private:
  std::vector<FormFieldStateBase*> fields_;
  int generation_ = 0;
};

// Hides the value type, so one form can hold fields of text, numbers or anything else in a single
// list.
class FormFieldStateBase {
 public:
  virtual ~FormFieldStateBase() = default;
  virtual bool validate() = 0;
  virtual void save() = 0;
  virtual void reset() = 0;
};

// Declared early because the builder in FormField takes a reference to the state, whose own
// definition needs FormField.
template <class T>
class FormFieldState;

template <class T>
class FormField : public StatefulView {
 public:
  // Must be set, since the state's build() calls it unconditionally. The validator and onSaved may
  // stay empty.
  std::function<ViewPtr(BuildContext&, FormFieldState<T>&)> builder;
  // Returns the error text, or nullopt for a valid value. An empty string still counts as an
  // error, because only the presence of a value is tested.
  std::function<std::optional<QString>(const T&)> validator;
  std::function<void(const T&)> onSaved;
  T initialValue{};
  bool autovalidate = false;
  std::unique_ptr<StateBase> createState() const override;
};

template <class T>
class FormFieldState : public State<FormField<T>>, public FormFieldStateBase {
 public:
  const T& value() const { return value_; }
  const std::optional<QString>& errorText() const { return error_; }
  bool hasError() const { return error_.has_value(); }
  // The value is stored first, so the validator judges the new one, and the form is told last,
  // when value and error already agree. With autovalidate off, an old error stays until the next
  // validate() or reset().
  void didChange(T v) {
    this->setState([&] { value_ = std::move(v); });
    if (this->view().autovalidate) validate();
    if (form_) form_->fieldDidChange();
  }
  bool validate() override {
    // Without a validator the error becomes nullopt and the field passes. The return below relies
    // on setState() having run this closure already.
    this->setState([&] { error_ = this->view().validator ? this->view().validator(value_) : std::nullopt; });
    return !error_;
  }
  // Runs no validator, so an invalid value is handed on as well; call validate() first where that
  // matters.
  void save() override {
    if (this->view().onSaved) this->view().onSaved(value_);
  }
  // Takes the initial value of the current view, which may differ from the one seen in
  // initState(). It clears the error without validating and doesn't notify the form.
  void reset() override {
    this->setState([&] {
      value_ = this->view().initialValue;
      error_.reset();
    });
  }
  void initState() override { value_ = this->view().initialValue; }
  void didChangeDependencies() override {
    FormState* f = Form::of(this->context());
    // This hook can run many times; comparing with the known form keeps the field from being
    // registered again. When the form differs, the field leaves the old one before joining the
    // new.
    if (f != form_) {
      if (form_) form_->unregisterField(this);
      form_ = f;
      if (form_) form_->registerField(this);
    }
  }
  void dispose() override {
    // Without this the form would keep a dangling pointer and call into a destroyed field.
    if (form_) form_->unregisterField(this);
  }
  ViewPtr build(BuildContext& ctx) override { return this->view().builder(ctx, *this); }

 private:
  T value_{};
  std::optional<QString> error_;
  // Null when no form encloses the field, which then works alone: each use is guarded.
  FormState* form_ = nullptr;
};
// Defined down here because make_unique needs the complete FormFieldState.
template <class T>
std::unique_ptr<StateBase> FormField<T>::createState() const { return std::make_unique<FormFieldState<T>>(); }

}  // namespace tk
