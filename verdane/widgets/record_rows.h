#pragma once
// The inspector's shared row views: the header line of a record row, label chips by tone, the
// selection frame and its per-row selection watch, per-minute headers, and the label/value rows
// of detail panes that copy their value on a tap. Immutable views; `RecordSelected` keeps only
// the last selected flag.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/surfaces/icons/glyph.h"
#include "verdane/models/app/app_enums.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace ks::widgets {

// The three text styles of record bodies for a context.
struct RecordTextStyles {
  tk::TextStyle title;  // subheadline, emphasized, on-surface
  tk::TextStyle body;   // subheadline, on-surface
  tk::TextStyle meta;   // footnote, on-surface-variant
  static RecordTextStyles of(tk::BuildContext& ctx);
};

// The header line of a record row: parts in a wrapping row (8 apart, 4 between runs), in the
// caption-1 style with tabular figures in on-surface-variant unless a part sets its own.
class RecordHeader : public tk::StatelessView {
 public:
  explicit RecordHeader(tk::Views parts) : parts(std::move(parts)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::Views parts;
};

// A time text of a header line, on one line.
class RecordTimestamp : public tk::StatelessView {
 public:
  explicit RecordTimestamp(QString text) : text(std::move(text)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString text;
};

// A tonal chip in the tone's label colours; pressable when `onTap` is set.
class RecordLabel : public tk::StatelessView {
 public:
  RecordLabel(QString text, RecordTone tone = RecordTone::neutral, tk::Fn<void()> onTap = {})
      : text(std::move(text)), tone(tone), onTap(std::move(onTap)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString text;
  RecordTone tone;
  tk::Fn<void()> onTap;
};

namespace detail {
// The untyped state behind RecordSelected: subscribes to `holder` and rebuilds only when
// `selected()` changes.
class RecordSelectedBase : public tk::StatefulView {
 public:
  virtual tk::Listenable* listenable() const = 0;
  virtual bool selected() const = 0;
  virtual tk::ViewPtr buildRow(tk::BuildContext& ctx, bool selected) const = 0;
  std::unique_ptr<tk::StateBase> createState() const override;
};
}  // namespace detail

// Builds one list row with its selected flag read from `holder` by `isSelected`; a change of the
// holder rebuilds this row only when its flag changed. `holder` is not owned and outlives the row.
template <class T>
class RecordSelected : public detail::RecordSelectedBase {
 public:
  using Holder = tk::ValueNotifier<std::optional<T>>;
  RecordSelected(Holder* holder, std::function<bool(const std::optional<T>&)> isSelected,
                 std::function<tk::ViewPtr(tk::BuildContext&, bool)> builder)
      : holder(holder), isSelected(std::move(isSelected)), builder(std::move(builder)) {}
  tk::Listenable* listenable() const override { return holder; }
  bool selected() const override { return holder && isSelected(holder->value()); }
  tk::ViewPtr buildRow(tk::BuildContext& ctx, bool s) const override { return builder(ctx, s); }
  Holder* holder;
  std::function<bool(const std::optional<T>&)> isSelected;
  std::function<tk::ViewPtr(tk::BuildContext&, bool)> builder;
};

// Draws a selected row one surface level up with a 3 x 16 primary pill at its start edge;
// clipped to its bounds.
class RecordSelectedRow : public tk::StatelessView {
 public:
  explicit RecordSelectedRow(tk::ViewPtr row) : row(std::move(row)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr row;
};

// A minute's header line: "label  count" in footnote (label emphasized), tabular figures.
class RecordMinuteHeader : public tk::StatelessView {
 public:
  RecordMinuteHeader(QString label, int count) : label(std::move(label)), count(count) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString label;
  int count;
};

// Puts a text on the clipboard with the "Copied successfully" banner (the app's dialogs when the
// context has them, else the clipboard alone); never logs it.
std::function<void(const QString&)> copyTextOf(tk::BuildContext& ctx);

// A menu entry with the copy glyph that copies `value` through copyTextOf(ctx).
tessel::PopupMenuItemPtr copyMenuItem(tk::BuildContext& ctx, QString label, QString value,
                                      std::optional<tessel::PopupMenuSection> section = std::nullopt);

// A label and value row of a detail pane; a tap copies `copyText` when there is one. Side by side
// (value at the end, 24 apart, list value style) or stacked (value under the label).
class DetailRow : public tk::StatelessView {
 public:
  DetailRow(QString label, tk::ViewPtr value, std::optional<QString> copyText = std::nullopt)
      : label(std::move(label)), value(std::move(value)), copyText(std::move(copyText)) {}
  // A plain text value; copies it when `copyable`.
  static std::shared_ptr<DetailRow> text(QString label, QString value, bool copyable = false);
  // The value as up to three lines under the label, with an optional leading glyph (a failure's
  // mark, in the scheme's error colour).
  static std::shared_ptr<DetailRow> stacked(QString label, QString value, bool copyable = false,
                                            tessel::GlyphPtr leading = nullptr);
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString label;
  tk::ViewPtr value;
  std::optional<QString> copyText;
  tessel::GlyphPtr leading;
  bool isStacked = false;
};

}  // namespace ks::widgets
