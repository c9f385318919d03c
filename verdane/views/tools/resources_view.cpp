/*
 * Builds the page listing the resources that come from an address (geo files, icon sets, rule
 * providers, scripts) and the actions to update them or change a geo address. ResourcesViewState
 * waits for the stored lists, reads the file facts for them in one worker call and only then shows
 * rows. Row classes fill a ResourceRowData for ResourceRow, the file-backed ones through
 * FileInfoBuilder, which reloads after a change or an update. Updating keys tie this together:
 * they index the file map, identify rows and drive the busy marks. Code resuming after a wait
 * checks that its view still exists before changing state.
 */
#include "verdane/views/tools/resources_view.h"

#include "platform/base/text_utils.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/chip.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/models/app/num_ext.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_resources.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/tools/theme_glyphs.h"
#include "verdane/views/tools/tools_glyphs.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/small_shared.h"

#include <QDir>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

// Keeps the order of the input and drops what has no address to update from. A script's address is
// optional, so its presence is tested; for the other two an empty address means none.
ResourceLists resourceListsOf(const QList<IconSet>& iconSets, const QList<ClashProvider>& providers, const QList<Script>& scripts) {
  ResourceLists out;
  for (const IconSet& s : iconSets)
    if (!s.url.isEmpty()) out.iconSets.append(s);
  for (const ClashProvider& p : providers)
    if (!p.url.isEmpty()) out.ruleProviders.append(p);
  for (const Script& s : scripts)
    if (s.url) out.scripts.append(s);
  return out;
}

// The order of the geo rows. The file read and the busy check walk the same list, so a resource
// left out here is missing from all three.
const std::vector<GeoResource>& pageGeoResources() {
  static const std::vector<GeoResource> order{GeoResource::MMDB, GeoResource::ASN, GeoResource::GEOIP, GeoResource::GEOSITE};
  return order;
}

// File names inside the home directory. Two of them differ only in the extension, so it is part of
// the identity. The empty result is for a value outside the four cases.
QString geoFileName(GeoResource resource) {
  switch (resource) {
    case GeoResource::MMDB: return QStringLiteral("GEOIP.metadb");
    case GeoResource::ASN: return QStringLiteral("ASN.mmdb");
    case GeoResource::GEOIP: return QStringLiteral("GEOIP.dat");
    case GeoResource::GEOSITE: return QStringLiteral("GEOSITE.dat");
  }
  return {};
}

// Runs on a worker, so all it needs arrives in the request. Each requested item gets an entry even
// if the read gave no information, which lets FileInfoBuilder tell a file already looked for from
// one not yet read. The keys must be those the rows pass to FileInfoBuilder.
std::map<QString, std::optional<FileInfo>> readResourceFileInfos(const ResourceFileRequest& request) {
  std::map<QString, std::optional<FileInfo>> out;
  for (GeoResource r : pageGeoResources())
    out[geoUpdatingKey(r)] = getFileInfoSync(QDir(request.homeDir).filePath(geoFileName(r)));
  for (const ClashProvider& p : request.ruleProviders)
    out[p.updatingKey()] = getFileInfoSync(QDir(request.ruleProviderCacheDir).filePath(p.fileName()));
  for (int64_t id : request.scriptIds) {
    // The request carries only script ids, so the key and file name formed here may depend on
    // nothing else in a Script.
    Script s;
    s.id = id;
    out[s.updatingKey()] = getFileInfoSync(QDir(request.scriptsDir).filePath(s.fileName()));
  }
  return out;
}

// No result means the text is accepted. "" gets the empty tip, "abc" the number tip and "0" the
// interval tip, while "24" passes. A number too large for 64 bits fails to parse and so also gets
// the number tip.
std::optional<QString> validateUpdateInterval(const AppLocalizations& texts, const QString& text) {
  const QString label = texts.autoUpdateInterval();
  if (text.isEmpty()) return texts.emptyTip(label);
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  if (!ok) return texts.numberTip(label);
  if (n <= 0) return texts.resourceUpdateIntervalTip();
  return std::nullopt;
}

// The tips are filled in without a field name, and trimming removes any blank that leaves at the
// ends. The empty text is tested first so that it gets its own message.
std::optional<QString> validateGeoUrl(const AppLocalizations& texts, const QString& text) {
  if (text.isEmpty()) return texts.emptyTip(QString()).trimmed();
  if (!isUrl(text)) return texts.urlTip(QString()).trimmed();
  return std::nullopt;
}

