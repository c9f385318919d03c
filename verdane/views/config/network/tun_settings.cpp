#include "verdane/views/config/network/tun_settings.h"

#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "tessel_ui/overlays/common_button.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/views/config/network/network_sections.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/validators.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using Key = TunOverrideKey;
using Pair = OverridePair<TunOverrideKey, ProfileTun>;

const QList<TunOverrideKey>& offeredTunKeys() {
  static const QList<Key> keys{Key::mtu,        Key::congestionController, Key::strictRoute, Key::routeAddress,
                               Key::routeExcludeAddress, Key::dnsHijack,   Key::udpTimeout,  Key::disableIcmpForwarding};
  return keys;
}

std::optional<QString> tunNumberItemIssue(const AppLocalizations& l, const QString& label, const QString& text, int64_t min,
                                          int64_t max) {
  bool ok = false;
  const qlonglong n = text.trimmed().toLongLong(&ok);
  if (!ok) return l.numberTip(label);
  if (n < min || n > max) return l.numberRangeTip(label, QString::number(min), QString::number(max));
  return std::nullopt;
}

namespace {

// A list of whole numbers edited as texts, each checked against the bounds.
class NumbersOverrideField final : public OverrideField<Key, ProfileTun> {
 public:
  NumbersOverrideField(QList<int64_t> ProfileTun::*member, int64_t min, int64_t max) : member(member), min(min), max(max) {}
  ViewPtr build(const OverrideTarget<Key, ProfileTun>& target, ViewPtr remove, LabelFn label) const override {
    auto row = mk<ConfigListEditItem>();
    auto m = member;
    row->value = [target, m](tk::WatchRef& ref) {
      return target.selectModel(ref, [m](const ProfileTun& t) {
        QStringList out;
        for (int64_t n : t.*m) out << QString::number(n);
        return out;
      });
    };
    row->title = label;
    row->maxLength = int(QString::number(max).size());
    const int64_t lo = min, hi = max;
    row->itemValidator = [label, lo, hi](const QString& text, const AppLocalizations& l) {
      return tunNumberItemIssue(l, label(l), text, lo, hi);
    };
    row->onChanged = [target, m, lo, hi](sc::Container& c, const QStringList& items) {
      QList<int64_t> numbers;
      for (const QString& item : items) {
        bool ok = false;
        const qlonglong n = item.trimmed().toLongLong(&ok);
        if (!ok || n < lo || n > hi) return;  // the editor's check let nothing else through
        numbers << n;
      }
      target.update(c, [&](const Pair& pair) {
        Pair next = pair;
        next.model.*m = numbers;
        return next;
      });
    };
    row->leading = std::move(remove);
    return row;
  }
  ProfileTun reset(const ProfileTun& model, const ProfileTun& defaults) const override {
    ProfileTun next = model;
    next.*member = defaults.*member;
    return next;
  }
  QList<int64_t> ProfileTun::*member;
  int64_t min, max;
};

OverrideFieldPtr<Key, ProfileTun> numbersField(QList<int64_t> ProfileTun::*member, int64_t min, int64_t max) {
  return std::make_shared<NumbersOverrideField>(member, min, max);
}

std::function<std::function<bool(const QString&)>(tk::WatchRef&)> tunCongestionAvailable() {
  return [](tk::WatchRef& ref) -> std::function<bool(const QString&)> {
    const CoreCapabilities caps = ref.watch(coreCapabilitiesStateProvider);
    return [caps](const QString& name) { return caps.supportsTunCongestionController(name); };
  };
}

class TunOverrideSpec final : public OverrideSpec<Key, ProfileTun> {
 public:
  explicit TunOverrideSpec(OverrideTarget<Key, ProfileTun> target) : target_(std::move(target)) {}
  const OverrideTarget<Key, ProfileTun>& target() const override { return target_; }
  QList<Key> values() const override { return offeredTunKeys(); }
  ProfileTun defaults() const override { return ProfileTun{}; }

  QString label(Key key, const AppLocalizations& l) const override {
    switch (key) {
      case Key::mtu: return QStringLiteral("MTU");
      case Key::congestionController: return l.congestionController();
      case Key::strictRoute: return l.strictRoute();
      case Key::routeAddress: return l.routeAddress();
      case Key::routeExcludeAddress: return l.routeExcludeAddress();
      case Key::dnsHijack: return l.dnsHijacking();
      case Key::udpTimeout: return l.udpTimeout();
      case Key::disableIcmpForwarding: return l.disableIcmpForwarding();
      case Key::gso: return QStringLiteral("GSO");
      case Key::includeInterface: return l.includeInterface();
      case Key::excludeInterface: return l.excludeInterface();
      case Key::includeUid: return l.includeUid();
      case Key::excludeUid: return l.excludeUid();
      case Key::excludeSrcPort: return l.excludeSrcPort();
      case Key::excludeDstPort: break;
    }
    return l.excludeDstPort();
  }

  LabelFn description(Key key) const override {
    switch (key) {
      case Key::congestionController: return [](const AppLocalizations& l) { return l.congestionControllerDesc(); };
      case Key::strictRoute: return [](const AppLocalizations& l) { return l.strictRouteDesc(); };
      case Key::dnsHijack: return [](const AppLocalizations& l) { return l.dnsHijackDesc(); };
      case Key::udpTimeout: return [](const AppLocalizations& l) { return l.udpTimeoutDesc(); };
      case Key::disableIcmpForwarding: return [](const AppLocalizations& l) { return l.disableIcmpForwardingDesc(); };
      case Key::includeInterface: return [](const AppLocalizations& l) { return l.includeInterfaceDesc(); };
      default: return {};
    }
  }

