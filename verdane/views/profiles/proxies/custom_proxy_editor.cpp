/*
 * Shows the form for one custom proxy and keeps the draft in customProxyProvider, so the rows,
 * pickers, link dialog and save code work on the same value. Edits read the current draft, change
 * one part and put it back; a listener then asks the core to check a changed definition after a
 * short delay. Which optional rows are on screen is tracked beside the draft, and
 * withShownOptions() folds the still-empty ones back into it. Saving repeats the checks against
 * stored data, stores the draft and closes the sheet, or reports the issues and reveals the first
 * row at fault. Coroutines and delayed callbacks hold a shared alive flag and test it before they
 * change the form's state.
 */
#include "verdane/views/profiles/proxies/custom_proxy_editor.h"

#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/theme/scopes.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/common/storage/ids.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "tessel_ui/controls/animated_entries.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/desktop/launchers.h"
#include "verdane/features/form/custom_issues.h"
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/form_row.h"
#include "verdane/features/form/nested_form_sheet.h"
#include "verdane/features/form/pick_in_sheet.h"
#include "verdane/features/form/quick_edit.h"
#include "verdane/features/form/selection_sheet.h"
#include "verdane/l10n/l10n.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/custom_naming.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/services.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_value.h"
#include "verdane/widgets/nested_sheets.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/providers/import_custom.h"
#include "verdane/views/profiles/proxies/proxy_field_pages.h"
#include "verdane/views/profiles/proxies/share_link_dialog.h"
#include "verdane/views/profiles/proxies/share_link_edit.h"

#include <algorithm>
#include <any>
#include <map>