namespace {

// Collects the paths and items on the calling side, so the worker gets a plain value and needn't
// touch the path singleton.
ResourceFileRequest requestFor(const ResourceLists& lists) {
  const storage::AppPath& paths = storage::AppPath::instance();
  ResourceFileRequest r;
  r.homeDir = paths.homeDirPath();
  r.ruleProviderCacheDir = paths.ruleProviderCacheDirPath();
  r.scriptsDir = paths.scriptsDirPath();
  r.ruleProviders = lists.ruleProviders;
  for (const Script& s : lists.scripts) r.scriptIds.append(s.id);
  return r;
}

// One file's information, read on a worker.
QCoro::Task<std::optional<FileInfo>> fileInfoOf(QString path) {
  // The path is taken by value: the coroutine goes on after the caller's argument is gone.
  auto read = [](QString p) { return getFileInfoSync(p); };
  auto reading = rt::inWorker(read, std::move(path));
  co_return co_await std::move(reading);
}

using FileInfoLoad = std::function<QCoro::Task<std::optional<FileInfo>>()>;
using FileInfoMap = std::shared_ptr<const std::map<QString, std::optional<FileInfo>>>;

// What one row shows; the update and edit actions belong to the row's owner.
struct ResourceRowData {
  QString name;
  // Without an address the menu has no copy entry.
  std::optional<QString> url;
  // Text of the trailing chip: a file size, or the number of icons for an icon set. None leaves
  // the trailing place empty.
  std::optional<QString> sizeText;
  std::optional<QDateTime> time;
  // True while there is nothing to show yet but a read is running; it holds back the "Unknown"
  // text.
  bool loading = false;
  bool updating = false;
  // An empty function removes the matching menu entry; without `edit` the row doesn't react to a
  // tap either.
  std::function<QCoro::Task<void>()> update;
  std::function<void()> edit;
};

// A resource's row: its name, its age (or "Unknown"), the size chip or a busy mark, and its menu.
class ResourceRow : public tk::StatelessView {
 public:
  explicit ResourceRow(ResourceRowData data) : data(std::move(data)) {}
  ViewPtr build(tk::BuildContext& ctx) const override {
    const AppLocalizations& l = textsOf(ctx);
    auto title = mk<tk::Text>(data.name);
    title->maxLines = 1;
    title->overflow = tk::TextOverflow::ellipsis;
    const tk::TextStyle caption = ctxx::listCaptionStyle(ctx);
    // "Unknown" appears only once a read has ended without a time. Until then the time text stands
    // in with no time, so the row doesn't claim a result too early.
    ViewPtr subtitle = data.time || data.loading ? ViewPtr(mk<widgets::LastUpdateTimeText>(data.time, caption))
                                                 : ViewPtr(mk<tk::Text>(l.unknown(), caption));
    // The switcher tells old from new content by this key, so all three branches below must set
    // it. A new size or a change to busy fades over; a rebuild with the same text doesn't.
    const tk::KeyPtr trailingKey = tk::valueKey(data.updating ? QStringLiteral("busy") : data.sizeText.value_or(QString()));
    ViewPtr trailing;
    if (data.updating) {
      auto busy = mk<tessel::ActivityIndicator>();
      busy->size = 24;
      auto box = mk<tk::SizedBox>(24, 24, busy);
      box->key = trailingKey;
      trailing = box;
    } else if (data.sizeText) {
      // Raised above the row's own card, which it sits on: the row's context is outside it.
      auto chip = mk<tk::Builder>([text = *data.sizeText](tk::BuildContext& inside) -> ViewPtr {
        const tessel::ColorScheme& s = ctxx::colorScheme(inside);
        return mk<tessel::TonalChip>(text, tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(inside), s), s.onSurfaceVariant);
      });
      chip->key = trailingKey;
      trailing = chip;
    } else {
      auto none = mk<tk::SizedBox>(0, 0);
      none->key = trailingKey;
      trailing = none;
    }
    auto switcher = mk<tk::AnimatedSwitcher>(trailing, ctxx::motionDuration(ctx, tk::ms(300)));
    // The outgoing child lies below the current one, and both keep to the right edge, so a chip
    // and a busy mark of different widths don't shift sideways during the fade.
    switcher->layoutBuilder = [](ViewPtr current, tk::Views outgoing) -> ViewPtr {
      tk::Views all = std::move(outgoing);
      if (current) all.push_back(current);
      auto stack = mk<tk::Stack>(all);
      stack->alignment = tk::Alignment::centerRight();
      return stack;
    };
    auto row = mk<widgets::ListItem>(title);
    row->subtitle = subtitle;
    row->trailing = switcher;
    if (data.edit) row->onTap = tk::Fn<void()>(data.edit);

