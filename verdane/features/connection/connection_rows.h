#pragma once
// The row model of the connections list: follows the connection log version by version and
// applies only what changed, keeps the rows it shows after the log dropped them, holds new
// connections back while the pointer rests on a following list, merges repeated connections
// into one row with a count, and counts rows by status. Owned by the requests page; UI thread.
#include "platform/toolkit/foundation/change_notifier.h"
#include "verdane/features/connection/filter_sets.h"
#include "verdane/features/connection/minute_rows.h"
#include "verdane/models/app/connection_log.h"
#include "verdane/widgets/staggered_notifier.h"

#include <QHash>
#include <QSet>
#include <list>
#include <memory>
#include <optional>

namespace ks::features {

class ConnectionRows : public tk::ChangeNotifier, public MinuteRows<QString> {
 public:
  static constexpr int kHeldLimit = 4000;
  static constexpr int kIncrementalLimit = 128;
  using RepeatKeyOf = std::function<TrackerRepeatKey(const TrackerInfo&)>;

  ConnectionRows();
  ~ConnectionRows() override;

  // Applies a new version of the log; a log of another lineage starts over in follow mode.
  void update(const ConnectionLog& log);
  // Follows the newest connections again, rebuilt from `log`.
  void follow(const ConnectionLog& log);
  // As `update`, with row refreshes spread until the end of the next frame.
  void catchUp(const ConnectionLog& log);
  // Which held rows are shown, and whether equal keys merge; either may be unset.
  void showWhere(RecordTest<TrackerInfo> rowFilter, RepeatKeyOf repeatKeyOf);

  bool hovered() const { return hovered_; }
  void setHovered(bool hovered);
  bool following() const { return following_; }
  // Only leaves follow mode; `follow` enters it.
  void setFollowing(bool following);
  bool catchingUp() const { return catchingUp_; }

  // The log's live record, else the held one, else none.
  std::optional<TrackerInfo> heldInfoOf(const QString& id) const;
  // The held row's record; the id must be held.
  const TrackerInfo& detailsOf(const QString& id) const;
  // The freshest record of the shown row at a scroll fraction from the bottom.
  std::optional<TrackerInfo> atFraction(double x) const;
  // all (held rows), active, failed: over held rows, shown or not.
  std::vector<std::pair<ConnectionStatus, int>> counts() const;
  // Every held connection in the order first held, as fresh as the log has it.
  QList<TrackerInfo> held() const;
  // Group sizes of the shown members of merged groups of two or more.
  const QHash<QString, int>& repeats() const;
  // Runs in a later frame on the ticker, at most four per frame.
  void later(std::function<void()> callback) { ticker_.schedule(std::move(callback)); }
  // Woken on every update; rows listen to refresh their live numbers.
  widgets::StaggeredNotifier& ticker() { return ticker_; }
  int heldCount() const { return int(heldRows_.size()); }
  int missedCount() const { return int(missed_.size()); }
  bool overflowed() const { return overflowed_; }
  int shownCount() const { return int(shownRows_.size()); }

  int length() const override { return int(shownRows_.size() + minutes_.size()); }
  MinuteRow<QString> rowAt(int index) const override;
  RowKey keyOf(const QString& id) const override { return RowKey::ofText(id); }
  std::optional<int> indexOfKey(const RowKey& key) const override;

  // The time minute labels are measured against; the current time unless a test sets it.
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

  void dispose() override;

 private:
  struct Held {
    QString id;
    TrackerInfo info;
    int64_t start = 0;
    int64_t seq = 0;
  };
  using HeldPtr = std::shared_ptr<Held>;
  struct Minute {
    int64_t minute = 0;
    int count = 0;
  };
  static bool before(const Held& a, const Held& b) { return a.start != b.start ? a.start < b.start : a.seq < b.seq; }
  static size_t lowerBound(const std::vector<HeldPtr>& rows, const Held& h);

  bool isHeld() const { return hovered_ && following_; }
  void open(const ConnectionLog& log, const QString& id, bool incremental);
  HeldPtr hold(const TrackerInfo& info, int64_t seq);
  void count(const TrackerInfo& info, int d);
  std::optional<TrackerInfo> lastOf(const ConnectionLog& log, const Held& row) const;
  void retake(const HeldPtr& row, const TrackerInfo& info, bool incremental);
  bool placedAlike(const TrackerInfo& a, const TrackerInfo& b) const;
  void show(const HeldPtr& row);
  void hide(const HeldPtr& row);
  void place(const HeldPtr& row);
  void removeShown(const Held& row);
  void setRepeats(const std::vector<HeldPtr>& group);
  void reshow();
  void rehold(const ConnectionLog& log);
  void takeMissed(const ConnectionLog& log);
  void release();
  void clearHeld();
  const std::vector<int32_t>& offsets() const;
  size_t minuteIndex(int64_t minute) const;

  widgets::StaggeredNotifier ticker_;
  std::optional<ConnectionLog> currentLog_;
  int64_t logVersion_ = 0;
  bool following_ = true;
  bool hovered_ = false;
  bool catchingUp_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QStringList missed_;
  bool overflowed_ = false;
  // Held rows in the order first held, and by id.
  std::list<HeldPtr> heldOrder_;
  QHash<QString, std::list<HeldPtr>::iterator> heldRows_;
  int activeCount_ = 0;
  int failedCount_ = 0;
  RecordTest<TrackerInfo> rowFilter_;
  RepeatKeyOf repeatKeyOf_;
  std::vector<HeldPtr> shownRows_;
  QSet<QString> shownIds_;
  std::vector<Minute> minutes_;
  mutable std::optional<std::vector<int32_t>> offsets_;
  QHash<TrackerRepeatKey, std::vector<HeldPtr>> repeatGroups_;
  QHash<QString, int> repeatCounts_;
};

}  // namespace ks::features
