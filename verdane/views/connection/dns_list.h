#pragma once
// The DNS segment's list: the feed's shown queries narrowed by the DNS filter, grouped by minute,
// newest at the top, one row per query with its time, type, cache and failure labels; a row
// rebuilds only when its selected flag changes. The page owns the feed, filter and selection.
#include "platform/toolkit/widgets/element.h"
#include "verdane/features/connection/filter_sets.h"
#include "verdane/features/connection/minute_rows.h"
#include "verdane/features/connection/record_feed.h"
#include "verdane/views/connection/detail_pane.h"

#include <functional>

namespace tk {
class ScrollController;
}

namespace ks::views {

// The row key of a query: its id, else its time, domain and type.
features::RowKey dnsRowKey(const DnsQuery& q);

// One query: time and labels over the domain, the answers (or the error) and the upstream.
class DnsQueryRow : public tk::StatelessView {
 public:
  DnsQueryRow(DnsQuery query, bool selected, std::function<void(const DnsQuery&)> onTap)
      : query(std::move(query)), selected(selected), onTap(std::move(onTap)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  DnsQuery query;
  bool selected;
  std::function<void(const DnsQuery&)> onTap;
};

class DnsQueryList : public tk::StatelessView {
 public:
  DnsQueryList(features::DnsQueryFeed* feed, features::DnsFilters* filters, tk::ScrollController* controller,
               SelectedDnsQuery* selection, std::function<void(const DnsQuery&)> onSelect, std::function<void()> onFollow)
      : feed(feed), filters(filters), controller(controller), selection(selection), onSelect(std::move(onSelect)),
        onFollow(std::move(onFollow)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  features::DnsQueryFeed* feed;            // not owned
  features::DnsFilters* filters;           // not owned
  tk::ScrollController* controller;        // not owned
  SelectedDnsQuery* selection;             // not owned
  std::function<void(const DnsQuery&)> onSelect;
  std::function<void()> onFollow;
};

}  // namespace ks::views