    // The menu is built and used after this view may have been replaced, so its callbacks hold a
    // copy of the data and not `this`.
    ResourceRowData d = data;
    tk::BuildContext* at = &ctx;
    auto region = mk<tessel::ContextMenuRegion>(row);
    region->itemsBuilder = [d, at](tk::BuildContext&) -> std::optional<std::vector<tessel::PopupMenuItemPtr>> {
      const AppLocalizations& texts = currentAppLocalizations();
      std::vector<tessel::PopupMenuItemPtr> items;
      sc::Container* c = tk::ProviderScope::containerOf(*at);
      // While the item is updating the menu offers no sync, so a second run can't be started from
      // here. The flag is the one this build was given; the rows watch it and rebuild when it
      // changes.
      if (!d.updating && d.update && c) {
        auto sync = std::make_shared<tessel::PopupMenuItem>();
        sync->label = texts.sync();
        sync->icon = toolsGlyphs::refresh();
        sync->onTap = [d, c] {
          RunOptions options;
          options.silence = false;
          options.title = d.name;
          rt::spawn(c->read(globalStateProvider)->safeRunVoid(d.update, options), QStringLiteral("resource sync"));
        };
        items.push_back(sync);
      }
      if (d.edit) {
        auto edit = std::make_shared<tessel::PopupMenuItem>();
        edit->label = texts.edit();
        edit->icon = themeGlyphs::edit();
        edit->onTap = d.edit;
        items.push_back(edit);
      }
      if (d.url && c) {
        auto copy = std::make_shared<tessel::PopupMenuItem>();
        copy->label = texts.copyLink();
        // Copied out because the callback runs after the menu's builder has returned.
        const QString url = *d.url;
        copy->onTap = [url, c, at] {
          rt::Future<bool> written = tk::Clipboard::instance().setText(url);
          written.onSettled([c, at, written] {
            // The banner is shown only if the row is still there and the write succeeded; the
            // error is ruled out before the result is taken.
            if (at->mounted() && !written.hasError() && written.get())
              c->read(appDialogsProvider)->showBanner(currentAppLocalizations().copySuccess(), BannerLevel::success);
          });
        };
        items.push_back(copy);
      }
      // With nothing to offer, no list is returned rather than an empty one.
      if (items.empty()) return std::nullopt;
      return items;
    };
    return region;
  }
  ResourceRowData data;
};

// Loads one row's file information: at once when the page's map has none for the key, again
// when the item changes or an update of it ends. Its state owns the listener and the load.
class FileInfoBuilder : public tk::StatefulView {
 public:
  FileInfoBuilder(QString key, QString itemIdentity, FileInfoMap fileInfos, FileInfoLoad load,
                  std::function<ViewPtr(tk::BuildContext&, const std::optional<FileInfo>&, bool loading)> row)
      : key(std::move(key)), itemIdentity(std::move(itemIdentity)), fileInfos(std::move(fileInfos)), load(std::move(load)), row(std::move(row)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  // `key` is the updating key, which finds the row's entry in the map and its busy flag; as a
  // plain string it hides the view's own widget key. `itemIdentity` is a text that changes with
  // the item's content, and a change of it under the same key calls for a new read.
  QString key, itemIdentity;
  FileInfoMap fileInfos;
  FileInfoLoad load;
  // Builds the actual row. Its flag is true only when no earlier information can be shown in the
  // meantime.
  std::function<ViewPtr(tk::BuildContext&, const std::optional<FileInfo>&, bool loading)> row;
};

class FileInfoBuilderState : public tk::State<FileInfoBuilder> {
 public:
  void initState() override {
    // An entry without information still counts as known: the file was looked for and not found,
    // so no second read follows. Only a missing entry starts one.
    if (const auto* known = findKnown()) value_ = *known;
    else startLoad();
  }
  void didUpdateView(const tk::View& old) override {
    const auto& before = static_cast<const FileInfoBuilder&>(old);
    // The listener belongs to one key. Dropping it and clearing the flag makes the next build
    // subscribe for the new one.
    if (before.key != view().key) {
      updating_ = {};
      listening_ = false;
    }
    // The old value stays on show until the new read ends, so an edited item doesn't fall back to
    // the loading look.
    if (before.itemIdentity != view().itemIdentity || before.key != view().key) startLoad();
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    // Subscribes once per key, in build, where the context is at hand. The flag is set only after
    // a container was found, so without one a later build tries again.
    if (!listening_) {
      if (sc::Container* c = tk::ProviderScope::containerOf(ctx)) {
        listening_ = true;
        updating_ = c->listen(isUpdatingProvider(view().key), [this](const std::optional<bool>& before, const bool& now) {
          // Reacts only to the change from updating to done, when the file may have been
          // rewritten. A first report without an earlier value counts as not updating and starts
          // nothing.
          if (before.value_or(false) && !now && mounted()) setState([this] { startLoad(); });
        });
      }
    }
    return view().row(ctx, value_, loading_ && !value_);
  }
  void dispose() override {
    updating_ = {};
    // Makes a read still running find itself out of date when it returns.
    ++generation_;
  }

