/*
 * Builds the general settings page with its rows, and holds the small rules that decide what those
 * rows store or show. A row watches a selected part of a store, and its callback usually goes
 * through one edit helper that copies the current state, changes a field and hands the whole back,
 * so the neighbouring fields survive. Callbacks run after the build and therefore hold a container
 * pointer instead of the watch reference. Those that also need the row's context check that its
 * element is still alive first.
 */
#include "verdane/views/config/general/general_view.h"

#include "platform/base/text_utils.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/features/form/map_edit_view.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/campus_network.h"
#include "verdane/providers/mitm_state.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/config/config_text_item.h"
#include "verdane/views/config/override/general_override.h"
#include "verdane/views/config/general/general_glyphs.h"
#include "verdane/views/config/general/port_form.h"
#include "verdane/views/config/general/user_agents.h"
#include "verdane/views/config/network/on_demand.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

// The user name alone decides whether credentials are drawn. With "ann" stored, switching on keeps
// both fields as they are; with no name, both are drawn together and a stored password is
// replaced. Switching off clears nothing, so switching on again brings back the same pair.
AuthenticationProps switchedAuthentication(AuthenticationProps current, bool enable) {
  current.enable = enable;
  if (enable && current.username.isEmpty()) {
    current.username = generateRandomSecret(8);
    current.password = generateRandomSecret(16);
  }
  return current;
}

// " ann:x " becomes "annx". An entry of ":" becomes empty, which the account row then refuses
// because it does not allow an empty text.
QString normalizedAccount(const QString& text) { return text.trimmed().remove(QLatin1Char(':')); }

// The switch on the page reads as on for `always` alone, so any other stored mode shows as off
// until the user moves it.
FindProcessMode findProcessModeFor(bool on) { return on ? FindProcessMode::always : FindProcessMode::strict; }

QString hostsEntrySubtitle(const AppLocalizations& l, const std::pair<QString, QString>& entry,
                           const OrderedMap<QString, QString>& takeover) {
  QStringList lines{entry.second};
  if (const QString* module = takeover.find(entry.first)) lines << l.mitmChangeReplacedBy(*module);
  return lines.join(QLatin1Char('\n'));
}

// Returned by reference to a local static, so the list is built once and the reference stays valid
// for the rows that use it. The values are milliseconds.
const std::vector<int64_t>& delayTestTimeouts() {
  static const std::vector<int64_t> values{500, 1000, 2000, 5000, 8000};
  return values;
}

const std::vector<LogLevel>& logLevelChoices() {
  static const std::vector<LogLevel> values{LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error, LogLevel::silent};
  return values;
}

// QString::size counts UTF-16 units, so "abc" gives three bullets and a character outside the
// basic plane gives two. An empty password gives an empty text.
QString maskedPassword(const QString& password) { return QString(password.size(), QChar(0x2022)); }

namespace {

template <class N, class F>
void edit(sc::Container& c, const N& provider, F change) {
  // The lambda takes the state by value, so `change` works on a copy and the store receives the
  // finished result. `change` is captured by reference, as are locals in several callers, which
  // relies on update running the function before it returns.
  c.notifier(provider)->update([&](auto state) {
    change(state);
    return state;
  });
}

// A switch over one truth value of a store: `get` reads it, `set` writes it into a copy.
// Providers are descriptors known by their address: held by pointer, never copied.
template <class N, class Get, class Set>
ViewPtr toggleOf(const N& provider, Get get, std::function<QString(const AppLocalizations&)> title, Set set) {
  auto item = mk<widgets::ConfigToggleItem>();
  const N* p = &provider;
  // Both callbacks keep this pointer, so the provider passed in must outlive the row; a temporary
  // would leave it dangling.
  item->select = [p, get](tk::WatchRef& r) { return r.watch(sc::select(*p, get)); };
  item->title = std::move(title);
  item->onChanged = [p, set](sc::Container& c, bool v) { edit(c, *p, [&](auto& s) { set(s, v); }); };
  return item;
}

// One member pointer serves both the read and the write, so a row cannot show one setting and
// change another.
ViewPtr appToggle(bool AppSettingProps::*field, std::function<QString(const AppLocalizations&)> title) {
  return toggleOf(
      appSettingProvider, [field](const AppSettingProps& p) { return p.*field; }, std::move(title),
      [field](AppSettingProps& p, bool v) { p.*field = v; });
}

// Wraps the sections in a single list child. The Builder supplies a context inside the list for
// the insets, and the sections are captured by value because it can run after this function has
// returned.
ViewPtr sectionList(tk::Views sections) {
  return tk::ListView::children({mk<tk::Builder>([sections](tk::BuildContext& bc) -> ViewPtr {
    auto column = mk<tk::Column>(sections);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return mk<tk::Padding>(widgets::pageInsets(bc, ctxx::sectionsTopPadding(bc), ctxx::bottomInset(bc) + 16), column);
  })});
}

// "On demand": the Wi-Fi networks on which the proxy is suspended.
ViewPtr onDemandItem(tk::BuildContext& ctx) {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  return widgets::ListItem::open(mk<tk::Text>(l.onDemand()), [](tk::BuildContext&) -> ViewPtr { return mk<OnDemandView>(); });
}

// The "Core" section: the hosts and system-DNS rows ahead of the general override entries.
ViewPtr coreSection(tk::BuildContext&, tk::Views leading) {
  return generalOverrideSection([](const AppLocalizations& l) { return l.core(); }, std::move(leading));
}

}  // namespace

