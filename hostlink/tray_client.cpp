#include "hostlink/tray_client.h"
#include "hostlink/tray.h"
#include "platform/base/json.h"
#include <QDir>

namespace ks::hostlink {

namespace {

class NativeTrayHost : public TrayHost {
 public:
  void show(const TrayContent& content) override { showTray(content); }
  void hide() override { hideTray(); }
  bool openMenu() override { return openTrayMenu(); }
  rt::Stream<TraySignal> signalStream() override { return traySignals(); }
};

struct Encoder {
  uint32_t next = 1024;
  QMap<uint32_t, TrayMenuItem> byId;

  std::pair<QList<TrayItem>, Json> encode(const QList<TrayMenuItem>& items) {
    QList<TrayItem> out;
    Json described = Json::array();
    for (const auto& item : items) {
      TrayItem t;
      t.id = next++;
      byId.insert(t.id, item);
      Json children = Json::array();
      std::visit(
          [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, TrayMenuSeparator>) {
              t.kind = TrayItemKind::separator;
            } else if constexpr (std::is_same_v<V, TrayMenuAction>) {
              t.kind = TrayItemKind::action;
              t.label = v.label;
            } else if constexpr (std::is_same_v<V, TrayMenuCheckbox>) {
              t.kind = TrayItemKind::checkbox;
              t.label = v.label;
              t.checked = v.checked;
            } else {
              t.kind = TrayItemKind::submenu;
              t.label = v.label;
              auto [kids, kidsJson] = encode(v.children);
              t.children = kids;
              children = kidsJson;
            }
          },
          item.value);
      described.push_back(Json{{"id", t.id},
                               {"kind", enumName(t.kind).toStdString()},
                               {"label", t.label.toStdString()},
                               {"checked", t.checked},
                               {"children", children}});
      out.append(t);
    }
    return {out, described};
  }
};

}  // namespace

std::shared_ptr<TrayHost> nativeTrayHost() { return std::make_shared<NativeTrayHost>(); }

EncodedTray encodeTray(const TrayDescription& wanted) {
  Encoder e;
  auto [items, described] = e.encode(wanted.items);
  Json fingerprint{{"icon", wanted.icon.assetPath.toStdString()}, {"tooltip", wanted.tooltip.toStdString()}, {"items", described}};
  return EncodedTray{items, e.byId, QString::fromStdString(fingerprint.dump())};
}

struct Tray::State {
  Options options;
  Broadcast<TrayEvent> events;
  std::optional<rt::StreamSubscription> subscription;
  QMap<uint32_t, TrayMenuItem> byId;
  std::optional<QString> fingerprint;
  QString title;
  bool visible = false;
  std::shared_ptr<rt::SerialChain> chain = std::make_shared<rt::SerialChain>(QStringLiteral("tray"));

  void onSignal(const TraySignal& signal) {
    switch (signal.kind) {
      case TraySignalKind::iconActivated:
        events.publish(TrayEvent::iconActivated);
        return;
      case TraySignalKind::menuRequested:
        events.publish(TrayEvent::menuRequested);
        return;
      case TraySignalKind::itemSelected:
        break;
    }
    auto it = byId.constFind(signal.itemId);
    if (it == byId.constEnd()) return;
    TrayMenuItem item = *it;  // the function may replace the menu
    bool ran = false;
    if (auto* a = std::get_if<TrayMenuAction>(&item.value)) {
      if (a->onSelected) a->onSelected();
      ran = true;
    } else if (auto* c = std::get_if<TrayMenuCheckbox>(&item.value)) {
      if (c->onToggled) c->onToggled();
      ran = true;
    }
    if (ran) events.publish(TrayEvent::menuItemSelected);
  }

  void listen(const std::shared_ptr<State>& self) {
    if (subscription) return;
    std::weak_ptr<State> weak = self;
    subscription = options.host->signalStream().listen([weak](const TraySignal& s) {
      if (auto st = weak.lock()) st->onSignal(s);
    });
  }
};

Tray::Tray(Options options) : s_(std::make_shared<State>()) { s_->options = std::move(options); }

Tray::~Tray() {
  if (s_->subscription) s_->subscription->cancel();
}

bool Tray::isVisible() const { return s_->visible; }

Broadcast<TrayEvent>& Tray::events() {
  s_->listen(s_);
  return s_->events;
}

QCoro::Task<> Tray::show(TrayDescription wanted) {
  auto s = s_;
  // The failure goes to this caller only: the chain would log every refused show (a desktop
  // without a notification area refuses each one).
  auto failed = std::make_shared<std::exception_ptr>();
  std::function<QCoro::Task<>()> step = [s, failed, wanted = std::move(wanted)]() -> QCoro::Task<> {
    EncodedTray encoded = encodeTray(wanted);
    if (s->visible && s->fingerprint == encoded.fingerprint) {
      s->byId = encoded.byId;
      co_return;
    }
    s->listen(s);
    TrayContent content;
    content.id = s->options.stableId;
    content.image.assetPath = QDir(s->options.assetsFolder).filePath(wanted.icon.assetPath);
    content.image.flag = false;
    content.image.size = 16;
    content.image.placement = wanted.icon.position == TrayIconPosition::trailing ? TrayIconPlacement::trailing
                                                                               : TrayIconPlacement::leading;
    content.tooltip = wanted.tooltip;
    content.title = s->title;
    content.items = encoded.items;
    try {
      s->options.host->show(content);
    } catch (const HostLinkTextError& e) {
      s->fingerprint.reset();
      *failed = std::make_exception_ptr(TrayException(e.message()));
      co_return;
    } catch (...) {
      s->fingerprint.reset();
      *failed = std::current_exception();
      co_return;
    }
    s->byId = encoded.byId;
    s->fingerprint = encoded.fingerprint;
    s->visible = true;
  };
  auto queued = s_->chain->run<void>(std::move(step));
  co_await std::move(queued);
  if (*failed) std::rethrow_exception(*failed);
}

QCoro::Task<> Tray::hide() {
  auto s = s_;
  std::function<QCoro::Task<>()> step = [s]() -> QCoro::Task<> {
    s->byId.clear();
    s->fingerprint.reset();
    s->title.clear();
    if (s->visible) {
      s->visible = false;
      s->options.host->hide();
    }
    co_return;
  };
  auto queued = s_->chain->run<void>(std::move(step));
  co_await std::move(queued);
}

QCoro::Task<> Tray::openMenu() {
  auto s = s_;
  std::function<QCoro::Task<>()> step = [s]() -> QCoro::Task<> {
    if (s->visible) s->options.host->openMenu();
    co_return;
  };
  auto queued = s_->chain->run<void>(std::move(step));
  co_await std::move(queued);
}

}  // namespace ks::hostlink
