#pragma once
// The frame every inspector detail view shares: the header row, the tab frame with its body
// padding, the figure card and the pane host whose key carries the per-record view state. They
// hold no data; the detail views fill them.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/surfaces/icons/glyph.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace ks::features {

// The header of a detail: the leading well (built at 48, 40 in the mobile layout), the title
// (2 lines) over the subtitle (1 line), and the actions in a bar-size tonal group when any.
class DetailHeader : public tk::StatelessView {
 public:
  DetailHeader(std::function<tk::ViewPtr(double size)> leading, QString title, tk::ViewPtr subtitle,
               tk::Views actions = {})
      : leading(std::move(leading)), title(std::move(title)), subtitle(std::move(subtitle)),
        actions(std::move(actions)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // The leading well's size for the context's layout.
  static double leadingSizeOf(tk::BuildContext& ctx);
  std::function<tk::ViewPtr(double size)> leading;
  QString title;
  tk::ViewPtr subtitle;
  tk::Views actions;
};

// One tab of DetailTabs: its label and the builder of its body.
struct DetailTab {
  QString label;
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
};

// The tab frame: header, a segmented control over the tabs, and the shown tab's body (clipped
// 20 below its top). Keeps the selected index across rebuilds; clamps it to the tabs.
class DetailTabs : public tk::StatefulView {
 public:
  DetailTabs(std::vector<DetailTab> tabs, tk::ViewPtr header, int initialIndex = 0)
      : tabs(std::move(tabs)), header(std::move(header)), initialIndex(initialIndex) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::vector<DetailTab> tabs;
  tk::ViewPtr header;
  int initialIndex;
};

// The scroll padding of a tab body: page inset at start and end, 20 on top, bottom inset + page
// inset below.
tk::EdgeInsets detailTabPaddingOf(tk::BuildContext& ctx);

// A small card with a labelled figure: glyph and caption label, the value in headline, then
// `extra` under it.
class FigureCard : public tk::StatelessView {
 public:
  FigureCard(tessel::GlyphPtr glyph, QString label, QString value, tk::Views extra = {})
      : glyph(std::move(glyph)), label(std::move(label)), value(std::move(value)), extra(std::move(extra)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tessel::GlyphPtr glyph;  // may be null
  QString label, value;
  tk::Views extra;
};

// Hosts a detail view in the side pane; give it the record's key so a new record starts with a
// fresh pane and tab state.
class DetailPane : public tk::StatelessView {
 public:
  explicit DetailPane(tk::ViewPtr view) : view(std::move(view)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr view;
};

}  // namespace ks::features