namespace ks::views {

namespace ctxx = tessel::BuildContextExtension;
using F = ProxyField;

// Gives the input limit in characters for a field, or in digits for a number field. It also goes
// to the list and map pages. textRow() does not use it for secrets, which have their own limit of
// 512.
int proxyFieldMaxLength(ProxyField field) {
  switch (field) {
    case F::username: return 128;
    case F::interfaceName:
    case F::alpn:
    case F::ip:
    case F::ipv6:
    case F::allowedIps: return 64;
    case F::dns:
    case F::wsPath:
    case F::httpPath:
    case F::h2Path:
    case F::xhttpPath:
    case F::mekyaUrl:
    case F::pluginPath: return 2048;
    // Ten digits fit easily into the 64-bit integer that textRow() parses, so a number typed
    // within this limit cannot overflow there.
    default: return ProxyFieldExt::kind(field) == ProxyFieldKind::number ? 10 : 512;
  }
}

// Decides which of a type's own fields go under the authentication header, and which options
// sectionOf() files there. The plugin and obfs passwords are not in the list, so as options they
// fall under Section::other with the rest of their group.
bool isCredentialField(ProxyField f) {
  switch (f) {
    case F::username:
    case F::password:
    case F::uuid:
    case F::psk:
    case F::key:
    case F::privateKey:
    case F::publicKey:
    case F::privateKeyPassphrase:
    case F::preSharedKey:
    case F::authStr: return true;
    default: return false;
  }
}

// Some fields share a label on purpose of the switch: authStr reads like password, psk like
// preSharedKey, and servername like sni. A label therefore cannot serve as a key; rows are
// identified by key path or by the enum value.
QString proxyFieldLabel(const AppLocalizations& l, ProxyField f) {
  switch (f) {
    case F::username: return l.username();
    case F::password: return l.password();
    case F::uuid: return QStringLiteral("UUID");
    case F::psk: return l.preSharedKey();
    case F::key: return l.secretKey();
    case F::privateKey: return l.privateKey();
    case F::publicKey: return l.publicKey();
    case F::privateKeyPassphrase: return l.privateKeyPassphrase();
    case F::preSharedKey: return l.preSharedKey();
    case F::authStr: return l.password();
    case F::cipher: return l.cipher();
    case F::alterId: return QStringLiteral("Alter ID");
    case F::protocol: return l.protocol();
    case F::obfs: return l.obfs();
    case F::transport: return l.transport();
    case F::up: return l.uploadBandwidth();
    case F::down: return l.downloadBandwidth();
    case F::network: return l.network();
    case F::flow: return QStringLiteral("Flow");
    case F::wsPath: return QStringLiteral("WebSocket Path");
    case F::wsHost: return QStringLiteral("WebSocket Host");
    case F::wsHeaders: return l.transportHeaders(QStringLiteral("WebSocket"));
    case F::wsMaxEarlyData: return QStringLiteral("Max Early Data");
    case F::wsEarlyDataHeaderName: return QStringLiteral("Early Data Header");
    case F::wsHttpUpgrade: return QStringLiteral("HTTPUpgrade");
    case F::wsHttpUpgradeFastOpen: return QStringLiteral("HTTPUpgrade Fast Open");
    case F::httpMethod: return QStringLiteral("HTTP Method");
    case F::httpPath: return QStringLiteral("HTTP Path");
    case F::httpHost: return QStringLiteral("HTTP Host");
    case F::httpHeaders: return l.transportHeaders(QStringLiteral("HTTP"));
    case F::h2Host: return QStringLiteral("HTTP/2 Host");
    case F::h2Path: return QStringLiteral("HTTP/2 Path");
    case F::grpcServiceName: return QStringLiteral("gRPC Service Name");
    case F::xhttpPath: return QStringLiteral("XHTTP Path");
    case F::xhttpHost: return QStringLiteral("XHTTP Host");
    case F::mkcpSeed: return QStringLiteral("mKCP Seed");
    case F::mkcpHeader: return QStringLiteral("mKCP Header");
    case F::mekyaUrl: return QStringLiteral("Mekya URL");
    case F::headers: return l.requestHeaders();
    case F::tls:
    case F::pluginTls: return QStringLiteral("TLS");
    case F::sni:
    case F::servername: return QStringLiteral("SNI");
    case F::alpn: return QStringLiteral("ALPN");
    case F::skipCertVerify:
    case F::pluginSkipCertVerify: return l.skipCertVerify();
    case F::clientFingerprint: return l.clientFingerprint();
    case F::realityPublicKey: return QStringLiteral("Reality Public Key");
    case F::realityShortId: return QStringLiteral("Reality Short ID");
    case F::plugin: return l.plugin();
    case F::pluginMode: return l.pluginMode();
    case F::pluginHost: return l.pluginHost();
    case F::pluginPath: return l.pluginPath();
    case F::pluginUsername: return l.pluginUsername();
    case F::pluginPassword: return l.pluginPassword();
    case F::pluginVersion:
    case F::version: return l.protocolVersion();
    case F::pluginVersionHint: return QStringLiteral("TLS Version");
    case F::pluginRestlsScript: return QStringLiteral("Restls Script");
    case F::pluginKey: return l.secretKey();
    case F::pluginCrypt: return l.pluginCipher();
    case F::pluginMux: return QStringLiteral("Mux");
    case F::udpOverTcp: return QStringLiteral("UDP over TCP");
    case F::protocolParam: return l.protocolParam();
    case F::obfsParam: return l.obfsParam();
    case F::obfsPassword:
    case F::obfsSecret: return l.obfsPassword();
    case F::obfsMode: return l.obfsMode();
    case F::obfsHost: return l.obfsHost();
    case F::ports: return l.portHopping();
    case F::hopInterval: return l.hopInterval();
    case F::congestionController: return l.congestionControl();
    case F::udpRelayMode: return l.udpRelayMode();
    case F::reduceRtt: return QStringLiteral("0-RTT");
    case F::ip: return QStringLiteral("IPv4");
    case F::ipv6: return QStringLiteral("IPv6");
    case F::allowedIps: return l.allowedIps();
    case F::dns: return QStringLiteral("DNS");
    case F::remoteDnsResolve: return l.remoteDnsResolve();
    case F::mtu: return QStringLiteral("MTU");
    case F::tfo: return QStringLiteral("TCP Fast Open");
    case F::mptcp: return QStringLiteral("MPTCP");
    case F::interfaceName: return l.interfaceName();
    case F::routingMark: return l.routingMark();
    case F::ipVersion: return l.ipVersion();
  }
  // Reached for a value without a case above, which then gets an empty title. The switch has no
  // default, so a compiler with switch warnings on can point at a newly added field.
  return {};
}

// Works out which option rows to show when the form opens and after a fill from a link. It walks
// options(), so the result keeps that order and leaves out a remembered empty option that the
// proxy's type does not offer.
QList<ProxyField> shownFieldsOf(const CustomProxy& proxy) {
  QList<ProxyField> out;
  for (ProxyField f : proxy.options())
    if (proxy.valueOf(f) || proxy.emptyOptions.contains(f)) out.append(f);
  return out;
}

// True when a pasted definition brings no name and the draft has one. With an empty link name and
// the draft named "Home" the form keeps "Home"; if both are empty it returns false and
// fillFromLink() goes through the import naming instead.
bool linkTakesCurrentName(const Json& definition, const QString& currentName) {
  return definitionText(definition, "name").isEmpty() && !currentName.isEmpty();
}

// Returns a copy whose emptyOptions are rebuilt from the rows on screen, so that an added but
// unfilled row is still there when the proxy is opened again. Say sni, alpn and dns are shown, sni
// has a value, alpn was never filled and dns was filled and then cleared: emptyOptions becomes
// just alpn.
CustomProxy withShownOptions(const CustomProxy& proxy, const QList<ProxyField>& shown, const std::set<ProxyField>& untouched) {
  CustomProxy out = proxy;
  // Starting from an empty set matters: a row that was removed or has since got a value would
  // otherwise stay remembered as empty.
  out.emptyOptions = {};
  for (ProxyField f : shown)
    if (!proxy.valueOf(f) && untouched.count(f)) out.emptyOptions.insert(f);
  return out;
}

namespace {

// The order of these values is the order of the groups in the add-option sheet, because
// addOption() collects the fields in a std::map keyed by Section.
enum class Section { authentication, transport, tls, other, connection };

Section sectionOf(ProxyField f) {
  // Credentials are sorted out first, so the switch below does not need to list them.
  if (isCredentialField(f)) return Section::authentication;
  switch (f) {
    case F::network: case F::flow: case F::wsPath: case F::wsHost: case F::wsHeaders: case F::wsMaxEarlyData:
    case F::wsEarlyDataHeaderName: case F::wsHttpUpgrade: case F::wsHttpUpgradeFastOpen: case F::httpMethod:
    case F::httpPath: case F::httpHost: case F::httpHeaders: case F::h2Host: case F::h2Path: case F::grpcServiceName:
    case F::xhttpPath: case F::xhttpHost: case F::mkcpSeed: case F::mkcpHeader: case F::mekyaUrl: return Section::transport;
    case F::tls: case F::sni: case F::servername: case F::alpn: case F::skipCertVerify: case F::clientFingerprint:
    case F::realityPublicKey: case F::realityShortId: return Section::tls;
    case F::tfo: case F::mptcp: case F::interfaceName: case F::routingMark: case F::ipVersion: return Section::connection;
    // A field with no group of its own lands here, so a new option still shows up in the add sheet
    // without a change to this switch.
    default: return Section::other;
  }
}

QString sectionLabel(const AppLocalizations& l, Section s) {
  switch (s) {
    case Section::authentication: return l.authentication();
    case Section::transport: return l.transport();
    case Section::tls: return QStringLiteral("TLS");
    case Section::other: return l.other();
    case Section::connection: return l.connection();
  }
  return {};
}

// Turns a JSON value into the text of an input or a picker row. A string comes back as it is and
// the number 443 becomes "443"; a missing value, null, a boolean, an array or an object gives an
// empty string, which the rows treat as unset.
QString textValue(const std::optional<Json>& v) {
  if (!v || v->is_null()) return {};
  if (v->is_string()) return toQ(v->get<std::string>());
  if (v->is_number()) return toQ(v->dump());
  return {};
}

// Picks the issues that a new proxy would show from the start, before the user had a chance to
// fill anything in. issuesOf() holds them back until a save was tried; duplicate and reserved
// names are not among them and show at once.
bool hidesBeforeSave(const CustomIssue& issue) {
  return std::holds_alternative<EmptyNameIssue>(issue) || std::holds_alternative<CoreRejectedIssue>(issue) ||
         std::holds_alternative<NoProxySourceIssue>(issue);
}

class EditCustomProxyViewState : public tk::State<EditCustomProxyView> {
 public:
  // Sets the form up once. The work is done here rather than at construction because it needs the
  // context to find the provider container.
  void didChangeDependencies() override {
    // This hook can run more than once. A second pass would reset shown_ and subscribe again, so a
    // container already found ends it.
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    const CustomProxy proxy = container_->read(customProxyProvider);
    // An id of -1 marks a proxy that was not stored yet. The flag is taken once and stays true
    // after a save has given the draft its real id.
    isNew_ = proxy.id == -1;
    shown_ = shownFieldsOf(proxy);
    // Options remembered as empty start out as untouched, so that saving without filling them in
    // keeps them remembered.
    for (ProxyField f : proxy.emptyOptions)
      if (!proxy.valueOf(f)) untouched_.insert(f);
    auto alive = alive_;
    // Lets the surrounding sheet start the same save as the page's own button. The callback may be
    // held longer than this state lives, so it tests the alive flag first.
    features::NestedFormSheet::bindSave(context(), [this, alive]() -> QCoro::Task<void> {
      if (*alive) co_await handleSave();
    });
    sub_ = std::make_unique<sc::Subscription>(container_->listen(customProxyProvider, [this, alive](const auto& previous, const CustomProxy& next) {
      if (!*alive) return;
      // A field that has got a value is no longer untouched, even if it is cleared later. The loop
      // takes the iterator that erase() returns, since the erased one is no longer valid.
      for (auto it = untouched_.begin(); it != untouched_.end();) it = next.valueOf(*it) ? untouched_.erase(it) : std::next(it);
      // A change to emptyOptions or the id alone leaves the definition equal, so it does not cost
      // another question to the core.
      if (!previous || previous->definition != next.definition) scheduleValidate();
    }));
    // The draft is checked once on opening too, since the listener above reacts to later changes.
    scheduleValidate();
  }