ViewPtr GeneralView::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const bool authenticating =
      ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& p) { return p.authentication.enable; }));

  tk::Views startup{
      appToggle(&AppSettingProps::autoLaunch, [](const AppLocalizations& t) { return t.autoLaunch(); }),
      appToggle(&AppSettingProps::silentLaunch, [](const AppLocalizations& t) { return t.silentLaunch(); }),
      appToggle(&AppSettingProps::autoRun, [](const AppLocalizations& t) { return t.autoRun(); }),
  };
  // Appended here, not in the initialiser, so that it stands between the automatic start row and
  // the minimise row; a null row would be left out.
  if (ViewPtr onDemand = onDemandItem(ctx)) startup.push_back(onDemand);
  startup.push_back(appToggle(&AppSettingProps::minimizeOnExit, [](const AppLocalizations& t) { return t.minimizeOnExit(); }));

  tk::Views requests{
      mk<UaItem>(),
      appToggle(&AppSettingProps::checkCertificate, [](const AppLocalizations& t) { return t.checkCertificate(); }),
      appToggle(&AppSettingProps::autoCheckUpdate, [](const AppLocalizations& t) { return t.autoCheckUpdate(); }),
  };

  tk::Views inbound{
      mk<PortItem>(),
      toggleOf(
          patchClashConfigProvider, [](const PatchClashConfig& c) { return c.allowLan; },
          [](const AppLocalizations& t) { return t.allowLan(); }, [](PatchClashConfig& c, bool v) { c.allowLan = v; }),
      mk<AuthenticationItem>(),
  };
  // The switch row does not add these rows itself. It writes the store, the watch at the top of
  // this build sees the new value, and the rebuilt page includes or drops them.
  if (authenticating) {
    inbound.push_back(mk<AuthenticationAccountItem>());
    inbound.push_back(mk<AuthenticationPasswordItem>());
  }

  tk::Views connection{
      mk<DelayTestTimeoutItem>(),
      toggleOf(
          patchClashConfigProvider, [](const PatchClashConfig& c) { return c.findProcessMode == FindProcessMode::always; },
          [](const AppLocalizations& t) { return t.alwaysFindProcess(); },
          [](PatchClashConfig& c, bool v) { c.findProcessMode = findProcessModeFor(v); }),
      appToggle(&AppSettingProps::closeConnections, [](const AppLocalizations& t) { return t.autoCloseConnections(); }),
      appToggle(&AppSettingProps::onlyStatisticsProxy, [](const AppLocalizations& t) { return t.onlyStatisticsProxy(); }),
  };

  // These two rows are handed to the core section as its leading rows and are not made into a
  // section of their own.
  tk::Views core{
      mk<HostsItem>(),
      toggleOf(
          networkSettingProvider, [](const NetworkProps& p) { return p.appendSystemDns; },
          [](const AppLocalizations& t) { return t.appendSystemDns(); }, [](NetworkProps& p, bool v) { p.appendSystemDns = v; }),
  };

  tk::Views sections{
      widgets::generateSection(startup, l.startupAndBackground(), false, l.autoRunDesc()),
      widgets::generateSection(requests, l.requestsAndUpdates(), false, l.checkCertificateDesc()),
      widgets::generateSection(inbound, l.inbound(), false, l.authenticationDesc()),
      widgets::generateSection(connection, l.connection()),
      coreSection(ctx, std::move(core)),
  };
  return ui::baseScaffold(l.general(), sectionList(std::move(sections)));
}

ViewPtr LogLevelItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const LogLevel level = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& c) { return c.logLevel; }));
  // The choice callback runs after this build, so it keeps the container and not `ref`, which is a
  // parameter of this call.
  sc::Container* c = &ref.container();
  return widgets::ListItem::options<LogLevel>(
      mk<tk::Text>(l.logLevel()), logLevelChoices(), level, [](const LogLevel& v) { return enumName(v); },
      [c](const LogLevel& v) { edit(*c, patchClashConfigProvider, [v](PatchClashConfig& p) { p.logLevel = v; }); });
}

