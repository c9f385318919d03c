#pragma once
// The memory card and its detail sheet: the app's and the core's resident memory as one total, a
// two-part bar and a legend, polled every 2 s on the traffic beat; the sheet breaks the core's
// part down and asks the core to release memory. How a reading is taken is handed in through
// `memoryOpsProvider` (the process and the core by default).
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/core/models/core_state_records.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ks {
class AppLocalizations;
}

namespace ks::views {

// One reading: the app's resident bytes, the core's (0 when it did not answer) and its breakdown.
struct MemorySnapshot {
  int64_t appRss = 0;
  int64_t coreRss = 0;
  std::optional<core::CoreMemoryStats> coreStats;
  bool operator==(const MemorySnapshot&) const = default;
  static MemorySnapshot resolve(std::optional<core::CoreMemoryStats> stats, int64_t appRss);
  // The core's resident bytes not in its four parts; never below 0.
  int64_t coreOther() const;
  int64_t total() const { return appRss + coreRss; }
};

// How the card and the sheet read memory and ask for a collection.
struct MemoryOps {
  // One snapshot; fails when it cannot be read.
  std::function<QCoro::Task<MemorySnapshot>(sc::Container&)> read;
  // The core's garbage collection.
  std::function<QCoro::Task<void>(sc::Container&)> collect;
};
using MemoryOpsPtr = std::shared_ptr<const MemoryOps>;
MemoryOpsPtr defaultMemoryOps(sc::Ref);
inline constexpr sc::Provider<MemoryOpsPtr> memoryOpsProvider{"memoryOpsProvider", sc::keepAlive, &defaultMemoryOps};

// A reading that never fails: none (logged "updateMemory error: …") when it did.
QCoro::Task<std::optional<MemorySnapshot>> readMemory(sc::Container& container);

// "6.7%": one decimal at most of bytes over total, 0 when total is 0.
QString memoryPercent(int64_t bytes, int64_t total);
// The detail rows of the core: label and bytes; empty while the core gives no breakdown.
std::vector<std::pair<QString, int64_t>> memoryCoreRows(const AppLocalizations& l10n, const MemorySnapshot& s);

class MemoryInfo : public tk::StatefulView {
 public:
  std::unique_ptr<tk::StateBase> createState() const override;
  static constexpr rt::Millis kPollMs = 2000;
};

class MemoryDetailSheet : public tk::StatefulView {
 public:
  explicit MemoryDetailSheet(MemorySnapshot snapshot) : snapshot(std::move(snapshot)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  MemorySnapshot snapshot;
  static constexpr rt::Millis kReleaseAtLeastMs = 500;
};

}  // namespace ks::views
