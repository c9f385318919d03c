#pragma once
// The DNS segment's list: the feed's shown queries narrowed by the DNS filter, grouped by minute,
// newest at the top, one row per query with its type, answers, labels and delay; a row rebuilds
// only when its selected flag changes. The page owns the feed, filter and selection.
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

// The row key of a query: its place in the app's log, else its id, else its time, domain and type.
features::RowKey dnsRowKey(const DnsQuery& q);

// One query: its type in a well, the domain over the answers (or nothing when it failed) with the
// failure, initiator and cache labels, and the delay at the end. A secondary click or long press
// opens its menu (the copies, and "Only this domain" when `onOnlyDomain` is set).
class DnsQueryRow : public tk::StatelessView {
 public:
  DnsQueryRow(DnsQuery query, bool selected, std::function<void(const DnsQuery&)> onTap,
              std::function<void(const QString&)> onOnlyDomain = {})
      : query(std::move(query)), selected(selected), onTap(std::move(onTap)), onOnlyDomain(std::move(onOnlyDomain)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  DnsQuery query;
  bool selected;
  std::function<void(const DnsQuery&)> onTap;
  std::function<void(const QString&)> onOnlyDomain;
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
