/*
 * Shows the external providers as a section of rows with a shared update action, and lets the user
 * preview, edit, replace or sync a provider's file. Each row probes its file in the background,
 * and the resulting kind decides which actions it offers. Paths are resolved against the provider
 * root before a file is probed, opened or written. Edited and uploaded bytes take the same route:
 * path check, decoding, the core's side-load, then the write to disk. Tasks that outlive a widget
 * share an alive flag with its state and test it before touching that state.
 */
#include "verdane/views/proxies/providers.h"

#include "platform/base/background.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include "scrivane/controller/document.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "platform/toolkit/widgets/align.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/selectable.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/skeleton.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/core/core_provider.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/num_ext.h"
#include "verdane/models/app/profile.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/pages/editor/editor_save.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/proxies/cards/proxy_glyphs.h"
#include "verdane/widgets/chip_title.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/small_shared.h"
#include "verdane/widgets/subscription_info_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <qcoro/qcorofuture.h>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

QString providerFilesRoot(sc::Ref) { return storage::AppPath::instance().homeDirPath(); }

ProviderFilePicker systemProviderFilePicker(sc::Ref ref) {
  // The app's one open-file dialog, which starts in the download folder.
  ProfileFilePicker* dialog = ref.read(profileFilePickerProvider);
  // The closure keeps the dialog's pointer, not the ref, so the dialog must outlive the picker. A
  // dialog closed without a choice gives no path.
  return [dialog]() -> QCoro::Task<std::optional<QString>> {
    auto picking = dialog->pickFile();
    const std::optional<ProfileFilePicker::Picked> picked = co_await std::move(picking);
    if (!picked) co_return std::nullopt;
    co_return picked->path;
  };
}

// Resolves a path against the root, follows links and returns the result only when it lies below
// the root. With the root /data/app, "rules/a.yaml" gives /data/app/rules/a.yaml, while "../x"
// becomes /data/x and gives none. An absolute path is kept as it is and has to pass the same test.
std::optional<QString> providerPathInside(const QString& path, const QString& root) {
  // Canonical, so that both sides of the final prefix test have their links resolved. It is empty
  // when the root does not exist, and then no path is accepted.
  const QString base = QFileInfo(root).canonicalFilePath();
  if (base.isEmpty() || path.isEmpty()) return std::nullopt;
  const QString absolute = QDir::cleanPath(QDir(base).absoluteFilePath(path));
  QFileInfo info(absolute);
  QString resolved;
  // exists() follows links, so a link whose target is missing lands in the other branch.
  if (info.exists()) {
    resolved = info.canonicalFilePath();
  } else {
    if (info.isSymLink()) return std::nullopt;  // a dangling link points who knows where
    // Not written yet: the nearest existing folder decides, links followed.
    QString rest = info.fileName();
    QFileInfo parent(info.path());
    // Climbs to the first existing folder and collects the missing names in front of the file
    // name. If a/b/c.yaml is asked for and neither a nor b exists, rest grows from c.yaml to
    // b/c.yaml to a/b/c.yaml.
    while (!parent.exists()) {
      if (parent.isSymLink()) return std::nullopt;
      rest = parent.fileName() + QLatin1Char('/') + rest;
      const QString up = parent.path();
      // At the top of the file system the parent is the folder itself; without this test the loop
      // would not end.
      if (up == parent.filePath()) return std::nullopt;
      parent = QFileInfo(up);
    }
    const QString folder = parent.canonicalFilePath();
    if (folder.isEmpty()) return std::nullopt;
    resolved = folder + QLatin1Char('/') + rest;
  }
  // The added slash keeps /data/app2/x from matching the root /data/app, and it also rules out the
  // root itself.
  if (resolved.isEmpty() || !resolved.startsWith(base + QLatin1Char('/'))) return std::nullopt;
  return resolved;
}