ViewPtr UaItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const std::optional<QString> ua =
      ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& c) { return c.globalUa; }));
  auto row = widgets::ListItem::open(mk<tk::Text>(l.userAgent()), [](tk::BuildContext&) -> ViewPtr { return mk<UserAgentsView>(); });
  // An unset agent, not an empty one, selects the default text. Agent strings can be long, hence
  // the single line cut with an ellipsis.
  auto subtitle = mk<tk::Text>(ua ? *ua : l.defaultText());
  subtitle->maxLines = 1;
  subtitle->overflow = tk::TextOverflow::ellipsis;
  row->subtitle = subtitle;
  return row;
}

ViewPtr DelayTestTimeoutItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const int64_t timeout = ref.watch(sc::select(appSettingProvider, [](const AppSettingProps& p) { return p.delayTestTimeout; }));
  sc::Container* c = &ref.container();
  // The unit belongs to the label alone: 2000 is shown as "2000 ms" and stored as the number 2000.
  return widgets::ListItem::options<int64_t>(
      mk<tk::Text>(l.delayTestTimeout()), delayTestTimeouts(), timeout,
      [](const int64_t& v) { return QString::number(v) + QStringLiteral(" ms"); },
      [c](const int64_t& v) { edit(*c, appSettingProvider, [v](AppSettingProps& p) { p.delayTestTimeout = v; }); });
}

ViewPtr PortItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const int64_t mixed = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& c) { return c.mixedPort; }));
  auto row = mk<widgets::ListItem>(mk<tk::Text>(l.port()));
  row->subtitle = mk<tk::Text>(QString::number(mixed));
  auto chevron = mk<tessel::GlyphIcon>(widgets::AppGlyphs::chevron());
  chevron->color = ctxx::colorScheme(ctx).onSurfaceVariant;
  row->trailing = chevron;
  // The tap can come after the element is gone, when `at` would dangle. The token shows whether
  // the element still exists without touching it, so it must be tested before `at->mounted()`; the
  // short-circuit keeps that order.
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();
  tk::BuildContext* at = &ctx;
  row->onTap = [life, at] {
    if (life.expired() || !at->mounted()) return;
    rt::spawn(handleShowPortForm(*at), QStringLiteral("ports form"));
  };
  return row;
}

// Uses `ctx` before the first suspension and not after it, so the row may disappear while the
// sheet is open. Whatever the sheet answers is not used here.
QCoro::Task<void> PortItem::handleShowPortForm(tk::BuildContext& ctx) {
  tessel::SheetContentBuilder content = [](tk::BuildContext&) -> ViewPtr { return mk<PortForm>(); };
  rt::Future<std::any> shown = tessel::showFormSheet(content, ctx);
  co_await shown;
}

ViewPtr HostsItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  // This copy serves the count in the subtitle. The page builder further down takes its own
  // reading, and its local of the same name hides this one.
  const OrderedMap<QString, QString> hosts =
      ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& c) { return c.hosts; }));
  const QString title = QStringLiteral("Hosts");
  const QString count = hosts.empty() ? l.none() : l.itemsCount(int(hosts.size()));
  const bool campus = ref.watch(campusNetworkEnabledProvider);
  // Returns before the takeover is watched and without a tap action, so in this mode the row is
  // just a title and a count.
  if (campus) {
    // Campus-network mode writes the hosts itself: shown, never opened.
    auto row = mk<widgets::ListItem>(mk<tk::Text>(title));
    row->subtitle = mk<tk::Text>(count);
    return row;
  }
  // Watched so that the takeover is loaded while the row is shown; the hosts are read at opening,
  // since the row may keep the page builder it was first given.
  ref.watch(mitmTakeoverProvider);
  sc::Container* c = &ref.container();
  const AppLocalizations* texts = &l;
  auto row = widgets::ListItem::open(
      mk<tk::Text>(title),
      [c, texts, title](tk::BuildContext&) -> ViewPtr {
        const OrderedMap<QString, QString> hosts = c->read(patchClashConfigProvider).hosts;
        auto page = mk<features::MapEditView>(
            title, hosts, [](const features::MapEntry& e) { return e.first; },
            [texts, c](const features::MapEntry& e) -> std::optional<QString> {
              // Read as each row is made: the takeover may arrive after the page was built. A
              // failed or pending takeover only hides the module lines.
              OrderedMap<QString, QString> takeover;
              try {
                const auto value = c->read(mitmTakeoverProvider);
                if (value.valueOrNone()) takeover = value.valueOrNone()->hosts;
              } catch (...) {
              }
              // The subtitle is made from the editor's entry `e`, so it follows the address being
              // edited there, not the stored one.
              return hostsEntrySubtitle(*texts, e, takeover);
            });
        page->keyMaxLength = 512;
        page->valueMaxLength = 2048;
        return page;
      },
      [c](const std::any& result) {
        // The pointer form of any_cast gives null instead of throwing when the page closes with no
        // result or one of another type, so leaving without saving writes nothing.
        const auto* saved = std::any_cast<OrderedMap<QString, QString>>(&result);
        if (!saved) return;
        const OrderedMap<QString, QString> next = *saved;
        // Replaces the whole map: entries deleted in the editor disappear from the store, and
        // saving an empty map clears the hosts.
        edit(*c, patchClashConfigProvider, [&](PatchClashConfig& p) { p.hosts = next; });
      });
  row->subtitle = mk<tk::Text>(count);
  return row;
}

