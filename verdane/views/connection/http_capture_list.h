#pragma once
// The HTTP segment's list: the feed's shown exchanges narrowed by the HTTP filter, grouped by
// minute, newest at the top, one row per exchange with its method, path, host, duration, mark,
// status and response size; a row rebuilds only when its selected flag changes. The page owns
// the feed, filter and selection.
#include "platform/toolkit/widgets/element.h"
#include "verdane/features/connection/filter_sets.h"
#include "verdane/features/connection/record_feed.h"
#include "verdane/views/connection/detail_pane.h"

#include <functional>
#include <optional>

namespace tk {
class ScrollController;
}

namespace ks::views {

// The status column's text: the number, "In progress" while running, else "Failed".
QString httpRowStatusText(const AppLocalizations& l, const MitmExchangeSummary& s);

// One exchange: the method well, the path over the host with its chips, status and size at the end.
class HttpRequestRow : public tk::StatelessView {
 public:
  HttpRequestRow(MitmExchangeSummary summary, bool selected, std::function<void(const MitmExchangeSummary&)> onTap)
      : summary(std::move(summary)), selected(selected), onTap(std::move(onTap)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  MitmExchangeSummary summary;
  bool selected;
  std::function<void(const MitmExchangeSummary&)> onTap;
};

class HttpRequestList : public tk::StatelessView {
 public:
  HttpRequestList(features::HttpRequestFeed* feed, features::HttpFilters* filters, tk::ScrollController* controller,
                  SelectedExchangeId* selection, std::function<void(const MitmExchangeSummary&)> onSelect,
                  std::optional<QString> emptyHint = std::nullopt)
      : feed(feed), filters(filters), controller(controller), selection(selection), onSelect(std::move(onSelect)),
        emptyHint(std::move(emptyHint)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  features::HttpRequestFeed* feed;     // not owned
  features::HttpFilters* filters;      // not owned
  tk::ScrollController* controller;    // not owned
  SelectedExchangeId* selection;       // not owned
  std::function<void(const MitmExchangeSummary&)> onSelect;
  std::optional<QString> emptyHint;    // the empty state's second line
};

}  // namespace ks::views