// Sorts a provider's file into text, rule set or binary; binary also stands for no path, a path
// outside the root and a file that can't be read. It does blocking file access, so the row calls
// it through runInBackground.
ProviderFile probeProviderFile(const std::optional<QString>& path, const QString& root) {
  if (!path || path->isEmpty()) return ProviderFile::binary;
  try {
    const std::optional<QString> inside = providerPathInside(*path, root);
    if (!inside) return ProviderFile::binary;
    QFile f(*inside);
    // A file that has not been written yet counts as text, which lets the row offer editing for
    // it.
    if (!f.exists()) return ProviderFile::text;
    if (!f.open(QIODevice::ReadOnly)) return ProviderFile::binary;
    const QByteArray head = f.read(512);
    // The prefix is tested before the NUL search, because a rule set with a NUL in its head would
    // otherwise be taken for binary. An empty file has neither and counts as text.
    if (head.startsWith(QByteArray::fromHex("28b52ffd"))) return ProviderFile::ruleSet;
    return head.contains('\0') ? ProviderFile::binary : ProviderFile::text;
  } catch (...) {
    return ProviderFile::binary;
  }
}

namespace {

// The used and total amounts on one line and, 6 below, the used share as a 4-pixel bar. The
// expiry is the title's, not repeated here.
ViewPtr trafficMeter(const SubscriptionInfo& info, double usage) {
  auto amounts = mk<tk::Text>(widgets::subscriptionUsageText(info));
  amounts->maxLines = 1;
  amounts->softWrap = false;
  amounts->overflow = tk::TextOverflow::ellipsis;
  auto bar = mk<tk::Builder>([usage](tk::BuildContext& ctx) -> ViewPtr {
    auto b = mk<tessel::LinearProgressIndicator>();
    // Usage can exceed the quota: 1.2 is drawn as a full bar.
    b->value = std::clamp(usage, 0.0, 1.0);
    b->trackColor = tessel::Theme::of(ctx)->colorScheme()->primary.withOpacity(0.15);
    b->minHeight = 4;
    return b;
  });
  auto column = mk<tk::Column>(tk::Views{amounts, mk<tk::SizedBox>(-1, 6), bar});
  column->mainAxisSize = tk::MainAxisSize::min;
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return column;
}
// Being noreturn, it can end a failed check without a return after it; callers go on to use the
// value they have just tested.
[[noreturn]] void refuse(const QString& message) { throw AppException(QStringLiteral("message"), message); }
}  // namespace

QString decodeProviderFile(const QByteArray& bytes) {
  // Stateless makes a multi-byte character cut off at the end of the input an error, instead of
  // keeping it for a next call that never comes.
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInvalidToNull);
  QString text = decode(bytes);
  if (decode.hasError()) refuse(currentAppLocalizations().nonTextProviderFile());
  return text;
}

QCoro::Task<void> sideLoadProvider(sc::Container* c, core::ExternalProvider provider, QByteArray bytes) {
  // A provider without a path has nothing to replace, so the call ends quietly and its caller sees
  // success.
  if (!provider.path || provider.path->isEmpty()) co_return;
  const std::optional<QString> target = providerPathInside(*provider.path, c->read(providerFilesRootProvider));
  if (!target) refuse(currentAppLocalizations().providerFileOutsideData());
  // Decoding comes before the core is involved, so bytes that are not UTF-8 change neither the
  // core nor the file.
  const QString text = decodeProviderFile(bytes);
  auto load = c->notifier(proxiesActionProvider)->sideLoadExternalProvider(provider, text);
  co_await std::move(load);
  // Reached only when the side-load did not throw, so content the core refuses never replaces the
  // file. The original bytes are written, not the decoded text, and the lambda holds its own
  // copies because it runs in the background.
  const QString path = *target;
  QFuture<bool> writing = runInBackground([path, bytes] {
    storage::writeAtomically(path, bytes);
    return true;
  });
  (void)co_await writing;
}

