#pragma once
// Per-connection speeds from successive polls of the core's open connections. A pure
// function of its arguments, so the poller may run it off the UI thread.
#include "verdane/models/app/core_records.h"
#include <QDateTime>
#include <functional>
#include <vector>

namespace ks {

// The sampler's memory of one poll: parallel lists, one place per polled connection.
struct TrackerSamples {
  static constexpr int kHistory = 7;  // up, down, up speed, down speed, ref up, ref down, ref time (us)
  std::vector<uint64_t> idHashes;
  std::vector<uint64_t> contentHashes;
  std::vector<int64_t> history;  // kHistory numbers per connection
  std::vector<int32_t> slotOf;    // slot in the connection log, -1 = none
  std::vector<int32_t> generations;

  static TrackerSamples empty() { return {}; }
  size_t size() const { return idHashes.size(); }
  int64_t at(size_t i, int k) const { return history[i * kHistory + k]; }
};

struct TrackerPollResult {
  QList<TrackerInfo> fresh;      // connections the log must merge as records, speeds filled in
  std::vector<int32_t> freshAt;  // their positions in the polled list
  TrackerSamples samples;
};

// 64-bit FNV-1a over the UTF-16 code units, one step per unit.
uint64_t trackerIdHash(const QString& id);
// Hash of the record with its counters and speeds left out.
uint64_t trackerContentHash(const TrackerInfo& t);

TrackerPollResult pollTrackerInfos(const QList<TrackerInfo>& polled, const TrackerSamples& previous,
                                   int64_t pollTimeMicros, const std::vector<int32_t>& generations);
TrackerPollResult pollTrackerInfos(const QList<TrackerInfo>& polled, const TrackerSamples& previous,
                                   const QDateTime& pollTime, const std::vector<int32_t>& generations);

// The operation handed to the core call or a background worker; now when no time is given.
std::function<TrackerPollResult(const QList<TrackerInfo>&)> pollAfter(TrackerSamples previous,
                                                                      std::vector<int32_t> generations,
                                                                      std::optional<QDateTime> pollTime = {});

}  // namespace ks
