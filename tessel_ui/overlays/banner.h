#pragma once
// In-app banners: the host that queues, merges and times the notices of the application, and the
// cards that drop in at the top of the window.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme/color_scheme.h"

#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tessel {

// How serious a banner's notice is.
enum class BannerLevel { info, success, warning, error };

// The card's tint for a level; none keeps the card's surface colour.
std::optional<Color> bannerFillOf(BannerLevel level, const ColorScheme& scheme);
// The text colour for a level.
Color bannerContentOf(BannerLevel level, const ColorScheme& scheme);

// One notice as the host queues it; ids are serial per host.
struct BannerMessage {
  int id = 0;
  QString text;
  BannerLevel level = BannerLevel::info;
  std::function<void()> onTap;
  // The same notice raised again: equal texts and levels.
  bool repeats(const BannerMessage& o) const { return text == o.text && level == o.level; }
  // How long the banner stays: 3 s (info, success), 5 s (warning), 6 s (error); at least 6 s with a tap action.
  tk::Duration duration() const;
};

// A banner on screen: visible, or leaving (still laid out while it animates out).
struct BannerEntry {
  BannerMessage message;
  bool visible = true;
  int id() const { return message.id; }
};

// Wraps the application content and shows its banners over it: up to three in a column when
// stacked, else one at a time.
class BannerHost : public tk::StatefulView {
 public:
  BannerHost(bool stacked, double topOffset, tk::ViewPtr child)
      : stacked(stacked), topOffset(topOffset), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  // The state of the nearest enclosing host, or null.
  static class BannerHostState* maybeOf(tk::BuildContext& ctx);
  bool stacked;
  double topOffset;  // below the view's top inset
  tk::ViewPtr child;
};

// The queue, the banners on screen and their timers; owned by the host's element. Timer and
// animation callbacks look their id up first, so late ones do nothing.
class BannerHostState : public tk::State<BannerHost> {
 public:
  // Queues a banner (an empty text does nothing); a notice already shown or waiting is merged.
  void show(const QString& text, BannerLevel level, std::function<void()> onTap = {});

  // What is on screen, newest first, and what waits, oldest first.
  const std::vector<BannerEntry>& entries() const { return entries_; }
  const std::deque<BannerMessage>& queue() const { return queue_; }
  std::optional<int> draggingId() const { return draggingId_; }
  // Changes whenever the entries are replaced.
  tk::Listenable& entriesChanged() { return entriesChanged_; }

  // Called by the banners.
  void remove(int id);
  void dismiss(int id);
  void setDragging(int id, bool dragging);

  tk::ViewPtr build(tk::BuildContext& ctx) override;
  void dispose() override;

  static constexpr int kMaxQueued = 8;
  static constexpr tk::Duration kHoldTime = tk::ms(3150);

 private:
  bool merge(const BannerMessage& m);
  void trimBuffer();
  void processQueue();
  void startTimers(const BannerMessage& m);
  void cancelTimersOf(int id);
  void cancelTimers();
  void resumeTimers();
  void hide(int id);
  void publish(std::vector<BannerEntry> next);
  int visibleCount() const;

  std::vector<BannerEntry> entries_;
  tk::ChangeNotifier entriesChanged_;
  std::deque<BannerMessage> queue_;
  std::map<int, rt::Timer> hideTimers_, holdTimers_;
  std::set<int> holdElapsed_;
  int nextId_ = 0;
  std::optional<int> draggingId_;
  bool disposed_ = false;
};

// The width of banners in a host `hostWidth` wide: 16 less, within 0 to 556.
double bannerWidthFor(double hostWidth);
// The top of the banner area: the view's top inset plus the offset, at least 8.
double bannerTopFor(double topInset, double topOffset);
// The offset a downward drag of `raw` pixels moves a banner: resisted, always below 40.
double resistedBannerDrag(double raw);

}  // namespace tessel