 private:
  // Returns a pointer to tell two cases apart: null means the map has no entry, while a pointer to
  // an empty optional means the file was looked for and gave no information.
  const std::optional<FileInfo>* findKnown() const {
    if (!view().fileInfos) return nullptr;
    auto it = view().fileInfos->find(view().key);
    return it == view().fileInfos->end() ? nullptr : &it->second;
  }
  // Raising the generation makes this read the only one whose result counts. The fields are set
  // without setState, so it may be called only where a build follows anyway: from initState, from
  // didUpdateView or inside setState, as the callers here do.
  void startLoad() {
    if (!view().load) return;
    loading_ = true;
    const int generation = ++generation_;
    rt::spawn(run(generation, view().load), QStringLiteral("resource file info"));
  }
  // The load function is taken by value, so it survives in the coroutine if the view holding it is
  // replaced meanwhile.
  QCoro::Task<void> run(int generation, FileInfoLoad load) {
    std::optional<FileInfo> info;
    try {
      auto reading = load();
      info = co_await std::move(reading);
    } catch (...) {
      // A failed read is treated like a missing file, so the row ends its loading state and shows
      // no size.
      info.reset();
    }
    // If the address changes while read 1 is running, read 2 starts and the generation becomes 2;
    // when read 1 returns late, its 1 no longer matches and the stale result is dropped.
    if (!mounted() || generation != generation_) co_return;
    setState([&] {
      value_ = info;
      loading_ = false;
    });
  }

  std::optional<FileInfo> value_;
  bool loading_ = false;
  bool listening_ = false;
  int generation_ = 0;
  sc::Subscription updating_;
};

std::unique_ptr<tk::StateBase> FileInfoBuilder::createState() const { return std::make_unique<FileInfoBuilderState>(); }

// No information gives no text and so no chip, while an empty file still has information and gets
// one.
std::optional<QString> sizeTextOf(const std::optional<FileInfo>& info) {
  if (!info) return std::nullopt;
  return trafficShowOf(double(info->size)).show();
}

// None stands for cancelled: the dialog closed without a text, or there was no dialog host to show
// it. An empty text is a real answer and is passed on.
QCoro::Task<std::optional<QString>> askText(sc::Container* c, std::shared_ptr<tessel::InputDialog> dialog) {
  widgets::Dialogs* dialogs = widgets::dialogsOf(*c);
  if (!dialogs) co_return std::nullopt;
  rt::Future<std::any> shown = dialogs->showCommonDialog(dialog);
  const std::any answer = co_await shown;
  // The pointer form of any_cast gives null for an empty or different value where the other form
  // would throw.
  if (const auto* text = std::any_cast<QString>(&answer)) co_return *text;
  co_return std::nullopt;
}

// Asks for a new address and stores it. Cancelling or leaving the text unchanged writes nothing.
// The row may disappear while the dialog is open, so its context is used only after the checks
// below.
QCoro::Task<void> editGeoUrl(sc::Container* c, tk::BuildContext* at, std::weak_ptr<const bool> life, GeoResource resource,
                             QString current) {
  const AppLocalizations& l = currentAppLocalizations();
  const QString name = enumName(resource);
  auto dialog = mk<tessel::InputDialog>(name, current);
  dialog->resetValue = defaultGeoXUrl().value(resource);
  dialog->maxLength = 2048;
  // The limit is given to both the field and its formatters; the two numbers should stay equal.
  dialog->inputFormatters = tessel::limitedFormatters({}, 2048);
  const AppLocalizations* texts = &l;
  dialog->validator = [texts](const QString& text) { return validateGeoUrl(*texts, text); };
  auto asking = askText(c, dialog);
  const std::optional<QString> next = co_await std::move(asking);
  if (!next || *next == current) co_return;
  // The life token is tested first because it tells whether the element behind `at` still exists;
  // only then may `at` be asked anything.
  if (life.expired() || !at->mounted()) co_return;
  try {
    c->notifier(geoResourceActionProvider)->updateGeoResourceUrl(resource, *next);
  } catch (...) {
    // A refused address is reported under the resource's name instead of being lost in the
    // detached task.
    c->read(appDialogsProvider)->showAlert(name, userFacingErrorMessage(std::current_exception(), currentAppLocalizations()));
  }
}

class GeoResourceRow : public tk::ConsumerView {
 public:
  GeoResourceRow(GeoResource resource, FileInfoMap fileInfos) : resource(resource), fileInfos(std::move(fileInfos)) {}
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const QString key = geoUpdatingKey(resource);
    const bool updating = ref.watch(isUpdatingProvider(key));
    const GeoResource r = resource;
    // Watches this one address rather than the whole configuration. With no entry it stays empty,
    // and the row then offers neither edit nor copy.
    const std::optional<QString> url = ref.watch(sc::select(patchClashConfigProvider, [r](const PatchClashConfig& p) {
      const QString* found = p.geoXUrl.find(r);
      return found ? std::optional<QString>(*found) : std::nullopt;
    }));
    sc::Container* c = &ref.container();
    tk::BuildContext* at = &ctx;
    // Taken while the element is alive and handed to the edit task, which may resume after the row
    // is gone.
    std::weak_ptr<const bool> life = ctx.element().lifeToken();
    const QString path = QDir(storage::AppPath::instance().homeDirPath()).filePath(geoFileName(r));
    // The address serves as the identity, so storing a new one makes the row read its file again.
    // A missing address counts as the empty text.
    return mk<FileInfoBuilder>(
        key, url.value_or(QString()), fileInfos, [path] { return fileInfoOf(path); },
        [r, url, updating, c, at, life](tk::BuildContext&, const std::optional<FileInfo>& info, bool loading) -> ViewPtr {
          ResourceRowData d;
          d.name = enumName(r);
          d.url = url;
          d.sizeText = sizeTextOf(info);
          if (info) d.time = info->lastModified;
          d.loading = loading;
          d.updating = updating;
          // Holds the container and the resource but nothing of the row, so an update goes on
          // after the row has scrolled away.
          d.update = [c, r]() { return c->notifier(geoResourceActionProvider)->updateGeoResource(r); };
          if (url) {
            const QString current = *url;
            d.edit = [c, at, life, r, current] { rt::spawn(editGeoUrl(c, at, life, r, current), QStringLiteral("geo url")); };
          }
          return mk<ResourceRow>(d);
        });
  }
  GeoResource resource;
  FileInfoMap fileInfos;
};