  QStringList notesOf(tk::WatchRef& ref, const QList<Key>& keys, const AppLocalizations& l) const override {
    if (!keys.contains(Key::routeExcludeAddress)) return {};
    const auto takeover = ref.watch(mitmTakeoverProvider);
    const auto& taken = takeover.valueOrNone();
    if (!taken) return {};
    const QString* module = taken->keys.find(MitmNetworkKey::routeExcludeAddress);
    if (!module) return {};
    return {l.routeExcludeAddress() + QStringLiteral(": ") + l.mitmChangeReplacedBy(*module)};
  }

  OverrideFieldPtr<Key, ProfileTun> fieldOf(Key key) const override {
    auto cidr = [](const QString& text, const AppLocalizations& l) { return widgets::validateCidr(text, l); };
    switch (key) {
      case Key::mtu: return numberField<Key, ProfileTun>(&ProfileTun::mtu, 1280, 65535, 10);
      case Key::congestionController: {
        auto f = std::make_shared<OptionsOverrideField<Key, ProfileTun, QString>>();
        std::tie(f->read, f->write) = memberAccess<Key, ProfileTun, QString>(&ProfileTun::congestionController);
        f->options = {QStringLiteral("cubic"), QStringLiteral("reno"), QStringLiteral("bbr"), QStringLiteral("bbr3")};
        f->filter = tunCongestionAvailable();
        return f;
      }
      case Key::strictRoute: return toggleField<Key, ProfileTun>(&ProfileTun::strictRoute);
      case Key::routeAddress: return listField<Key, ProfileTun>(&ProfileTun::routeAddress, 64, cidr);
      case Key::routeExcludeAddress: return listField<Key, ProfileTun>(&ProfileTun::routeExcludeAddress, 64, cidr);
      case Key::dnsHijack: return listField<Key, ProfileTun>(&ProfileTun::dnsHijack, 255);
      case Key::udpTimeout: return numberField<Key, ProfileTun>(&ProfileTun::udpTimeout, 1, 2147483647, 10);
      case Key::disableIcmpForwarding: return toggleField<Key, ProfileTun>(&ProfileTun::disableIcmpForwarding);
      case Key::gso: return toggleField<Key, ProfileTun>(&ProfileTun::gso);
      case Key::includeInterface: return listField<Key, ProfileTun>(&ProfileTun::includeInterface, 64);
      case Key::excludeInterface: return listField<Key, ProfileTun>(&ProfileTun::excludeInterface, 64);
      case Key::includeUid: return numbersField(&ProfileTun::includeUid, 0, 4294967295LL);
      case Key::excludeUid: return numbersField(&ProfileTun::excludeUid, 0, 4294967295LL);
      case Key::excludeSrcPort: return numbersField(&ProfileTun::excludeSrcPort, 1, 65535);
      case Key::excludeDstPort: break;
    }
    return numbersField(&ProfileTun::excludeDstPort, 1, 65535);
  }

  QString title(const AppLocalizations& l) const override { return l.tun(); }
  tessel::IllustrationPtr illustration() const override {
    return widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::tun);
  }

 private:
  OverrideTarget<Key, ProfileTun> target_;
};

OverrideTarget<Key, ProfileTun> appTunTarget() {
  PatchOverrideTarget<Key, ProfileTun> t;
  t.read = [](const PatchClashConfig& c) { return Pair{c.tunOverrideKeys, c.tunOverride}; };
  t.write = [](const PatchClashConfig& c, const Pair& pair) {
    PatchClashConfig next = c;
    next.tunOverride = pair.model;
    next.tunOverrideKeys = pair.keys;
    return next;
  };
  t.description = [](const AppLocalizations& l) { return l.tunOverrideDesc(); };
  return t;
}

OverrideTarget<Key, ProfileTun> profileTunTarget(int64_t profileId) {
  ProfileOverrideTarget<Key, ProfileTun> t;
  t.profileId = profileId;
  t.read = [](const ProfileOverrides& o) { return Pair{o.tunOverrideKeys, o.tun}; };
  t.write = [](const ProfileOverrides& o, const Pair& pair) {
    ProfileOverrides next = o;
    next.tun = pair.model;
    next.tunOverrideKeys = pair.keys;
    return next;
  };
  t.description = [](const AppLocalizations& l) { return l.profileTunSettingsDesc(); };
  return t;
}

}  // namespace

TunOverrideSpecPtr appTunOverrideSpec() { return std::make_shared<TunOverrideSpec>(appTunTarget()); }

TunOverrideSpecPtr profileTunOverrideSpec(int64_t profileId) {
  return std::make_shared<TunOverrideSpec>(profileTunTarget(profileId));
}

ViewPtr TunSection::build(tk::BuildContext&) const {
  auto bypass = mk<tk::KeyedSubtree>(tk::valueKey(QStringLiteral("bypassPrivateRoute")), bypassPrivateRouteItem());
  return mk<OverrideSection<Key, ProfileTun>>([](const AppLocalizations& l) { return l.tun(); }, appTunOverrideSpec(),
                                              tk::Views{bypass});
}

ViewPtr TunView::build(tk::BuildContext&) const { return mk<OverrideView<Key, ProfileTun>>(profileTunOverrideSpec(profileId)); }

}  // namespace ks::views