namespace {

// Reads a provider's file as an editor document; a non-text file gets the clear message.
QCoro::Task<pages::DocumentPtr> openProviderText(QString path) {
  try {
    auto open = pages::openEditorFile(path);
    // The await has to stay inside the try block, since a failure of the task surfaces there.
    // Errors other than FormatError pass through unchanged.
    co_return co_await std::move(open);
  } catch (const FormatError&) {
    refuse(currentAppLocalizations().nonTextProviderFile());
  }
}

void pushPage(tk::BuildContext& ctx, ViewPtr page) {
  if (!tk::Navigator::of(ctx)) return;
  (void)tessel::BaseNavigator::push(ctx, page);
}

// Hands the edited bytes to the core's side-load (failures as an alert); true when it took them.
QCoro::Task<bool> sideLoadEdit(sc::Container* c, core::ExternalProvider p, pages::EditorContent content) {
  RunOptions o;
  o.silence = false;
  auto run = c->read(globalStateProvider)->safeRunVoid([c, p, content]() -> QCoro::Task<void> {
    // Reading the editor's bytes is part of the guarded run, so a failure here is handled like one
    // from the side-load.
    const QByteArray bytes = co_await content.readBytes();
    auto load = sideLoadProvider(c, p, bytes);
    co_await std::move(load);
  }, o);
  const bool ok = co_await std::move(run);
  // The groups are refreshed only after a successful load; a failed one returns false to the
  // editor's save.
  if (ok) c->notifier(proxiesActionProvider)->updateGroupsDebounce();
  co_return ok;
}

ViewPtr subscriptionDetails(tk::BuildContext& ctx, const SubscriptionInfo& info) {
  const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
  auto row = [](const QString& label, const QString& value) -> ViewPtr {
    auto item = mk<widgets::ListItem>(mk<tk::Text>(label));
    auto t = mk<tk::Text>(value);
    t->maxLines = 2;
    item->trailing = t;
    return item;
  };
  tk::Views sections{
      widgets::generateSection({row(l.usedTraffic(), trafficShowOf(double(info.upload + info.download)).show()),
                                row(l.totalTraffic(), trafficShowOf(double(info.total)).show())},
                               l.trafficUsage(), true),
      widgets::generateSection({mk<widgets::ListItem>(mk<tk::Text>(widgets::subscriptionExpiryText(info, l.infiniteTime())))},
                               l.expireTime())};
  auto col = mk<tk::Column>(sections);
  col->mainAxisSize = tk::MainAxisSize::min;
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return col;
}

// The details under their title with one Confirm that closes them; the figures can be copied.
ViewPtr subscriptionDialog(tk::BuildContext& ctx, const SubscriptionInfo& info) {
  const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
  auto dialog = mk<tessel::AlertDialog>(l.subscriptionInfo(), mk<tessel::SelectionArea>(subscriptionDetails(ctx, info)));
  dialog->contentPadding = tk::EdgeInsets::symmetric(16, 12);
  // The builder supplies a context from inside the dialog, and the navigator to pop is looked up
  // from there on the press.
  dialog->actions = {mk<tk::Builder>([label = l.confirm()](tk::BuildContext& bc) -> ViewPtr {
    tk::BuildContext* at = &bc;
    return tessel::alertActionButton(label, [at] { tk::Navigator::of(*at)->pop(); }, true);
  })};
  return dialog;
}

// State of one provider row. kind_ and remote_ are filled in by the probe after the first build,
// so until then the row has no tap action and neither an edit nor a preview entry.
class ProviderItemState : public tk::State<ProviderItem> {
 public:
  void initState() override { probe(); }
  void didUpdateView(const tk::View& old) override {
    const auto& before = static_cast<const ProviderItem&>(old).provider;
    // A new path or update time can mean different content, so the file is probed again; a change
    // of the count alone does not cause another read.
    if (before.path != view().provider.path || before.updateAt != view().provider.updateAt) probe();
  }
  // The flag is cleared first, so a probe still waiting finds it false when it resumes and leaves
  // this state alone.
  void dispose() override {
    *alive_ = false;
    tk::State<ProviderItem>::dispose();
  }
  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) -> ViewPtr {
      const core::ExternalProvider p = view().provider;
      const bool updating = ref.watch(isUpdatingProvider(p.updatingKey()));
      const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
      sc::Container* c = &ref.container();
      const std::optional<SubscriptionInfo>& info = p.subscriptionInfo;
      const std::optional<double> usage = info ? info->usage() : std::nullopt;

      auto title = mk<widgets::ChipTitle>(p.name);
      // The traffic meter takes the subtitle's place, so the count moves to the chip; without a
      // meter the subtitle spells it out.
      if (usage) title->chip = NumExt::compact(p.count);
      if (info) title->expire = info->expireDate();
      ViewPtr subtitle;
      if (usage && info) subtitle = trafficMeter(*info, *usage);
      else subtitle = mk<tk::Text>(p.type == QStringLiteral("Proxy") ? l.proxiesCount(p.count, NumExt::compact(p.count))
                                                                     : l.rulesCount(p.count, NumExt::compact(p.count)));
      ViewPtr trailing;
      if (updating) {
        auto spin = mk<tessel::ActivityIndicator>();
        spin->size = 24;
        // The spinner and the time text carry different keys, which tells them apart when the
        // trailing content is swapped.
        spin->key = tk::valueKey(QStringLiteral("updating"));
        trailing = spin;
      } else {
        // An invalid time, or one at or before the Unix epoch, is passed on as no update time.
        const std::optional<QDateTime> at =
            p.updateAt.isValid() && p.updateAt.toMSecsSinceEpoch() > 0 ? std::optional<QDateTime>(p.updateAt) : std::nullopt;
        auto time = mk<widgets::LastUpdateTimeText>(at, tessel::BuildContextExtension::listCaptionStyle(ctx));
        time->key = tk::valueKey(QStringLiteral("time"));
        trailing = time;
      }
      auto item = mk<widgets::ListItem>(title);
      item->subtitle = subtitle;
      item->trailing = mk<tessel::FadeBox>(trailing, tk::Alignment::centerRight());
      // The tap opens the read-only preview for text and rule sets alike. It is withheld during an
      // update, as is the menu below.
      if (!updating && kind_ != ProviderFile::binary) item->onTap = tk::Fn<void()>([this] { preview(); });
      auto region = mk<tessel::ContextMenuRegion>(item);
      if (!updating) region->items = menuItems(c, p, info);
      return region;
    });
  }

 private:
  // Builds the entries from the probed kind and the provider's data. Upload is always offered,
  // even for a binary file, since it replaces the content without opening the old one.
  std::vector<tessel::PopupMenuItemPtr> menuItems(sc::Container* c, const core::ExternalProvider& p,
                                                  const std::optional<SubscriptionInfo>& info) {
    const AppLocalizations& l = currentAppLocalizations();
    std::vector<tessel::PopupMenuItemPtr> items;
    auto add = [&items](QString label, tessel::GlyphPtr icon, std::function<void()> onTap) {
      auto i = std::make_shared<tessel::PopupMenuItem>();
      i->label = std::move(label);
      i->icon = std::move(icon);
      i->onTap = std::move(onTap);
      items.push_back(i);
    };
    if (kind_ == ProviderFile::text) add(l.edit(), proxyGlyphs::edit(), [this] { edit(); });
    if (kind_ == ProviderFile::ruleSet) add(l.preview(), proxyGlyphs::eye(), [this] { preview(); });
    add(l.upload(), proxyGlyphs::upload(), [this] { upload(); });
    // Sync is offered for HTTP providers and also for others for which the probe found a stored
    // remote entry.
    if (p.vehicleType == QStringLiteral("HTTP") || remote_) add(l.sync(), proxyGlyphs::refresh(), [this] { sync(); });
    // A total of 0 gives no details entry.
    if (info && info->total > 0) {
      // Copied because the entry is tapped after this call has returned, when the reference may no
      // longer be valid.
      const SubscriptionInfo shown = *info;
      add(l.subscriptionInfo(), proxyGlyphs::pie(), [this, c, shown] {
        widgets::Dialogs* d = widgets::dialogsOf(*c);
        if (d) d->showCommonDialog(subscriptionDialog(context(), shown), &context());
      });
    }
    return items;
  }

  void probe() { rt::spawn(probeTask(alive_), QStringLiteral("provider probe")); }
  // The flag is passed by value, so the coroutine owns a share and can still read it when the
  // state object is gone. It is tested after each await, before members are used.
  QCoro::Task<void> probeTask(std::shared_ptr<bool> alive) {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    if (!c) co_return;
    const core::ExternalProvider p = view().provider;
    // Off the UI thread: the file may sit on a slow disk.
    QFuture<ProviderFile> probing = runInBackground([path = p.path, root = c->read(providerFilesRootProvider)] {
      return probeProviderFile(path, root);
    });
    const ProviderFile kind = co_await probing;
    if (!*alive) co_return;
    auto asking = c->notifier(clashProvidersActionProvider)->remoteProviderOf(p);
    std::optional<ClashProvider> stored;
    try {
      // A failed lookup is swallowed and leaves stored empty, so the provider counts as not
      // remote.
      stored = co_await std::move(asking);
    } catch (...) {
    }
    if (!*alive) co_return;
    const bool remote = stored.has_value();
    // An unchanged result causes no rebuild.
    if (kind != kind_ || remote != remote_) setState([&] {
        kind_ = kind;
        remote_ = remote;
      });
  }

  sc::Container* container() { return tk::ProviderScope::containerOf(context()); }

  void sync() {
    sc::Container* c = container();
    if (!c) return;
    const core::ExternalProvider p = view().provider;
    // The coroutine lambda captures nothing and takes parameters instead: those are copied into
    // the coroutine's frame, while captures would die with the temporary lambda at its first
    // suspension.
    rt::spawn([](sc::Container* c, core::ExternalProvider p) -> QCoro::Task<void> {
      RunOptions o;
      o.silence = false;
      auto run = c->read(globalStateProvider)->safeRunVoid([c, p] { return c->notifier(proxiesActionProvider)->updateProvider(p); }, o);
      co_await std::move(run);
      // Runs whatever the outcome, because the result of the guarded run is not looked at.
      c->notifier(proxiesActionProvider)->updateGroupsDebounce();
    }(c, p), QStringLiteral("provider sync"));
  }

  // Picks a file, reads it in the background and hands its bytes to sideLoadProvider. A cancelled
  // dialog ends the inner task early, but the groups are still refreshed afterwards.
  void upload() {
    sc::Container* c = container();
    if (!c) return;
    const core::ExternalProvider p = view().provider;
    rt::spawn([](sc::Container* c, core::ExternalProvider p) -> QCoro::Task<void> {
      auto run = c->read(globalStateProvider)->safeRunVoid([c, p]() -> QCoro::Task<void> {
        ProviderFilePicker pick = c->read(providerFilePickerProvider);
        const std::optional<QString> chosen = co_await pick();
        if (!chosen) co_return;
        const QString path = *chosen;
        QFuture<QByteArray> reading = runInBackground([path] {
          QFile f(path);
          // The open error is turned into an AppException that carries the system's text, so it is
          // not mistaken for an empty file.
          if (!f.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("file_system"), f.errorString());
          return f.readAll();
        });
        const QByteArray bytes = co_await reading;
        auto load = sideLoadProvider(c, p, bytes);
        co_await std::move(load);
      });
      co_await std::move(run);
      c->notifier(proxiesActionProvider)->updateGroupsDebounce();
    }(c, p), QStringLiteral("provider upload"));
  }

  void preview() {
    sc::Container* c = container();
    const core::ExternalProvider p = view().provider;
    if (!c || !p.path || p.path->isEmpty()) return;
    // The path is resolved again on the tap, because the root or links may have changed since the
    // probe; a path that now fails the test opens nothing.
    const std::optional<QString> inside = providerPathInside(*p.path, c->read(providerFilesRootProvider));
    if (!inside) return;
    auto page = mk<pages::EditorPage>(p.name, pages::Language::yaml, EditorSchema::provider);
    const QString path = *inside;
    if (kind_ == ProviderFile::ruleSet) {
      // The loader captures the container and the path but not this, so it does not depend on the
      // row still existing. The core turns the rule set into text, as the raw file can't be shown
      // in the editor.
      page->loader = [c, path]() -> QCoro::Task<pages::DocumentPtr> {
        auto dump = c->read(core::coreHandlerProvider)->handler().dumpRuleSet(path);
        const QString text = co_await std::move(dump);
        auto made = scrivane::ScrivaneDocument::fromText(text);
        std::unique_ptr<scrivane::ScrivaneDocument> doc = co_await std::move(made);
        co_return pages::DocumentPtr(std::move(doc));
      };
    } else {
      page->loader = [path] { return openProviderText(path); };
    }
    page->readOnly = true;
    pushPage(context(), page);
  }

  // Opens the text like the preview does, but wires saving to sideLoadEdit, so an edit reaches the
  // core before it reaches the disk.
  void edit() {
    sc::Container* c = container();
    const core::ExternalProvider p = view().provider;
    if (!c || !p.path || p.path->isEmpty()) return;
    const std::optional<QString> inside = providerPathInside(*p.path, c->read(providerFilesRootProvider));
    if (!inside) return;
    const QString path = *inside;
    auto page = mk<pages::EditorPage>(p.name, pages::Language::yaml, EditorSchema::provider);
    page->loader = [path] { return openProviderText(path); };
    pages::wireEditorSave(
        *page, c, [c, p](QString, pages::EditorContent content) { return sideLoadEdit(c, p, content); },
        QStringLiteral("provider save"), p.name);
    pushPage(context(), page);
  }

  // Binary is the most restrictive kind and holds until the first probe reports.
  ProviderFile kind_ = ProviderFile::binary;
  bool remote_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The section's header with its one action: updates every provider at once (loading meanwhile)