// An icon set needs no FileInfoBuilder: its count and time are stored with it, so the row is
// complete at the first build.
class IconSetRow : public tk::ConsumerView {
 public:
  explicit IconSetRow(IconSet set) : set(std::move(set)) {}
  ViewPtr build(tk::BuildContext&, tk::WatchRef& ref) const override {
    sc::Container* c = &ref.container();
    ResourceRowData d;
    d.name = set.name;
    d.url = set.url;
    d.sizeText = NumExt::compact(set.icons.size());
    d.time = set.lastUpdateTime;
    d.updating = ref.watch(isUpdatingProvider(set.updatingKey()));
    // The update may run after this view has been replaced, so it works on its own copy of the
    // set.
    const IconSet s = set;
    d.update = [c, s]() { return c->notifier(resourcesActionProvider)->updateIconSet(s); };
    return mk<ResourceRow>(d);
  }
  IconSet set;
};

class RuleProviderRow : public tk::ConsumerView {
 public:
  RuleProviderRow(ClashProvider provider, FileInfoMap fileInfos) : provider(std::move(provider)), fileInfos(std::move(fileInfos)) {}
  ViewPtr build(tk::BuildContext&, tk::WatchRef& ref) const override {
    // Watched here for the busy mark; FileInfoBuilder listens to the same flag separately to read
    // the file again when the update ends.
    const bool updating = ref.watch(isUpdatingProvider(provider.updatingKey()));
    sc::Container* c = &ref.container();
    const ClashProvider p = provider;
    const QString path = QDir(storage::AppPath::instance().ruleProviderCacheDirPath()).filePath(p.fileName());
    // The identity is a text made from the provider's value, so an edit that alters that text
    // under the same updating key leads to a new read.
    return mk<FileInfoBuilder>(p.updatingKey(), valueText(p), fileInfos, [path] { return fileInfoOf(path); },
                               [p, updating, c](tk::BuildContext&, const std::optional<FileInfo>& info, bool loading) -> ViewPtr {
                                 ResourceRowData d;
                                 d.name = p.label;
                                 d.url = p.url;
                                 d.sizeText = sizeTextOf(info);
                                 if (info) d.time = info->lastModified;
                                 d.loading = loading;
                                 d.updating = updating;
                                 d.update = [c, p]() { return c->notifier(resourcesActionProvider)->updateRuleProvider(p); };
                                 return mk<ResourceRow>(d);
                               });
  }
  ClashProvider provider;
  FileInfoMap fileInfos;
};