  void dispose() override {
    *alive_ = false;
    // The flag is cleared before the timer, the subscription and the controllers go, so a callback
    // or coroutine that resumes afterwards sees it and stops.
    timer_ = rt::Timer();
    sub_.reset();
    controllers_.clear();
  }

  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) { return buildWith(ctx, ref); });
  }

 private:
  // Reads the draft afresh on each call. Code that has waited for something should call it again
  // instead of using an earlier copy, or it would write back over edits made in the meantime.
  CustomProxy held() const { return container_->read(customProxyProvider); }
  // Replaces the whole draft, so callers pass a changed copy of held(). A changed definition also
  // sets off the delayed core check through the listener.
  void hold(const CustomProxy& p) { container_->notifier(customProxyProvider)->setState(p); }

  // Waits 400 ms before asking the core and puts the new timer in the place of the last one, so
  // the check follows a pause in typing rather than each keystroke.
  void scheduleValidate() {
    auto alive = alive_;
    timer_ = rt::Timer::once(400, [this, alive] {
      if (*alive) rt::spawn(validate(), QStringLiteral("check a custom proxy"));
    });
  }

  // Asks the core about the draft for the banner and keeps its answer in coreMessage_. It blocks
  // nothing: saveChecked() asks again before storing.
  QCoro::Task<void> validate() {
    auto alive = alive_;
    // Numbers the requests so that a late answer can be recognised. If request 1 returns after
    // request 2 has begun, 1 no longer equals validateSeq_ and its answer is dropped.
    const int seq = ++validateSeq_;
    const Json definition = held().definition;
    std::optional<QString> message;
    try {
      core::CoreController* core = container_->read(core::coreHandlerProvider);
      auto asking = core->validateProxies({definition});
      const QMap<int64_t, QString> verdict = co_await std::move(asking);
      // One definition was sent, so its verdict can be under index 0. No entry there means that
      // the core had no objection, and message stays empty, which clears an older complaint.
      if (verdict.contains(0)) message = verdict.value(0);
    } catch (...) {
      // A core that cannot answer accepts.
    }
    // An unchanged message ends here as well, which saves a rebuild of the form.
    if (!*alive || seq != validateSeq_ || message == coreMessage_) co_return;
    setState([&] { coreMessage_ = message; });
  }

  // Collects the issues for the banner and the name row during a build. Watching the group names
  // and the stored proxies makes the form rebuild when either changes; while one is still loading
  // it counts as empty, so no clash is found with it yet.
  QList<CustomIssue> issuesOf(const CustomProxy& p, tk::WatchRef& ref) {
    const auto& groups = ref.watch(customGroupNamesProvider);
    QSet<QString> groupNames;
    if (groups.hasValue()) groupNames = QSet<QString>(groups.valueOrNone()->begin(), groups.valueOrNone()->end());
    const auto& stored = ref.watch(customProxiesProvider);
    const QList<CustomProxy> others = stored.hasValue() ? *stored.valueOrNone() : QList<CustomProxy>{};
    QList<CustomIssue> issues = customProxyIssues(p, groupNames, others, coreMessage_);
    if (isNew_ && !saveAttempted_) issues.removeIf(hidesBeforeSave);
    return issues;
  }

  // The row of a key path, so that a failed save can bring it into view.
  const std::shared_ptr<tk::GlobalKey<>>& rowKeyFor(const QString& key) {
    // The key is made once and reused in later builds, so that the row stays the same element and
    // reveal() can find its context.
    auto it = rowKeys_.find(key);
    if (it == rowKeys_.end()) it = rowKeys_.emplace(key, tk::globalKey<>(key)).first;
    return it->second;
  }
  // Hands out a pointer that focusNodes_ owns. The node must be the same one in each build, or the
  // input would lose its focus, and reveal() looks it up by the same key path.
  tk::FocusNode* focusFor(const QString& key) {
    auto it = focusNodes_.find(key);
    if (it == focusNodes_.end()) it = focusNodes_.emplace(key, std::make_unique<tk::FocusNode>()).first;
    return it->second.get();
  }
  // A required value left empty, once a save was tried: the row reads as invalid.
  bool missingAfterSave(const CustomProxy& p, const QString& key) const {
    // Before the first blocked save an empty required row just shows its hint; afterwards it is
    // marked until it gets a value, since this is worked out again in each build.
    return saveAttempted_ && p.requiredKeys().contains(key) && !hasValue(p, key);
  }
  static bool hasValue(const CustomProxy& p, const QString& key) {
    const std::string k = toStd(key);
    if (!p.definition.is_object() || !p.definition.contains(k)) return false;
    const Json& v = p.definition[k];
    // Null and the empty string count as missing. Zero and false count as values, so a port of 0
    // is not reported as left empty here.
    return !v.is_null() && !(v.is_string() && v.get<std::string>().empty());
  }
  // The key paths of the rows in the order the form shows them.
  static QStringList formKeys(const CustomProxy& p) {
    // This list must follow the layout in buildWith(): name, server and port, the type's own
    // fields, then its credentials. firstFault() takes the first match, so a different order would
    // send the user to a lower row first.
    QStringList keys{QStringLiteral("name")};
    if (p.type() != QLatin1String("easytier")) keys << QStringLiteral("server") << QStringLiteral("port");
    QList<ProxyField> main = p.fields(), auth;
    for (ProxyField f : p.fields())
      if (isCredentialField(f)) auth << f;
    // Credentials go to the end because they stand in their own section below the basic one.
    main.removeIf([](ProxyField f) { return isCredentialField(f); });
    for (ProxyField f : main + auth) keys << ProxyFieldExt::path(f).join(u'.');
    return keys;
  }
  // The first row at fault: a name the issues refuse, else the first required value left empty.
  static std::optional<QString> firstFault(const CustomProxy& p, const QList<CustomIssue>& issues) {
    // The name is looked at first because it is the top row. A refusal by the core names no row,
    // so with nothing required missing the result is empty and the form does not scroll.
    for (const CustomIssue& i : issues)
      if (std::holds_alternative<DuplicateNameIssue>(i) || std::holds_alternative<ReservedNameIssue>(i) ||
          std::holds_alternative<EmptyNameIssue>(i))
        return QStringLiteral("name");
    for (const QString& key : formKeys(p))
      if (key != QLatin1String("name") && p.requiredKeys().contains(key) && !hasValue(p, key)) return key;
    return std::nullopt;
  }
  // Scrolls the row into view and puts the focus in its input (a picker row has none).
  void reveal(const QString& key) {
    auto it = rowKeys_.find(key);
    // The key has no context while its row is not mounted, and toggle, list and map rows have no
    // key at all. In both cases there is nothing to scroll to and the call does nothing.
    tk::BuildContext* row = it == rowKeys_.end() ? nullptr : it->second->currentContext();
    if (!row) return;
    (void)tk::Scrollable::ensureVisible(*row, 0.3, tk::ms(200));
    // The row is brought into view first and then focused, so the cursor does not land in an input
    // that is off screen.
    if (auto f = focusNodes_.find(key); f != focusNodes_.end()) f->second->requestFocus();
  }

  // Returns the text controller of a row, owned by controllers_. The text argument is used just
  // when the controller is made; later builds get the same controller back, so the cursor and
  // selection survive the rebuild that each keystroke causes.
  tk::TextEditingController* controllerFor(const QString& key, const QString& text) {
    // The generation is part of the id. After a fill from a link it rises, say from 0 to 1, so
    // "server-0" gives way to "server-1" and the inputs start again from the new values.
    const QString id = key + u'-' + QString::number(generation_);
    auto it = controllers_.find(id);
    if (it == controllers_.end()) it = controllers_.emplace(id, std::make_unique<tk::TextEditingController>(text)).first;
    return it->second.get();
  }

  // A text, number or secret row for a key path.
  tk::ViewPtr textRow(tk::BuildContext& ctx, const CustomProxy& p, const QString& title, const QStringList& path, ProxyFieldKind kind,
                      int maxLength, std::optional<QString> hint, std::optional<ProxyField> field, tk::ViewPtr leading = {}) {
    const AppLocalizations& l = textsOf(ctx);
    const QString key = path.join(u'.');
    const bool required = p.requiredKeys().contains(key);
    const QString shownHint = hint ? *hint : required ? l.required() : l.optional();
    // A path with one part is read straight from the definition, which also serves rows without a
    // ProxyField such as server. A nested path can be read through its field alone; without one
    // the row would start empty.
    const QString current = textValue(path.size() == 1 ? std::optional<Json>(p.definition.contains(toStd(path[0])) ? p.definition[toStd(path[0])] : Json())
                                                       : field ? p.valueOf(*field) : std::nullopt);
    // Runs on each change of the text. It captures the path, kind and field by value because the
    // closure outlives this call, and it goes straight to hold(), so typing leaves the set of
    // shown rows alone.
    auto write = [this, path, kind, field](const QString& text) {
      Json value = text.isEmpty() ? Json() : Json(toStd(text));
      if (kind == ProxyFieldKind::number) {
        bool ok = false;
        const qlonglong n = text.toLongLong(&ok);
        // Numbers are stored as JSON integers, not strings: "0443" becomes 443. Text that does not
        // parse is written as null, the same as an empty input.
        value = ok ? Json(n) : Json();
      }
      // The draft is read at the moment of the edit, not at build time, so changes from other rows
      // made since then are kept.
      const CustomProxy now = held();
      hold(field ? now.withField(*field, value) : now.withValueAt(path, value));
    };
    tk::ViewPtr input;
    if (kind == ProxyFieldKind::secret) {
      auto secret = tk::mk<features::FormRowSecretTextField>(controllerFor(key, current));
      secret->hintText = shownHint;
      secret->focusNode = focusFor(key);
      secret->inputFormatters = TextInputLimits::limit(512);
      secret->onChanged = write;
      // The form keeps what is shown in clear, so a fill from a link does not hide it again.
      secret->revealed = revealed_.count(key) > 0;
      secret->onToggleRevealed = [this, key] {
        setState([&] {
          // erase() returns how many entries it removed, so this one line is a toggle: 1 means
          // that the secret was shown and is now hidden, 0 means that it was hidden and gets
          // added.
          if (!revealed_.erase(key)) revealed_.insert(key);
        });
      };
      input = secret;
    } else {
      auto text = tk::mk<features::FormRowTextField>(controllerFor(key, current));
      text->hintText = shownHint;
      text->focusNode = focusFor(key);
      text->autocorrect = false;
      text->enableSuggestions = false;
      text->onChanged = write;
      if (kind == ProxyFieldKind::number) {
        text->inputFormatters = TextInputLimits::digitsOnly(maxLength);
        text->keyboardType = tk::TextInputType::number;
      } else {
        text->inputFormatters = TextInputLimits::limit(maxLength);
      }
      input = text;
    }
    auto row = tk::mk<features::FormRow>(title, input);
    row->leading = leading;
    tk::SemanticsConfiguration sem;
    sem.label = title;
    // The message is given to the semantics as well as to the row, so that a screen reader
    // announces the missing value too.
    if (missingAfterSave(p, key)) {
      row->invalid = true;
      row->invalidMessage = l.required();
      sem.hint = l.required();
    }
    return tk::mk<tk::KeyedSubtree>(rowKeyFor(key), tk::mk<tk::Semantics>(sem, row));
  }

  tk::ViewPtr fieldRow(tk::BuildContext& ctx, const CustomProxy& p, ProxyField f, tk::ViewPtr leading = {}) {
    const AppLocalizations& l = textsOf(ctx);
    const QString title = proxyFieldLabel(l, f);
    const QStringList& path = ProxyFieldExt::path(f);
    const ProxyFieldKind kind = ProxyFieldExt::kind(f);
    // The closures below need the context after this call has returned, so they capture this
    // pointer by value rather than the reference parameter.
    tk::BuildContext* c = &ctx;
    switch (kind) {
      case ProxyFieldKind::toggle: {
        // A missing value, or one that is not a boolean, reads as off.
        const bool on = p.valueOf(f).value_or(Json(false)) == true;
        auto sw = tk::mk<tessel::Switch>(on);
        sw->semanticLabel = title;
        // Toggles and choices go through updateOption() rather than hold(), because a change of
        // theirs can alter which other options the proxy offers.
        sw->onChanged = [this, f](bool v) { updateOption(f, Json(v)); };
        auto row = tk::mk<features::FormRow>(title, sw);
        row->leading = leading;
        // A tap on the row does the same as the switch: it writes the opposite of the value that
        // this build shows.
        row->onPressed = [this, f, on] { updateOption(f, Json(!on)); };
        return row;
      }
      case ProxyFieldKind::choice: {
        const QString value = textValue(p.valueOf(f));
        // Only a value the core accepts missing reads as optional.
        const QString hint = p.requiredKeys().contains(path.join(u'.')) ? l.required() : l.optional();
        auto row = tk::mk<features::FormRow>(title, widgets::listValueWithChevron(ctx, value.isEmpty() ? hint : value));
        row->leading = leading;
        row->onPressed = [this, c, f, title] { rt::spawn(pickChoice(*c, f, title), QStringLiteral("pick a proxy option")); };
        if (missingAfterSave(p, path.join(u'.'))) {
          row->invalid = true;
          row->invalidMessage = l.required();
        }
        return tk::mk<tk::KeyedSubtree>(rowKeyFor(path.join(u'.')), row);
      }
      case ProxyFieldKind::list: {
        // The row shows just the number of items. The items are edited on their own nested page,
        // which gets the path to the list and the length limit.
        const QStringList items = p.stringsOf(path);
        auto row = tk::mk<features::FormRow>(title, widgets::listValueWithChevron(ctx, items.isEmpty() ? l.none() : l.itemsCount(items.size())));
        row->leading = leading;
        row->onPressed = [c, path, title, f] {
          auto pushed = ui::pushNestedPage(*c, tk::mk<ProxyValuesView>(title, path, proxyFieldMaxLength(f)));
          (void)pushed;
        };
        return row;
      }
      case ProxyFieldKind::map: {
        const OrderedMap<QString, QString> entries = p.stringMapOf(f);
        auto row = tk::mk<features::FormRow>(title, widgets::listValueWithChevron(ctx, entries.isEmpty() ? l.none() : l.itemsCount(entries.size())));
        row->leading = leading;
        row->onPressed = [c, f, title] {
          auto pushed = ui::pushNestedPage(*c, tk::mk<ProxyEntriesView>(title, f, proxyFieldMaxLength(f)));
          (void)pushed;
        };
        return row;
      }
      default: {
        std::optional<QString> hint;
        // These hints show the expected form of the value in place of the usual required or
        // optional text. They are not written to the draft.
        if (f == F::up || f == F::down) hint = QStringLiteral("100 Mbps");
        else if (f == F::ports) hint = QStringLiteral("443,8000-9000");
        else if (f == F::httpMethod) hint = QStringLiteral("GET");
        return textRow(ctx, p, title, path, kind, proxyFieldMaxLength(f), hint, f, leading);
      }
    }
  }

  // A top-level text list of the definition: its count, and its values page in the sheet.
  tk::ViewPtr valuesRow(tk::BuildContext& ctx, const CustomProxy& p, const QString& title, const QString& key, int maxLength) {
    // Differs from the list case of fieldRow() in that it takes a plain key and limit, for lists
    // that have no ProxyField, such as the easytier peers.
    const AppLocalizations& l = textsOf(ctx);
    const QStringList path{key};
    const QStringList items = p.stringsOf(path);
    auto row = tk::mk<features::FormRow>(title, widgets::listValueWithChevron(ctx, items.isEmpty() ? l.none() : l.itemsCount(items.size())));
    tk::BuildContext* c = &ctx;
    row->onPressed = [c, path, title, maxLength] {
      auto pushed = ui::pushNestedPage(*c, tk::mk<ProxyValuesView>(title, path, maxLength));
      (void)pushed;
    };
    return row;
  }

  // Sets an option's value and shows what it newly offers.
  void updateOption(ProxyField f, const Json& value) {
    // Both states are needed: syncShown() compares what was offered before with what is offered
    // now.
    const CustomProxy before = held();
    const CustomProxy after = before.withField(f, value);
    syncShown(before, after);
  }

  // Works out which option rows stay after a change, then stores the draft. A row stays if it was
  // shown or has a value, and a newly offered option is added if the type is unchanged. If wsPath
  // becomes available through another option, its empty row appears; if it comes with a new type,
  // it waits in the add sheet. What is no longer offered drops out.
  void syncShown(const CustomProxy& before, const CustomProxy& after) {
    const QList<ProxyField> offeredBefore = before.options();
    QList<ProxyField> next;
    for (ProxyField f : after.options()) {
      const bool isNew = !offeredBefore.contains(f);
      if (shown_.contains(f) || after.valueOf(f) || (isNew && after.type() == before.type())) {
        next.append(f);
        // An empty option that was just offered counts as untouched, so withShownOptions()
        // remembers its row. One that the user filled and cleared is not put back into the set.
        if (!after.valueOf(f) && (isNew || untouched_.count(f))) untouched_.insert(f);
      }
    }
    setState([&] { shown_ = next; });
    // shown_ is already updated at this point, which matters because emptyOptions are built from
    // it.
    hold(withShownOptions(after, shown_, untouched_));
  }

  QCoro::Task<void> pickChoice(tk::BuildContext& ctx, ProxyField f, QString title) {
    auto alive = alive_;
    // The choices are read once on opening, while the mark in the sheet watches the draft and
    // follows it.
    const QStringList choices = held().choicesOf(f);
    features::SelectionSheet<QString> sheet;
    sheet.title = title;
    sheet.sections = {features::SelectionSection<QString>{std::nullopt, std::vector<QString>(choices.begin(), choices.end()), {}}};
    sheet.itemLabel = [](const QString& s) { return s; };
    sheet.selectedOf = [f](tk::WatchRef& ref) -> std::optional<QString> {
      const QString v = textValue(ref.watch(customProxyProvider).valueOf(f));
      return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
    };
    auto picking = features::pickInSheet(ctx, std::move(sheet));
    const std::any picked = co_await std::move(picking);
    // Closing the sheet without a choice gives an empty result, and the draft stays as it was.
    if (!*alive || !picked.has_value()) co_return;
    if (const auto* v = std::any_cast<QString>(&picked)) updateOption(f, Json(toStd(*v)));
  }

  QCoro::Task<void> pickType(tk::BuildContext& ctx) {
    auto alive = alive_;
    const AppLocalizations& l = textsOf(ctx);
    features::SelectionSheet<QString> sheet;
    sheet.title = l.proxyType();
    const QStringList& types = customProxyTypes();
    sheet.sections = {features::SelectionSection<QString>{std::nullopt, std::vector<QString>(types.begin(), types.end()), {}}};
    sheet.itemLabel = [](const QString& s) { return s; };
    sheet.selectedOf = [](tk::WatchRef& ref) -> std::optional<QString> { return ref.watch(customProxyProvider).type(); };
    auto picking = features::pickInSheet(ctx, std::move(sheet));
    const std::any picked = co_await std::move(picking);
    if (!*alive || !picked.has_value()) co_return;
    if (const auto* t = std::any_cast<QString>(&picked)) {
      // Read after the sheet has closed, so that the new type is applied to the draft as it is
      // now.
      const CustomProxy before = held();
      syncShown(before, before.withType(*t));
    }
  }

  QCoro::Task<void> addOption(tk::BuildContext& ctx) {
    auto alive = alive_;
    const AppLocalizations& l = textsOf(ctx);
    const CustomProxy p = held();
    std::map<Section, std::vector<ProxyField>> bySection;
    // Offers what the type supports but the form does not show. The groups come out in the order
    // of Section, and a group without fields gets no header, since it is never created in the map.
    for (ProxyField f : p.options())
      if (!shown_.contains(f)) bySection[sectionOf(f)].push_back(f);
    features::SelectionSheet<ProxyField> sheet;
    sheet.title = l.addSettingEntry();
    for (auto& [section, fields] : bySection) sheet.sections.push_back({sectionLabel(l, section), fields, {}});
    const AppLocalizations* texts = &l;
    sheet.itemLabel = [texts](const ProxyField& f) { return proxyFieldLabel(*texts, f); };
    // Nothing is marked as selected: the sheet lists actions to take, not a current value.
    sheet.selectedOf = [](tk::WatchRef&) -> std::optional<ProxyField> { return std::nullopt; };
    sheet.consume = true;
    sheet.onSelected = [this, alive](const ProxyField& f) {
      if (*alive) addedOption(f);
    };
    auto picking = features::pickInSheet(ctx, std::move(sheet));
    co_await std::move(picking);
  }

  // Gives a new row a sensible start. A toggle starts on and a choice starts with its first entry;
  // a text, number, list or map has no default, so it is shown empty and marked untouched.
  void addedOption(ProxyField f) {
    const CustomProxy p = held();
    std::optional<Json> value = p.valueOf(f);
    if (!value) {
      if (ProxyFieldExt::kind(f) == ProxyFieldKind::toggle) value = Json(true);
      else if (ProxyFieldExt::kind(f) == ProxyFieldKind::choice && !p.choicesOf(f).isEmpty()) value = Json(toStd(p.choicesOf(f).front()));
    }
    // This must come before syncShown(). The option was already offered, so it does not count as
    // new there and, without a value, would be dropped again. Its place at the end does not
    // matter, as syncShown() restores the order of options().
    if (!shown_.contains(f)) shown_.append(f);
    if (!value) untouched_.insert(f);
    const CustomProxy after = value ? p.withField(f, *value) : p;
    syncShown(p, after);
  }

  void removeOption(ProxyField f) {
    // The field must leave shown_ before the update, because syncShown() keeps a row that is still
    // in it even when its value is gone.
    shown_.removeAll(f);
    untouched_.erase(f);
    updateOption(f, Json());
  }

  tk::ViewPtr buildWith(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const AppLocalizations& l = textsOf(ctx);
    // Watching the draft makes each hold() rebuild the form, so the rows below can take their
    // values from this copy.
    const CustomProxy p = ref.watch(customProxyProvider);
    const QList<CustomIssue> issues = issuesOf(p, ref);
    tk::BuildContext* c = &ctx;
    const QString type = p.type();

    tk::Views basic;
    {
      auto name = tk::mk<features::FormRowTextField>(controllerFor(QStringLiteral("name"), p.name()));
      name->hintText = l.name();
      name->focusNode = focusFor(QStringLiteral("name"));
      name->inputFormatters = TextInputLimits::policyName(255);
      name->autocorrect = false;
      name->onChanged = [this](const QString& text) { hold(held().withValue(QStringLiteral("name"), Json(toStd(text)))); };
      auto row = tk::mk<features::FormRow>(l.name(), name);
      // The name row takes its error from the same issues as the banner, so both appear and vanish
      // together. If more than one applies, the last one gives the message.
      for (const CustomIssue& i : issues)
        if (std::holds_alternative<DuplicateNameIssue>(i) || std::holds_alternative<ReservedNameIssue>(i) ||
            std::holds_alternative<EmptyNameIssue>(i)) {
          row->invalid = true;
          row->invalidMessage = features::customIssuesMessage({i}, l);
        }
      basic.push_back(tk::mk<tk::KeyedSubtree>(rowKeyFor(QStringLiteral("name")), row));
    }
    auto typeRow = tk::mk<features::FormRow>(l.proxyType(), widgets::listValueWithChevron(ctx, type));
    typeRow->onPressed = [this, c] { rt::spawn(pickType(*c), QStringLiteral("pick a proxy type")); };
    basic.push_back(typeRow);
    // The easytier type gets neither a server nor a port; its network rows follow in a section of
    // their own. formKeys() makes the same exception and has to change along with this one.
    if (type != QLatin1String("easytier")) {
      basic.push_back(textRow(ctx, p, l.server(), {QStringLiteral("server")}, ProxyFieldKind::text, 512, std::nullopt, std::nullopt));
      basic.push_back(textRow(ctx, p, l.port(), {QStringLiteral("port")}, ProxyFieldKind::number, 5, std::nullopt, std::nullopt));
    }
    tk::Views auth;
    // One pass fills both sections and keeps the order of fields() within each.
    for (ProxyField f : p.fields()) (isCredentialField(f) ? auth : basic).push_back(fieldRow(ctx, p, f));
    {
      // UDP counts as on just when the definition holds the value true; a missing entry shows as
      // off.
      const bool udp = p.definition.contains("udp") && p.definition["udp"] == true;
      auto sw = tk::mk<tessel::Switch>(udp);
      sw->semanticLabel = QStringLiteral("UDP");
      sw->onChanged = [this](bool v) { hold(held().withValue(QStringLiteral("udp"), Json(v))); };
      auto row = tk::mk<features::FormRow>(QStringLiteral("UDP"), sw);
      row->onPressed = [this, udp] { hold(held().withValue(QStringLiteral("udp"), Json(!udp))); };
      basic.push_back(row);
    }

    // The form's top leaves room for the first header's own padding: the header keeps it, so it
    // stays clear of the sheet's title.
    tk::Views sections{widgets::generateSection(basic, l.basicInfo())};
    if (type == QLatin1String("easytier")) {
      tk::Views network;
      network.push_back(textRow(ctx, p, l.networkName(), {QStringLiteral("network-name")}, ProxyFieldKind::text, 64, l.networkName(), std::nullopt));
      network.push_back(textRow(ctx, p, l.networkSecret(), {QStringLiteral("network-secret")}, ProxyFieldKind::secret, 512, std::nullopt, std::nullopt));
      network.push_back(valuesRow(ctx, p, l.peers(), QStringLiteral("peers"), 2048));
      network.push_back(textRow(ctx, p, l.virtualIpv4(), {QStringLiteral("ipv4")}, ProxyFieldKind::text, 64, QStringLiteral("DHCP"), std::nullopt));
      network.push_back(textRow(ctx, p, l.hostname(), {QStringLiteral("hostname")}, ProxyFieldKind::text, 512, l.optional(), std::nullopt));
      network.push_back(valuesRow(ctx, p, l.exitNodes(), QStringLiteral("exit-nodes"), 64));
      sections.push_back(widgets::generateSection(network, l.network()));
    }
    if (!auth.empty()) sections.push_back(widgets::generateSection(auth, l.authentication()));

    tk::Views options;
    const QList<ProxyField> offered = p.options();
    // Becomes true when at least one offered option has no row. Once all are shown the add row
    // disappears, so the add sheet is not opened empty.
    bool hidden = false;
    for (ProxyField f : offered) {
      if (!shown_.contains(f)) {
        hidden = true;
        continue;
      }
      // The button takes the leading slot of the row, which is why fieldRow() and textRow() pass a
      // leading view through.
      auto remove = tk::mk<tessel::EntryButton>(false, l.remove(), [this, f] { removeOption(f); });
      // Keyed by field, so that an added row slides in and a removed one slides out showing its last value.
      options.push_back(tk::mk<tk::KeyedSubtree>(tk::valueKey(int(f)), fieldRow(ctx, p, f, remove)));
    }
    if (hidden) {
      auto add = tk::mk<features::FormRow>(l.addSettingEntry());
      add->leading = tk::mk<tessel::EntryButton>(true, l.add(), [this, c] { rt::spawn(addOption(*c), QStringLiteral("add a proxy option")); });
      add->onPressed = [this, c] { rt::spawn(addOption(*c), QStringLiteral("add a proxy option")); };
      options.push_back(tk::mk<tk::KeyedSubtree>(tk::valueKey(QStringLiteral("add")), add));
    }
    if (!options.empty()) sections.push_back(tessel::generateAnimatedSection(options, l.options()));
    // The second test keeps the delete row from appearing in a new proxy's form once a save has
    // given the draft an id and before the sheet has closed.
    if (p.id != -1 && !isNew_) {
      const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
      tk::TextStyle danger = ctxx::listTitleStyle(ctx);
      danger.color = scheme.error;
      auto del = tk::mk<features::FormRow>(l.delete_());
      del->titleStyle = danger;
      del->onPressed = [this] { rt::spawn(handleDelete(), QStringLiteral("delete a custom proxy")); };
      sections.push_back(widgets::generateSection({del}, l.action(), false, std::nullopt, true));
    }
    tk::Views children;
    // Above the first header the banner takes the header's top padding, below the sheet's title.
    if (!issues.isEmpty())
      children.push_back(tk::mk<tk::Padding>(tk::EdgeInsets::only(0, tessel::ContextMetrics::listHeaderPaddingOf(ctx).top, 0, 0),
                                             tk::mk<features::CustomIssuesBanner>(issues)));
    for (auto& s : sections) children.push_back(s);
    auto page = tk::mk<features::FormPage>(isNew_ ? l.addCustomProxy() : l.editProxy(), children);
    page->onSave = [this] { rt::spawn(handleSave(), QStringLiteral("save a custom proxy")); };
    page->actions = {features::customQuickEditAction(ctx, [this] { rt::spawn(handleQuickEdit(), QStringLiteral("edit a proxy as a link")); })};
    // Lets the page show that a save is running; handleSave() itself refuses a second start.
    page->isSaving = saving_;
    page->saveInBar = true;
    return page;
  }

  // The proxy as one share link, edited in the dialog and filled back into the form.
  QCoro::Task<void> handleQuickEdit() {
    auto alive = alive_;
    const CustomProxy current = held();
    QString link;
    ShareLinkCodec codec;
    try {
      codec = ShareLinkCodec::of(container_->read(core::coreHandlerProvider));
      auto encoding = codec.encode({current.definition});
      const QList<QString> links = co_await std::move(encoding);
      // Anything but exactly one link is treated as no link, and the dialog then opens with an
      // empty input.
      if (links.size() == 1) link = links.front();
    } catch (...) {
      // No link form: the dialog starts empty.
    }
    // The user may have closed the form while the core was encoding, so the context is not touched
    // before this test.
    if (!*alive) co_return;
    const AppLocalizations* texts = &textsOf(context());
    widgets::Dialogs* dialogs = widgets::dialogsOf(*container_);
    if (!dialogs) co_return;
    sc::Container* c = container_;
    // Runs when the dialog is submitted and turns the text into a definition. It captures values
    // and the container, not this, so it does not depend on the form's state. The exceptions it
    // throws carry the text meant for the user.
    auto submit = [codec, link, texts, c](QString text) -> QCoro::Task<Json> {
      // The core reads each line alone: pasted links on several lines go as several lines, so that
      // two links are told apart from one it cannot read.
      QList<QString> lines;
      for (const QString& line : text.split(u'\n'))
        if (!line.trimmed().isEmpty()) lines.append(line.trimmed());
      // Counts the lines that come from the user. With two pasted links and an original link the
      // list has three lines: results 0 and 1 belong to the user, and result 2 is the original.
      const qsizetype edited = std::max<qsizetype>(1, lines.size());
      // An input with nothing but white space is still sent as one line, so that lines holds as
      // many user entries as edited says and the index of the original link stays right.
      if (lines.isEmpty()) lines.append(text);
      if (!link.isEmpty()) lines.append(link);
      auto decoding = codec.decode(lines);
      const QList<QList<Json>> got = co_await std::move(decoding);
      QList<Json> first;
      // Collects the proxies from the user's lines and leaves out the original link. None means
      // that the text could not be read, and more than one is refused because the form holds a
      // single proxy.
      for (qsizetype i = 0; i < edited && i < got.size(); ++i) first.append(got[i]);
      if (first.isEmpty()) throw files::MessageException(texts->shareLinksInvalid());
      if (first.size() > 1) throw files::MessageException(texts->singleShareLinkOnly());
      std::optional<Json> previous;
      // What the original link itself decodes to serves as the point of comparison with the edited
      // result. It is passed on only if the link was sent and gave exactly one proxy.
      if (got.size() > edited && got[edited].size() == 1) previous = got[edited].front();
      co_return withUnlinkedFields(first.front(), previous, c->read(customProxyProvider).definition);
    };
    auto showing = dialogs->showCommonDialog(tk::mk<ShareLinkDialog>(link, submit));
    const std::any result = co_await std::move(showing);
    if (!*alive || !result.has_value()) co_return;
    if (const Json* d = std::any_cast<Json>(&result)) co_await fillFromLink(*d);
  }

  // Puts a decoded definition into the form in place of the current one. The id is kept, so a
  // later save updates the same stored proxy instead of adding another.
  QCoro::Task<void> fillFromLink(Json definition) {
    auto alive = alive_;
    const CustomProxy current = held();
    if (linkTakesCurrentName(definition, current.name())) {
      definition["name"] = current.name().toStdString();
    } else {
      QSet<QString> groupNames;
      QList<CustomProxy> others;
      try {
        auto names = container_->future(customGroupNamesProvider);
        const OrderedSet<QString> got = co_await std::move(names);
        groupNames = QSet<QString>(got.begin(), got.end());
        auto list = container_->future(customProxiesProvider);
        const QList<CustomProxy> stored = co_await std::move(list);
        // The proxy itself is left out, so that its own stored name does not count as taken when
        // the link brings the same one.
        for (const CustomProxy& p : stored)
          if (p.id != current.id) others.append(p);
      } catch (...) {
      }
      if (!*alive) co_return;
      // Uses the naming of an import to settle the name against the other proxies and the groups.
      // If the lists could not be loaded, it runs with what was read so far.
      const QList<CustomProxy> named = importedCustomProxies({definition}, others, groupNames);
      if (!named.isEmpty()) definition = named.front().definition;
    }
    CustomProxy next = current;
    next.definition = definition;
    // Carries over the rows that are still empty, so that a fill from a link does not remove
    // options the user has added but not filled in yet.
    next = withShownOptions(next, shown_, untouched_);
    hold(next);
    setState([&] {
      // The rows and the generation change together: the new definition may have other options,
      // and the inputs need new controllers to show its values.
      shown_ = shownFieldsOf(next);
      ++generation_;
    });
  }

  // Checks the draft and stores it, and returns true just when it was stored. On an issue it shows
  // an alert, arranges for the row at fault to be revealed and returns false. Here the lists are
  // awaited, while the checks during a build use whatever is loaded.
  QCoro::Task<bool> saveChecked() {
    auto alive = alive_;
    // Starts over when the draft has changed during the waits, so what is stored is exactly what
    // was checked.
    for (;;) {
      const CustomProxy candidate = held();
      QSet<QString> groupNames;
      QList<CustomProxy> stored;
      try {
        auto names = container_->future(customGroupNamesProvider);
        const OrderedSet<QString> got = co_await std::move(names);
        groupNames = QSet<QString>(got.begin(), got.end());
      } catch (...) {
      }
      try {
        auto list = container_->future(customProxiesProvider);
        stored = co_await std::move(list);
      } catch (...) {
        // Unreadable: the proxies shown last, if any. The group names still count.
        if (*alive)
          if (const auto& now = container_->read(customProxiesProvider); now.hasValue()) stored = *now.valueOrNone();
      }
      if (!*alive) co_return false;
      QList<CustomIssue> issues = customProxyIssues(candidate, groupNames, stored);
      std::optional<QString> rejected;
      // The core is asked just when the local checks pass, so the user gets the more precise
      // message first and a draft known to be incomplete is not sent.
      if (issues.isEmpty()) {
        try {
          core::CoreController* core = container_->read(core::coreHandlerProvider);
          auto asking = core->validateProxies({candidate.definition});
          const QMap<int64_t, QString> verdict = co_await std::move(asking);
          if (verdict.contains(0)) rejected = verdict.value(0);
        } catch (...) {
          // A core that fails to answer blocks the save, with its error as the message. This
          // differs from validate(), where a failure counts as acceptance.
          rejected = core::compactError(std::current_exception());
        }
        if (rejected) issues.append(CoreRejectedIssue{*rejected});
      }
      if (!*alive) co_return false;
      if (!(held() == candidate)) continue;  // changed meanwhile: check the new value
      if (issues.isEmpty()) {
        CustomProxy toStore = candidate;
        // A new proxy gets its id here, at the last moment. An existing one keeps its id, so put()
        // is given the same identity again.
        if (toStore.id == -1) toStore.id = snowflake().id();
        container_->notifier(customProxiesProvider)->put(toStore);
        // The draft takes on the stored value with its id, so that another save would not create a
        // second proxy.
        hold(toStore);
        co_return true;
      }
      // Puts the refusal into the banner as well, where it stays after the alert has gone. No
      // rebuild is asked for here; handleSave() brings one when this returns.
      if (rejected && issues.size() == 1) coreMessage_ = rejected;
      const AppLocalizations& l = textsOf(context());
      auto alert = features::showSaveBlocked(context(), features::customIssuesMessage(issues, l));
      co_await std::move(alert);
      if (!*alive) co_return false;
      // Once the alert is gone the first row at fault comes into view with the focus in it.
      if (const std::optional<QString> fault = firstFault(candidate, issues)) {
        auto shown = alive_;
        const QString key = *fault;
        // Waits for a frame, so that the rebuild that marks the missing rows can happen before one
        // of them is scrolled into view.
        tk::Scheduler::instance().addPostFrameCallback(
            [this, shown, key](tk::Duration) {
              if (*shown) reveal(key);
            },
            true);
      }
      co_return false;
    }
  }

  QCoro::Task<void> handleSave() {
    // The page button and the sheet can both start a save. The flag turns away a second one while
    // the first is still waiting for the core or for the alert.
    if (saving_ || !container_) co_return;
    auto alive = alive_;
    setState([&] { saving_ = true; });
    // Refreshes the remembered empty options before the checks, because typing changes the draft
    // without updating them.
    hold(withShownOptions(held(), shown_, untouched_));
    bool stored = false;
    std::exception_ptr failure;
    try {
      stored = co_await saveChecked();
    } catch (...) {
      // The error is kept rather than passed on at once, so that saving_ is reset first. Otherwise
      // the form would stay in its saving state and refuse each later attempt.
      failure = std::current_exception();
    }
    if (!*alive) co_return;
    setState([&] {
      saving_ = false;
      // Set when the draft was refused, not when the save itself broke down, so missing rows are
      // marked only after a check has really found fault.
      if (!stored && !failure) saveAttempted_ = true;
    });
    if (failure) std::rethrow_exception(failure);
    // The sheet closes just after a successful save; after a refusal the form stays open with the
    // draft as it was.
    if (stored) features::NestedFormSheet::leave(context());
  }

  QCoro::Task<void> handleDelete() {
    auto alive = alive_;
    const AppLocalizations& l = textsOf(context());
    const CustomProxy p = held();
    // The general question is the fallback. It is replaced if the lookup finds profiles that use
    // the proxy, and it stays if the lookup fails, so a failure there does not prevent deletion.
    QString text = l.deleteTip(l.proxies());
    try {
      auto profiles = container_->notifier(profilesActionProvider);
      auto asking = profiles->proxyUsers({p.name()});
      const QList<Profile> users = co_await std::move(asking);
      if (!users.isEmpty()) {
        QStringList labels;
        for (const Profile& u : users) labels << u.realLabel();
        // The prompt names the profiles that use the proxy, joined with commas. This is a warning
        // and not a block: the user can still confirm.
        text = l.providerInUse(p.name(), labels.join(QStringLiteral(", ")));
      }
    } catch (...) {
    }
    if (!*alive) co_return;
    auto confirming = widgets::confirmDestructive(container_, text, l.delete_());
    const bool yes = co_await std::move(confirming);
    // The form may have gone while the question was open, and then nothing is deleted even after a
    // yes.
    if (!yes || !*alive) co_return;
    container_->notifier(customProxiesProvider)->delAll({p.id});
    features::NestedFormSheet::leave(context());
  }

  // Not owned. It is set once the container is found, and handleSave() does nothing while it is
  // null.
  sc::Container* container_ = nullptr;
  std::unique_ptr<sc::Subscription> sub_;
  bool isNew_ = false, saving_ = false, saveAttempted_ = false;
  // The option rows on screen, in the order of options(), whether filled or empty.
  QList<ProxyField> shown_;
  // Shown options that have had no value since they were added or opened. Together with shown_
  // this decides what withShownOptions() remembers.
  std::set<ProxyField> untouched_;
  // The core's last objection to the draft, or empty if it had none. Both validate() and a refused
  // save write it, and issuesOf() turns it into an issue for the banner.
  std::optional<QString> coreMessage_;
  int validateSeq_ = 0;
  int generation_ = 0;
  rt::Timer timer_;
  // Keyed by key path and generation, such as "server-0". Controllers of earlier generations stay
  // here until dispose().
  std::map<QString, std::unique_ptr<tk::TextEditingController>> controllers_;
  std::map<QString, std::shared_ptr<tk::GlobalKey<>>> rowKeys_;
  std::map<QString, std::unique_ptr<tk::FocusNode>> focusNodes_;
  std::set<QString> revealed_;  // key paths of secrets shown in clear
  // Shared with the callbacks and coroutines, which hold their own copy. The flag can therefore
  // still be read after the state is gone, when reading a plain member would not be allowed.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> EditCustomProxyView::createState() const { return std::make_unique<EditCustomProxyViewState>(); }

}  // namespace ks::views