// and shows the failures together.
class ProvidersHeader : public tk::StatefulView {
 public:
  explicit ProvidersHeader(QList<core::ExternalProvider> providers) : providers(std::move(providers)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QList<core::ExternalProvider> providers;
};

// updating_ drives the header's loading mark and also blocks a second run while one is going on.
class ProvidersHeaderState : public tk::State<ProvidersHeader> {
 public:
  void dispose() override {
    *alive_ = false;
    tk::State<ProvidersHeader>::dispose();
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = *tk::Localizations::of<AppLocalizations>(ctx);
    tessel::IconButtonData update;
    update.glyph = proxyGlyphs::refresh();
    update.tooltip = l.update();
    update.isLoading = updating_;
    update.onPressed = [this] { updateAll(); };
    auto header = mk<tessel::ListHeader>(l.providers());
    header->actions = {update};
    return header;
  }

 private:
  void updateAll() {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    if (!c || updating_) return;
    setState([&] { updating_ = true; });
    // The providers are passed as a copy, so a list that changes during the run does not affect
    // which ones are updated.
    rt::spawn(run(c, view().providers, alive_, this), QStringLiteral("update providers"));
  }
  // Static, with the state passed as a plain pointer that may be used only while alive is true. It
  // starts one task per provider and waits until the last has reported: with three providers, left
  // goes from 3 to 0 and the third to finish completes the wait.
  static QCoro::Task<void> run(sc::Container* c, QList<core::ExternalProvider> providers, std::shared_ptr<bool> alive,
                               ProvidersHeaderState* self) {
    auto lines = std::make_shared<QList<UpdatingMessage>>();
    auto left = std::make_shared<int>(int(providers.size()));
    rt::Completer<void> all;
    // With no providers no task would ever complete the wait, so it is completed here.
    if (providers.isEmpty()) all.complete();
    for (const core::ExternalProvider& p : providers) {
      rt::spawn([](sc::Container* c, core::ExternalProvider p, std::shared_ptr<QList<UpdatingMessage>> lines,
                   std::shared_ptr<int> left, rt::Completer<void> all) -> QCoro::Task<void> {
        // Each task catches its own failure, so one failing provider neither stops the others nor
        // skips the countdown below. Failures are listed in the order they arrive, not in list
        // order.
        try {
          auto update = c->notifier(proxiesActionProvider)->updateProvider(p);
          co_await std::move(update);
        } catch (...) {
          *lines << UpdatingMessage{p.name, userFacingErrorMessage(std::current_exception(), currentAppLocalizations())};
        }
        if (--*left == 0) all.complete();
      }(c, p, lines, left, all), QStringLiteral("provider update"));
    }
    rt::Future<void> done = all.future();
    co_await done;
    // Only this step needs the header; refreshing the groups and showing the failures go ahead
    // even if it has been closed meanwhile.
    if (*alive) self->setState([&] { self->updating_ = false; });
    c->notifier(proxiesActionProvider)->updateGroupsDebounce();
    if (widgets::Dialogs* d = widgets::dialogsOf(*c)) d->showFailures(*lines);
  }
  bool updating_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<tk::StateBase> ProvidersHeader::createState() const { return std::make_unique<ProvidersHeaderState>(); }

}  // namespace

std::unique_ptr<tk::StateBase> ProviderItem::createState() const { return std::make_unique<ProviderItemState>(); }

ViewPtr ExternalProvidersSection::build(tk::BuildContext&, tk::WatchRef& ref) const {
  const QList<core::ExternalProvider> providers = ref.watch(providersProvider);
  if (providers.isEmpty()) return tk::SizedBox::shrink();
  tk::Views rows;
  for (qsizetype i = 0; i < providers.size(); ++i) {
    auto item = mk<ProviderItem>(providers[i]);
    // Keyed by name, so a row's probed state stays with its provider when the list changes order.
    item->key = tk::valueKey(providers[i].name);
    rows.push_back(item);
  }
  // The header gets the same list as the rows, so its update covers exactly the providers shown.
  auto header = mk<ProvidersHeader>(providers);
  auto col = mk<tk::Column>(tk::Views{header, widgets::generateSection(rows)});
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  return col;
}

}  // namespace ks::views
