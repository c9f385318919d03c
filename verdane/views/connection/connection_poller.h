#pragma once
// Turns one poll of the requests page into an update of the connection log: the core's pushed
// snapshot when it is fresh and not yet used, else the core's own list, sampled for speeds and
// applied unless a newer poll was applied first or the log started over meanwhile. One per
// requests page, owned by it; UI thread only.
#include "platform/state/container.h"
#include "verdane/models/app/connection_log.h"
#include "verdane/models/app/speed_sampler.h"

#include <QDateTime>
#include <qcoro/qcorotask.h>
#include <functional>
#include <optional>

namespace ks::views {

class ConnectionPoller {
 public:
  // One read. `mounted` answers whether the calling page still exists (nothing of the poller is
  // touched after it says no); `refresh` asks the core directly, skipping the pushed snapshot.
  // Failures are logged, never thrown.
  QCoro::Task<void> read(sc::Container& container, std::function<bool()> mounted, bool refresh = false);

  const TrackerSamples& samples() const { return samples_; }
  std::optional<QDateTime> lastSnapshotTime() const { return lastSnapshot_; }
  int requestNumber() const { return requests_; }
  int appliedNumber() const { return applied_; }

 private:
  TrackerSamples samples_ = TrackerSamples::empty();
  std::optional<ConnectionLog> entries_;
  std::optional<QDateTime> lastSnapshot_;
  int requests_ = 0;
  int applied_ = 0;
};

}  // namespace ks::views
