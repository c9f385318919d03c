#pragma once
// The kit's text input: the decoration record, its borders and themes, its frame (outline by
// state, fill, hint, affixes, icons, error and counter line) and TextField on the toolkit's editor,
// with the kit's edit menu, a length limit and counter, obscured entry and accessibility lengths.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/element.h"
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tk {
class FocusNode;
class TextEditingController;
}  // namespace tk

namespace tessel {

class ColorScheme;

// Insets by reading direction: start and end become left and right once the direction is known.
struct EdgeInsetsDirectional {
  double start = 0, top = 0, end = 0, bottom = 0;
  static constexpr EdgeInsetsDirectional all(double v) { return {v, v, v, v}; }
  static constexpr EdgeInsetsDirectional symmetric(double h, double v) { return {h, v, h, v}; }
  static constexpr EdgeInsetsDirectional only(double s, double t, double e, double b) { return {s, t, e, b}; }
  tk::EdgeInsets resolve(tk::TextDirection d) const {
    return d == tk::TextDirection::rtl ? tk::EdgeInsets{end, top, start, bottom} : tk::EdgeInsets{start, top, end, bottom};
  }
  bool operator==(const EdgeInsetsDirectional&) const = default;
};

// An input's outline: the common base of the two borders, a side and corner radii. The outline
// kind is a rounded superellipse (AppInputBorder); the none kind draws nothing and has no
// geometry of its own (NoInputBorder).
struct InputBorder {
  enum class Kind { outline, none };
  Kind kind = Kind::outline;
  tk::BorderSide borderSide{tk::colors::black, 1, -1, tk::BorderStyle::solid};
  tk::BorderRadius borderRadius = tk::BorderRadius::circular(16);
  bool isOutline() const { return kind == Kind::outline; }
  bool operator==(const InputBorder&) const = default;
  InputBorder copyWith(std::optional<tk::BorderSide> side, std::optional<tk::BorderRadius> radius = std::nullopt) const;
  // The side's width on every edge (none: zero).
  tk::EdgeInsets dimensions() const;
  // Side and radii scaled by t; a none border stays as it is.
  InputBorder scale(double t) const;
  // Between two outlines side and radii move; between an outline and none the border switches
  // half way.
  static InputBorder lerp(const InputBorder& a, const InputBorder& b, double t);
};
struct AppInputBorder : InputBorder {
  AppInputBorder() = default;
  explicit AppInputBorder(tk::BorderSide side, tk::BorderRadius radius = tk::BorderRadius::circular(16)) {
    borderSide = side;
    borderRadius = radius;
  }
  explicit AppInputBorder(tk::BorderRadius radius) { borderRadius = radius; }
};
struct NoInputBorder : InputBorder {
  NoInputBorder() {
    kind = Kind::none;
    borderSide = tk::BorderSide::none();
    borderRadius = {};
  }
};

struct InputDecorationThemeData;

// What frames an input. Absent fields take the theme's or the kit's defaults.
struct InputDecoration {
  // Names the field. It sits in the input's place while the field is empty and unfocused (the
  // hint waits meanwhile), and floats above the input, smaller, once the field holds text or the
  // focus (167 ms); the frame keeps room for it either way.
  std::optional<QString> labelText;
  tk::ViewPtr hint;  // shown in place of the hint text
  std::optional<QString> hintText;
  // The field's accessible name; none: the label text, else the hint text.
  std::optional<QString> semanticLabel;
  std::optional<tk::TextStyle> hintStyle;
  std::optional<int> hintMaxLines;
  std::optional<QString> errorText;  // present: the error state and its line under the field
  std::optional<int> errorMaxLines;
  tk::ViewPtr counter;
  std::optional<QString> counterText;  // empty shows nothing
  std::optional<tk::TextStyle> counterStyle;
  std::optional<QString> prefixText, suffixText;
  tk::ViewPtr suffix;  // in place of the suffix text
  // Elements at the start and end edges, outside the padding, each centred in a box of its
  // constraints (none: at least 48 x 48 for the visual density).
  tk::ViewPtr prefixIcon, suffixIcon;
  std::optional<tk::BoxConstraints> prefixIconConstraints, suffixIconConstraints;
  std::optional<tk::BoxConstraints> constraints;  // of the whole field
  std::optional<EdgeInsetsDirectional> contentPadding;  // start and end follow the text direction
  std::optional<bool> isDense, isCollapsed, filled;
  std::optional<tk::Color> fillColor, hoverColor;
  std::optional<InputBorder> border;  // recoloured by state unless its side is empty
  // Used as they are in their state.
  std::optional<InputBorder> enabledBorder, disabledBorder, focusedBorder, errorBorder, focusedErrorBorder;
  bool enabled = true;
  // Absent padding, fill, hover and borders from the theme's record; absent density flags false.
  InputDecoration applyDefaults(const InputDecorationThemeData& theme) const;
};

// Defaults for the decorations below an InputDecorationTheme.
struct InputDecorationThemeData {
  std::optional<EdgeInsetsDirectional> contentPadding;
  bool isDense = false, isCollapsed = false, filled = false;
  std::optional<tk::Color> fillColor, hoverColor;
  std::optional<InputBorder> border = AppInputBorder(), enabledBorder, disabledBorder, focusedBorder, errorBorder, focusedErrorBorder;
  bool operator==(const InputDecorationThemeData&) const = default;
};

// Hands its record to the inputs below; dependants rebuild when it is another record.
class InputDecorationTheme : public tk::InheritedView {
 public:
  InputDecorationTheme(std::shared_ptr<const InputDecorationThemeData> data, tk::ViewPtr child)
      : tk::InheritedView(std::move(child)), data(std::move(data)) {}
  std::shared_ptr<const InputDecorationThemeData> data;
  bool updateShouldNotify(const tk::InheritedView& old) const override;
  // The nearest record, or the kit's (an outline, nothing else).
  static const InputDecorationThemeData& of(tk::BuildContext& ctx);
};

// The filled look for the inputs below: no outline until focused (2 wide, primary; error when in
// error), filled with `fillColor` or the raised surface level, no hover tint.
class FilledInputTheme : public tk::StatelessView {
 public:
  FilledInputTheme(tk::BorderRadius borderRadius, EdgeInsetsDirectional contentPadding, tk::ViewPtr child)
      : borderRadius(borderRadius), contentPadding(contentPadding), child(std::move(child)) {}
  tk::BorderRadius borderRadius;
  EdgeInsetsDirectional contentPadding;
  std::optional<tk::Color> fillColor;
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// Where the input sits in a frame taller than it.
enum class TextAlignVertical { top, center, bottom };

// The outline of a decorated input in one state (colour and width of the recoloured side).
struct InputOutline {
  tk::Color color;
  double width = 1;
  bool operator==(const InputOutline&) const = default;
};
InputOutline inputOutlineFor(const ColorScheme& scheme, bool enabled, bool focused, bool hovered, bool error, bool filled = false);

// Frames `child` (the input) by the decoration and the field's state: outline (moving between
// states over 167 ms), fill and hover tint, icons, hint (fading over 20 ms), prefix and suffix
// (fading in with the first character over 167 ms), and the error and counter line.
class InputDecorator : public tk::StatelessView {
 public:
  InputDecorator(InputDecoration decoration, tk::ViewPtr child) : decoration(std::move(decoration)), child(std::move(child)) {}
  InputDecoration decoration;
  tk::TextStyle baseStyle;
  tk::TextAlign textAlign = tk::TextAlign::start;
  std::optional<TextAlignVertical> textAlignVertical;
  bool isFocused = false, isHovering = false, isEmpty = true;
  tk::ViewPtr child;
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
};

// Told a field's context, current length, limit and focus on every change; what it returns is
// not shown, and a field given one shows no counter (the way to hide a limited field's counter).
using CounterBuilder = std::function<tk::ViewPtr(tk::BuildContext&, int currentLength, std::optional<int> maxLength, bool isFocused)>;

// What the field hands the platform's autofill: off without hints; an obscured field never its value.
struct AutofillConfiguration {
  bool enabled = false;
  QStringList hints;
  QString hintText;
  std::optional<QString> currentValue;
};

// A single- or multi-line text input. The controller and a given focus node belong to the caller.
class TextField : public tk::StatefulView {
 public:
  explicit TextField(tk::TextEditingController* controller) : controller(controller) {}
  tk::TextEditingController* controller;
  tk::FocusNode* focusNode = nullptr;
  std::optional<InputDecoration> decoration;
  tk::TextStyle style;
  bool readOnly = false, autofocus = false, obscureText = false;
  QChar obscuringCharacter = QChar(0x2022);
  std::optional<int> maxLines = 1;
  int minLines = 1;
  std::optional<int> maxLength;  // user-perceived characters; the limit is enforced
  std::optional<bool> enabled;   // none: the decoration's
  tk::TextAlign textAlign = tk::TextAlign::start;
  std::optional<TextAlignVertical> textAlignVertical;
  std::optional<bool> showCursor;  // none: the caret shows while focused
  double cursorWidth = 2.0;
  // Kept in view around the field when it takes the focus inside a scrolling view.
  tk::EdgeInsets scrollPadding = tk::EdgeInsets::all(20);
  // False: the text never scrolls inside the field; the view around it scrolls.
  bool scrollable = true;
  // Handed to the editor: whether the wheel, or a finger, pen or trackpad dragging, moves the text
  // inside the field (never-scrolling physics leave both to the view around). None: while it can move.
  tk::PhysicsPtr scrollPhysics;
  // Where a drag that scrolls the text begins: at the first contact by default.
  tk::DragStartBehavior dragStartBehavior = tk::DragStartBehavior::start;
  // How the editor cuts its text at its bounds.
  tk::Clip clipBehavior = tk::Clip::hardEdge;
  // None: the text cursor while enabled, else the arrow.
  std::optional<tk::MouseCursor> mouseCursor;
  tk::TextCapitalization textCapitalization = tk::TextCapitalization::none;
  bool autocorrect = true, enableSuggestions = true;
  // None: off while the text is obscured, else on.
  std::optional<bool> smartDashesType, smartQuotesType;
  std::vector<tk::FormatterPtr> inputFormatters;
  std::function<void(const QString&)> onChanged, onSubmitted;
  CounterBuilder buildCounter;
  // Accepted for the platform; desktop autofill ignores them. None switches autofill off.
  std::optional<QStringList> autofillHints = QStringList{};
  tk::TextInputType keyboardType = tk::TextInputType::text;
  tk::TextInputAction textInputAction = tk::TextInputAction::done;
  // Builds the edit menu from what the field offers (an obscured field offers no cut or copy);
  // none: the kit's (TextSelectionMenu::editableText).
  tk::EditableMenuBuilder contextMenuBuilder;
  bool enableInteractiveSelection = true;  // false: no pointer selection, no edit menu
  // Styled text painted for the controller's text (its plain text).
  std::optional<tk::TextSpan> span;
  std::unique_ptr<tk::StateBase> createState() const override;

  bool isEnabled() const { return enabled.value_or(decoration ? decoration->enabled : true); }
  AutofillConfiguration autofillConfiguration() const;
};

// The number of user-perceived characters (grapheme clusters) of `text`.
int graphemeLength(const QString& text);

}  // namespace tessel