ViewPtr AuthenticationItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const bool on = ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& p) { return p.authentication.enable; }));
  sc::Container* c = &ref.container();
  return widgets::ListItem::toggle(mk<tk::Text>(l.authentication()), on, [c](bool v) {
    // The rule is applied to the authentication held by the store at the moment of the tap, not to
    // what this build saw. Switch and drawn credentials go out in one update, so a watcher does
    // not see the switch on with the name still to come.
    edit(*c, networkSettingProvider, [v](NetworkProps& p) { p.authentication = switchedAuthentication(p.authentication, v); });
  });
}

ViewPtr AuthenticationAccountItem::build(tk::BuildContext&) const {
  auto item = mk<ConfigTextItem>();
  item->title = [](const AppLocalizations& l) { return l.account(); };
  item->select = [](tk::WatchRef& ref) {
    return ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& p) { return p.authentication.username; }));
  };
  item->maxLength = 128;
  // As a normaliser, this acts before the empty and unchanged tests, unlike the trimming of the
  // interface name. With "ann" stored, entering "ann:" is no change and writes nothing.
  item->normalize = &normalizedAccount;
  // `name` arrives already normalised, non-empty and different from the value shown, so it is
  // stored as it is.
  item->onChanged = [](sc::Container& c, const QString& name) {
    edit(c, networkSettingProvider, [&](NetworkProps& p) { p.authentication.username = name; });
  };
  return item;
}

ViewPtr AuthenticationPasswordItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const QString password =
      ref.watch(sc::select(networkSettingProvider, [](const NetworkProps& p) { return p.authentication.password; }));
  auto row = mk<widgets::ListItem>(mk<tk::Text>(l.password()));
  // Without a password the row has no subtitle at all, rather than a blank line.
  if (!password.isEmpty()) row->subtitle = mk<tk::Text>(maskedPassword(password));
  sc::Container* c = &ref.container();
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();
  tk::BuildContext* at = &ctx;
  // Captures the password shown by this build, which both fills the dialog and serves as the
  // reference for detecting a change. As in the port row, the life token is tested before the
  // context is touched.
  row->onTap = [life, at, c, password] {
    if (life.expired() || !at->mounted()) return;
    const AppLocalizations& texts = widgets::AppContextExtension::appLocalizations(*at);
    const QString title = texts.password();
    auto dialog = mk<tessel::InputDialog>(title, password);
    dialog->obscureText = true;
    dialog->maxLength = 512;
    dialog->inputFormatters = tessel::limitedFormatters({}, 512);
    // The validator is called while the dialog is open, when the row may be gone. It therefore
    // holds a copy of the title and asks for the current texts instead of keeping the row's
    // reference.
    dialog->validator = [title](const QString& text) -> std::optional<QString> {
      if (text.trimmed().isEmpty()) return currentAppLocalizations().emptyTip(title);
      return std::nullopt;
    };
    // The dialog is shown from the root navigator's context when there is one, with the row's own
    // context as the fallback.
    auto* root = tk::Navigator::maybeOf(*at, true);
    auto pending = tessel::showFloatingDialog(dialog, root ? root->context() : *at);
    // This can run after the row has gone, so it captures the container and the old password but
    // not the row's context. Failure is ruled out before the answer is fetched.
    pending.onSettled([pending, c, password] {
      if (pending.hasError()) return;
      const std::any answer = pending.get();
      // Null when the dialog is dismissed without a text, which leaves the password untouched.
      const auto* text = std::any_cast<QString>(&answer);
      if (!text) return;
      // Surrounding spaces are dropped before the comparison: with "abc" stored, " abc " is no
      // change and " abcd " stores "abcd".
      const QString next = text->trimmed();
      if (next.isEmpty() || next == password) return;
      edit(*c, networkSettingProvider, [&](NetworkProps& p) { p.authentication.password = next; });
    });
  };
  return row;
}

}  // namespace ks::views
