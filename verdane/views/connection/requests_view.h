#pragma once
// The requests page: the live and recent connections and the DNS queries (the HTTP segment is
// designed in but switched off), one segment at a time, with one search box, status and
// condition filters, a detail pane beside the list from 888 wide or a detail sheet below that,
// and the page actions "Close all active connections" and "Clear DNS cache". The page makes and
// owns every feed, row model, filter, selection, poller and scroll controller it uses.
#include "platform/toolkit/widgets/element.h"
#include "verdane/models/app/app_enums.h"
#include "verdane/models/config/patch_config.h"
#include "verdane/views/connection/detail_pane.h"

namespace tk {
class ScrollController;
}

namespace ks::views {

class RequestsView : public tk::StatefulView {
 public:
  explicit RequestsView(RequestsSegment segment = RequestsSegment::connections,
                        ConnectionStatus status = ConnectionStatus::all, tk::ScrollController* controller = nullptr)
      : segment(segment), status(status), controller(controller) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  RequestsSegment segment;
  ConnectionStatus status;
  // Used for the list of the initial segment (a sheet passes its own); not owned.
  tk::ScrollController* controller;

  static constexpr double kListWidth = 392;
  static constexpr double kSplitMinWidth = RequestsDetailPane::minWidth + kListWidth;
  static constexpr int kThrottleMs = 300;
  static constexpr int kPollMs = 1000;
};

// The fixed switches of the HTTP segment and the capture menu: off in this product.
bool showsHttp(const PatchClashConfig& config);
bool offersCapture(const PatchClashConfig& config);

}  // namespace ks::views