class ScriptRow : public tk::ConsumerView {
 public:
  ScriptRow(Script script, FileInfoMap fileInfos) : script(std::move(script)), fileInfos(std::move(fileInfos)) {}
  // The size comes from the file but the age from the script, so the loading flag is ignored: a
  // pending read says nothing about the age. A time that is invalid or lies before 1971, such as
  // 1970-01-01, counts as none, and the row reads "Unknown".
  ViewPtr build(tk::BuildContext&, tk::WatchRef& ref) const override {
    const bool updating = ref.watch(isUpdatingProvider(script.updatingKey()));
    sc::Container* c = &ref.container();
    const Script s = script;
    const QString path = QDir(storage::AppPath::instance().scriptsDirPath()).filePath(s.fileName());
    return mk<FileInfoBuilder>(s.updatingKey(), valueText(s), fileInfos, [path] { return fileInfoOf(path); },
                               [s, updating, c](tk::BuildContext&, const std::optional<FileInfo>& info, bool) -> ViewPtr {
                                 ResourceRowData d;
                                 d.name = s.label;
                                 d.url = s.url;
                                 d.sizeText = sizeTextOf(info);
                                 // A script's own update time, not its file's.
                                 if (s.lastUpdateTime.isValid() && s.lastUpdateTime.date().year() >= 1971) d.time = s.lastUpdateTime;
                                 d.updating = updating;
                                 d.update = [c, s]() { return c->notifier(resourcesActionProvider)->updateScript(s); };
                                 return mk<ResourceRow>(d);
                               });
  }
  Script script;
  FileInfoMap fileInfos;
};

// The keys the update-all button watches for its busy state. They must be formed like the ones in
// the rows, or an update of a listed item would not show on the button.
QStringList pageKeysOf(const ResourceLists& lists) {
  QStringList keys;
  for (GeoResource r : pageGeoResources()) keys << geoUpdatingKey(r);
  for (const IconSet& s : lists.iconSets) keys << s.updatingKey();
  for (const ClashProvider& p : lists.ruleProviders) keys << p.updatingKey();
  for (const Script& s : lists.scripts) keys << s.updatingKey();
  return keys;
}

// The provider's list, or none while it loads or after it failed.
template <class T, class P>
QList<T> currentList(sc::Container& c, const P& provider) {
  // Reading may throw for a failed provider. An empty list in its place keeps one broken kind from
  // taking the other sections down with it.
  try {
    const auto v = c.read(provider);
    return v.valueOrNone() ? *v.valueOrNone() : QList<T>{};
  } catch (...) {
    return {};
  }
}

class ResourcesViewState : public tk::State<ResourcesView> {
 public:
  ViewPtr build(tk::BuildContext& ctx) override {
    // Starts on the first build, where the provider scope can be looked up. The flag is raised at
    // once, so rebuilds neither subscribe again nor load a second time.
    if (!started_) {
      started_ = true;
      container_ = tk::ProviderScope::containerOf(ctx);
      if (container_) {
        auto refresh = [this](const auto&, const auto&) { refreshResources(); };
        // Subscribed before the load starts, so no change slips through; until the load is done
        // refreshResources ignores the calls.
        subscriptions_.push_back(container_->listen(iconSetsProvider, refresh));
        subscriptions_.push_back(container_->listen(clashProvidersProvider, refresh));
        subscriptions_.push_back(container_->listen(scriptsProvider, refresh));
        subscriptions_.push_back(container_->listen(mitmModulesProvider, refresh));
        rt::spawn(load(), QStringLiteral("resources load"));
      }
    }
    const AppLocalizations& l = textsOf(ctx);
    // Copied for the Consumer's builder, which can run again by itself when a watched value
    // changes. A change of the lists comes through setState here, which makes a new builder.
    const std::optional<ResourceLists> lists = resources_;
    const FileInfoMap infos = fileInfos_;
    ResourcesViewState* self = this;
    return mk<tk::Consumer>([lists, infos, self, title = l.resources()](tk::BuildContext& bc, tk::WatchRef& ref) -> ViewPtr {
      const AppLocalizations& texts = textsOf(bc);
      const bool autoUpdate = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.geoAutoUpdate; }));
      const int64_t interval = ref.watch(sc::select(patchClashConfigProvider, [](const PatchClashConfig& p) { return p.geoUpdateInterval; }));
      // Before the lists are loaded this still gives the four geo keys, so an update already
      // running shows on the button at once.
      const QStringList keys = pageKeysOf(lists.value_or(ResourceLists{}));
      // Reduces the set of running keys to one yes or no, so the page needn't rebuild for each
      // item that starts or ends while others are still running.
      const bool anyUpdating = ref.watch(sc::select(updatingKeysProvider, [keys](const OrderedSet<QString>& set) {
        for (const QString& k : keys)
          if (set.contains(k)) return true;
        return false;
      }));
      sc::Container* c = &ref.container();

      tessel::IconButtonData updateAll;
      updateAll.glyph = toolsGlyphs::refresh();
      updateAll.tooltip = texts.update();
      updateAll.isLoading = anyUpdating;
      // The task holds only the container, so updating everything goes on after the page is
      // closed.
      updateAll.onPressed = tk::Fn<void()>([c] { rt::spawn(runUpdateAll(c), QStringLiteral("update all resources")); });

      ViewPtr body;
      // No lists means the first load hasn't finished. Loaded but empty lists go the other way and
      // still show the auto update and geo sections.
      if (!lists) {
        auto status = mk<tessel::NullStatusSwitcher>(tk::SizedBox::shrink());
        status->loading = true;
        body = status;
      } else {
        tk::Views autoRows{widgets::ListItem::toggle(mk<tk::Text>(texts.autoUpdate()), autoUpdate, [c](bool v) {
          c->notifier(patchClashConfigProvider)->update([v](PatchClashConfig p) {
            p.geoAutoUpdate = v;
            return p;
          });
        })};
        // The interval has no effect to show without auto update, so its row exists only while the
        // switch is on.
        if (autoUpdate) {
          auto row = widgets::ListItem::open(mk<tk::Text>(texts.autoUpdateInterval()), {});
          // The row comes with an open action, which is cleared here so that onTap alone decides
          // what a tap does.
          row->action = std::monostate{};
          row->subtitle = mk<tk::Text>(QString::number(interval) + QStringLiteral(" ") + texts.hours(), ctxx::listCaptionStyle(bc));
          auto chevron = mk<tessel::GlyphIcon>(widgets::AppGlyphs::chevron());
          chevron->color = ctxx::colorScheme(bc).onSurfaceVariant;
          row->trailing = chevron;
          row->onTap = tk::Fn<void()>([self, c] { rt::spawn(self->updateInterval(c), QStringLiteral("resource interval")); });
          autoRows.push_back(row);
        }
        tk::Views geo, icons, providers, scripts;
        // The geo rows can do without keys because their number and order are fixed.
        for (GeoResource r : pageGeoResources()) geo.push_back(mk<GeoResourceRow>(r, infos));
        // Rows other than the geo ones are keyed by their item, so each keeps its own state.
        auto keyed = [](auto row, const QString& key) -> tk::ViewPtr {
          row->key = tk::valueKey(key);
          return row;
        };
        for (const IconSet& s : lists->iconSets) icons.push_back(keyed(mk<IconSetRow>(s), s.updatingKey()));
        for (const ClashProvider& p : lists->ruleProviders) providers.push_back(keyed(mk<RuleProviderRow>(p, infos), p.updatingKey()));
        for (const Script& s : lists->scripts) scripts.push_back(keyed(mk<ScriptRow>(s, infos), s.updatingKey()));
        // These two sections are short, so their rows are built at once, unlike the item lists
        // below.
        auto column = mk<tk::Column>(tk::Views{widgets::generateSection(autoRows), widgets::generateSection(geo, texts.geoResources())});
        column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
        column->mainAxisSize = tk::MainAxisSize::min;
        // The lists of items can be long: their rows are built as they scroll in.
        auto lazy = [](tk::Views rows, const QString& title) {
          const int count = int(rows.size());
          // Finds the new place of a keyed row after the list has changed, so the row keeps its
          // state when others are added or removed before it. It walks the rows one by one and
          // gives none for a row that is gone.
          auto find = [rows](const tk::KeyPtr& key) -> std::optional<int> {
            for (size_t i = 0; i < rows.size(); ++i)
              if (tk::keysEqual(rows[i]->key, key)) return int(i);
            return std::nullopt;
          };
          // The row builder holds its own copy of the list, since the parameter ends with this
          // call. The index must stay below the count passed along with it.
          return tessel::generateSliverSection([rows](tk::BuildContext&, int i) { return rows[size_t(i)]; }, count, title, false,
                                               std::nullopt, false, find);
        };
        auto sections = mk<tk::SliverMainAxisGroup>(tk::Views{mk<tk::SliverToBoxAdapter>(column), lazy(icons, texts.iconSets()),
                                                              lazy(providers, texts.ruleProviders()), lazy(scripts, texts.script())});
        auto list = mk<tk::CustomScrollView>(
            tk::Views{mk<tk::SliverPadding>(widgets::pageInsets(bc, ctxx::sectionsTopPadding(bc), ctxx::bottomInset(bc) + 16), sections)});
        // Scrollable even when the rows fit, as the app's other lists: a pull still moves it.
        list->physics = tk::alwaysScrollablePhysics();
        body = list;
      }
      auto scaffold = mk<ui::Scaffold>(body);
      scaffold->title = title;
      scaffold->actions = {updateAll};
      return scaffold;
    });
  }
  void dispose() override {
    subscriptions_.clear();
    // Ends load and updateInterval at their next check. It is raised nowhere else, so within this
    // class it works as a mark that the page has closed.
    ++generation_;
  }

  // Asks for the interval in hours, starting from the stored one, and writes it back. Cancelling
  // leaves the setting as it was.
  QCoro::Task<void> updateInterval(sc::Container* c) {
    const AppLocalizations& l = currentAppLocalizations();
    const int64_t current = c->read(patchClashConfigProvider).geoUpdateInterval;
    auto dialog = mk<tessel::InputDialog>(l.autoUpdateInterval(), QString::number(current));
    dialog->suffixText = l.hours();
    dialog->inputFormatters = TextInputLimits::digitsOnly(6);
    dialog->keyboardType = tk::TextInputType::number;
    const AppLocalizations* texts = &l;
    dialog->validator = [texts](const QString& text) { return validateUpdateInterval(*texts, text); };
    const int generation = generation_;
    auto asking = askText(c, dialog);
    const std::optional<QString> text = co_await std::move(asking);
    if (!text) co_return;
    // The validator only judges the text, so the number is parsed here again and held to the same
    // rule of being above zero.
    bool ok = false;
    const qlonglong hours = text->toLongLong(&ok);
    // The page may have closed while the dialog was open; the answer is then dropped.
    if (!ok || hours <= 0 || generation != generation_ || !mounted()) co_return;
    c->notifier(patchClashConfigProvider)->update([hours](PatchClashConfig p) {
      p.geoUpdateInterval = hours;
      return p;
    });
  }

 private:
  // Static, so it can't touch the page's state, which may be gone by the time the updates end. The
  // failures come back as a list and are shown together in a dialog, or as one banner each when
  // there is no dialog host.
  static QCoro::Task<void> runUpdateAll(sc::Container* c) {
    auto updating = c->notifier(resourcesActionProvider)->updateAll();
    const QList<UpdatingMessage> failures = co_await std::move(updating);
    if (widgets::Dialogs* dialogs = widgets::dialogsOf(*c)) dialogs->showFailures(failures);
    else
      for (const UpdatingMessage& f : failures)
        c->read(appDialogsProvider)->showBanner(currentAppLocalizations().failedItem(f.label, f.message), BannerLevel::error);
  }

  // Takes the lists as they stand, without waiting, and requires container_ to be set. Both
  // callers make sure of that: load starts only with a container, and refreshResources returns
  // until load has finished.
  ResourceLists readResources() {
    return resourceListsOf(currentList<IconSet>(*container_, iconSetsProvider), currentList<ClashProvider>(*container_, clashProvidersProvider),
                           currentList<Script>(*container_, scriptsProvider));
  }
  void refreshResources() {
    // Before the first load ends a change is ignored, as filling resources_ early would end the
    // loading state with half the lists. Nothing is lost, because load reads the lists again at
    // its end.
    if (!resources_ || !mounted()) return;
    // Only the lists are read again, not the files. A row that is new and has no entry in the file
    // map reads its own file.
    setState([this] { resources_ = readResources(); });
  }
  // Waits for the providers, reads the files and then publishes both in one step, so rows appear
  // with their sizes already known. Each wait has its own try block: a failed provider leaves its
  // section empty and the rest still loads.
  QCoro::Task<void> load() {
    const int generation = generation_;
    sc::Container* c = container_;
    try {
      auto a = c->future(iconSetsProvider);
      co_await std::move(a);
    } catch (...) {
    }
    try {
      auto b = c->future(clashProvidersProvider);
      co_await std::move(b);
    } catch (...) {
    }
    try {
      auto s = c->future(scriptsProvider);
      co_await std::move(s);
    } catch (...) {
    }
    try {
      auto m = c->future(mitmModulesProvider);
      co_await std::move(m);
    } catch (...) {
    }
    // From here on members are used again, so a page closed during the waits stops the load.
    if (generation != generation_ || !mounted()) co_return;
    std::map<QString, std::optional<FileInfo>> infos;
    try {
      const ResourceFileRequest request = requestFor(readResources());
      auto read = [](ResourceFileRequest r) { return readResourceFileInfos(r); };
      auto reading = rt::inWorker(read, request);
      infos = co_await std::move(reading);
    } catch (...) {
      // If the common read fails, the map stays empty and each file-backed row finds itself
      // unknown and reads its own file.
      infos.clear();
    }
    // Checked a second time because the worker read is another wait in which the page can close.
    if (generation != generation_ || !mounted()) co_return;
    setState([&] {
      // Read again rather than reused: the lists may have changed during the file read, and
      // refreshResources ignored those changes.
      resources_ = readResources();
      // Rows share this map through a pointer to const. A new load puts a new map in its place and
      // never alters one that rows still hold.
      fileInfos_ = std::make_shared<const std::map<QString, std::optional<FileInfo>>>(std::move(infos));
    });
  }

  bool started_ = false;
  // Set in the first build and not owned; it stays null if no provider scope surrounds the page.
  sc::Container* container_ = nullptr;
  std::vector<sc::Subscription> subscriptions_;
  // Empty until the first load has finished, which is what the loading state is decided by.
  std::optional<ResourceLists> resources_;
  FileInfoMap fileInfos_ = std::make_shared<const std::map<QString, std::optional<FileInfo>>>();
  int generation_ = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> ResourcesView::createState() const { return std::make_unique<ResourcesViewState>(); }

}  // namespace ks::views
