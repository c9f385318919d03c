/*
 * Builds the page that lists the stored scripts and runs its actions: writing one from a template,
 * importing, editing, downloading again, deleting, and applying one to the panel subscription.
 * Text from the editor or an import is first written to the script's file by files::saveScript,
 * and the row that call returns is then stored with putScript. Which script is applied is not kept
 * with the scripts: it is the scriptId of the subscription's profile, which the page watches
 * beside the list. Actions that wait for the user hold a weak life token and test it before going
 * on with the page.
 */
#include "verdane/views/config/resources/scripts_view.h"

#include "platform/base/background.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/popup_menu_action.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/code_font.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/ids.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/files/http_fetch.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/services.h"
#include "verdane/providers/setup_inputs.h"
#include "verdane/providers/state_global.h"
#include "verdane/pages/editor/editor_save.h"
#include "verdane/views/config/resources/resource_glyphs.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/small_shared.h"
#include "verdane/views/config/caption_style.h"

#include <QFile>
#include <QUrl>
#include <qcoro/qcorofuture.h>

namespace ks::views {

namespace ctxx = tessel::BuildContextExtension;

// Keeps the extension, since importScript takes the stem itself: the path "/js/rules.js" gives
// "rules.js". An invalid address, or one without a path, gives an empty string.
QString scriptNameFromUrl(const QString& url) {
  const QUrl u(url.trimmed());
  if (!u.isValid()) return {};
  const QStringList parts = u.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return parts.isEmpty() ? QString() : parts.last();
}

namespace {

// A main function that returns the config unchanged. It is the starting text of a new script, and
// openEditor also hands it over when opening an existing script's file.
const QString kTemplate = QStringLiteral("const main = (config) => {\n  return config;\n}");

// A one-time read without a subscription. A list that has not loaded yet comes back empty, so
// label checks then find nothing taken.
QList<Script> storedScripts(sc::Container& c) {
  const auto& state = c.read(scriptsProvider);
  return state.valueOrNone() ? *state.valueOrNone() : QList<Script>{};
}

GlobalState* globalOf(sc::Container& c) { return c.read(globalStateProvider); }

void banner(sc::Container& c, const QString& text, BannerLevel level) { c.read(appDialogsProvider)->showBanner(text, level); }

// Stores a new script with the text; its label is made free from the name's stem. The file is
// written off the UI thread.
QCoro::Task<void> importScript(sc::Container* c, QString text, QString name, std::optional<QString> url) {
  const AppLocalizations& l = currentAppLocalizations();
  // The free label is worked out here, after any download or file read has finished, so scripts
  // stored during that wait are taken into account. `url` is empty for a file import and marks the
  // script as local.
  const Script s = createScript(snowflake().id(), uniqueScriptLabel(storedScripts(*c), fileStem(name), l.script()), url);
  auto saving = files::saveScript(s, text);
  // The file is written before the row is stored, so if saving throws, no row without its text
  // appears in the list. The row to store is the returned one, not `s`.
  const Script saved = co_await std::move(saving);
  c->notifier(scriptsActionProvider)->putScript(saved);
}

// Downloads the script again (or from a new address, which the stored row then keeps).
QCoro::Task<void> updateScript(sc::Container* c, Script script) {
  const AppLocalizations& l = currentAppLocalizations();
  // The presence test comes first because the second one dereferences the optional. An address
  // that isScriptUrl refuses ends here with a banner, before anything is downloaded.
  if (!script.url || !isScriptUrl(*script.url)) {
    banner(*c, l.scriptHttpsOnly(), BannerLevel::error);
    co_return;
  }
  RunOptions options;
  options.title = script.label;
  std::function<QCoro::Task<void>()> op = [c, script]() -> QCoro::Task<void> {
    auto run = c->notifier(scriptsActionProvider)->updateScript(script);
    co_await std::move(run);
  };
  // Runs without a loading tag, unlike the import from a URL. The list shows progress per row
  // instead, from the set of updating keys.
  auto running = globalOf(*c)->safeRunVoid(std::move(op), options);
  co_await std::move(running);
}

QCoro::Task<void> editUrl(tk::BuildContext* ctx, std::weak_ptr<const bool> life, sc::Container* c, Script script) {
  widgets::Dialogs* dialogs = widgets::dialogsOf(*c);
  if (!dialogs) co_return;
  auto asking = dialogs->showUrlInput(textsOf(*ctx).url(), script.url.value_or(QString()));
  const std::optional<QString> url = co_await std::move(asking);
  // Closing the dialog or confirming the same address ends here without a download. A script
  // without a URL compares as an empty string.
  if (!url || life.expired() || url->trimmed() == script.url.value_or(QString())) co_return;
  // Changes just this coroutine's copy. The stored row still has the old address until
  // updateScript has done its work.
  script.url = url->trimmed();
  auto run = updateScript(c, script);
  co_await std::move(run);
}

// Runs in four steps: ask for the address, check it, download under the scripts loading tag, then
// store through importScript. The page going away after either wait drops the import.
QCoro::Task<void> importFromUrl(tk::BuildContext* ctx, std::weak_ptr<const bool> life, sc::Container* c) {
  widgets::Dialogs* dialogs = widgets::dialogsOf(*c);
  if (!dialogs) co_return;
  const AppLocalizations& l = textsOf(*ctx);
  auto asking = dialogs->showUrlInput(l.importUrl());
  const std::optional<QString> entered = co_await std::move(asking);
  if (!entered || life.expired()) co_return;
  const QString url = entered->trimmed();
  // Checked on the trimmed text, the same string that is downloaded and stored, so spaces pasted
  // around an address do no harm.
  if (!isScriptUrl(url)) {
    banner(*c, l.scriptHttpsOnly(), BannerLevel::error);
    co_return;
  }
  RunOptions options = GlobalState::loadingDefaults();
  options.title = l.importUrl();
  std::function<QCoro::Task<QString>()> op = [c, url]() -> QCoro::Task<QString> {
    GlobalState* global = globalOf(*c);
    // The user agent is asked for only when the global state has its container; otherwise the
    // request is made with an empty one.
    const QString agent = global->hasContainer() ? global->ua() : QString();
    auto fetch = files::getTextResponseForUrl(*c->read(httpClientProvider), url, agent);
    co_return co_await std::move(fetch);
  };
  auto running = globalOf(*c)->loadingRun<QString>(std::move(op), LoadingTag::scripts, options);
  const std::optional<QString> text = co_await std::move(running);
  // An empty optional means that the run gave no text. An empty but successful response still
  // holds a value and goes on to be stored.
  if (!text || life.expired()) co_return;
  auto importing = importScript(c, *text, scriptNameFromUrl(url), url);
  co_await std::move(importing);
}

// The picker and the read are two separate guarded runs, with the life token tested after each.
// Nothing is stored before both have given a result.
QCoro::Task<void> importFromFile(std::weak_ptr<const bool> life, sc::Container* c) {
  ProfileFilePicker* picker = c->read(profileFilePickerProvider);
  std::function<QCoro::Task<std::optional<ProfileFilePicker::Picked>>()> pick = [picker] { return picker->pickFile(); };
  auto picking = globalOf(*c)->safeRun<std::optional<ProfileFilePicker::Picked>>(std::move(pick));
  const std::optional<std::optional<ProfileFilePicker::Picked>> picked = co_await std::move(picking);
  if (!picked || !*picked || life.expired()) co_return;
  // Copied out of the nested optionals so that the read closure below can own the path, while the
  // name is still needed here afterwards.
  const ProfileFilePicker::Picked file = **picked;
  std::function<QCoro::Task<QString>()> read = [file]() -> QCoro::Task<QString> {
    QFuture<QString> reading = files::readPickedTextTask(file.path, true);
    co_return co_await reading;
  };
  auto reading = globalOf(*c)->safeRun<QString>(std::move(read));
  const std::optional<QString> text = co_await std::move(reading);
  if (!text || life.expired()) co_return;
  // No URL is passed, so the page lists the script as local and offers neither the URL nor the
  // sync entry for it.
  auto importing = importScript(c, *text, file.name, std::nullopt);
  co_await std::move(importing);
}

// `except` is the script being edited, or empty for a new one; it is handed to the label check so
// that a script need not clash with itself.
QCoro::Task<std::optional<QString>> askName(sc::Container* c, std::optional<Script> except) {
  widgets::Dialogs* dialogs = widgets::dialogsOf(*c);
  if (!dialogs) co_return std::nullopt;
  const AppLocalizations& l = currentAppLocalizations();
  auto dialog = tk::mk<tessel::InputDialog>(l.save(), QString());
  dialog->hintText = l.pleaseEnterScriptName();
  dialog->maxLength = 64;
  // Reads the stored scripts anew on each call, so a label added while the dialog is open is
  // noticed too. The texts are captured as a pointer because the validator is called after this
  // statement has ended.
  dialog->validator = [c, except, texts = &l](const QString& text) -> std::optional<QString> {
    const QString t = text.trimmed();
    if (t.isEmpty()) return texts->emptyTip(texts->name());
    if (scriptsHaveLabel(storedScripts(*c), t, except)) return texts->existsTip(texts->name());
    return std::nullopt;
  };
  auto shown = dialogs->showCommonDialog(dialog);
  const std::any answer = co_await std::move(shown);
  // Null when the dialog was closed without a string, so a dismissed dialog and a blank answer
  // both end in nullopt.
  const QString* text = std::any_cast<QString>(&answer);
  if (!text || text->trimmed().isEmpty()) co_return std::nullopt;
  co_return text->trimmed();
}

// The editor's save: a name (asked when the title is empty), free among scripts; the text written
// to the script's file and the row stored. False keeps the editor open.
QCoro::Task<bool> saveFromEditor(sc::Container* c, std::optional<Script> script, QString title, pages::EditorContent content) {
  QString name = title.trimmed();
  if (name.isEmpty()) {
    auto asking = askName(c, script);
    const std::optional<QString> given = co_await std::move(asking);
    if (!given) co_return false;
    name = *given;
  }
  const AppLocalizations& l = currentAppLocalizations();
  // Needed even after askName: a title typed in the editor never passed the dialog's validator,
  // and a script may have been stored since the dialog checked.
  if (scriptsHaveLabel(storedScripts(*c), name, script)) {
    c->read(appDialogsProvider)->showAlert(l.tip(), l.existsTip(l.name()));
    co_return false;
  }
  // An edit keeps its id and so its place in the store; a new script gets its id only after the
  // name has been accepted.
  Script next = script ? *script : createScript(snowflake().id(), name);
  next.label = name;
  // The text is read after the name checks, so a refused save leaves the file and the stored row
  // as they were.
  const QString text = co_await content.readText();
  auto saving = files::saveScript(next, text);
  const Script saved = co_await std::move(saving);
  c->notifier(scriptsActionProvider)->putScript(saved);
  co_return true;
}

// A given script opens its file under its own label. None gives the template under an empty title,
// and a title left blank makes the save ask for a name.
void openEditor(tk::BuildContext& ctx, sc::Container* c, std::optional<Script> script) {
  auto page = tk::mk<pages::EditorPage>(script ? script->label : QString(), pages::Language::javaScript, EditorSchema::config);
  page->titleEditable = true;
  if (script) {
    const QString path = files::scriptPath(*script);
    page->loader = [path] { return pages::openEditorFile(path, kTemplate); };
  } else {
    page->text = kTemplate;
  }
  // The closure keeps the optional script by value; an empty one makes saveFromEditor create a
  // script instead of updating one.
  pages::wireEditorSave(
      *page, c, [c, script](QString title, pages::EditorContent content) { return saveFromEditor(c, script, title, content); },
      QStringLiteral("script save"));
  if (tk::Navigator::maybeOf(ctx)) (void)tessel::BaseNavigator::push(ctx, page);
}

// An id applies that script and nullopt takes the applied one off. The profile has a single
// scriptId, so applying another script replaces the first. Without a subscription profile nothing
// happens, not even a banner.
void setSubscriptionScript(sc::Container& c, std::optional<int64_t> id) {
  std::optional<Profile> subscription;
  for (const Profile& p : c.read(profilesProvider))
    if (p.id == Profile::kPanelSubscriptionId) subscription = p;
  if (!subscription) return;
  Profile next = *subscription;
  next.scriptId = id;
  c.notifier(profilesProvider)->put(next);
  const std::optional<Profile> current = c.read(currentProfileProvider);
  // A new setup is requested only when the subscription is the profile in use. For any other
  // current profile the choice is just stored.
  if (current && current->id == Profile::kPanelSubscriptionId) c.read(setupRequestsProvider)->applyProfileDebounce(true);
  const AppLocalizations& l = currentAppLocalizations();
  banner(c, id ? l.scriptAppliedToSubscription() : l.scriptRemovedFromSubscription(), BannerLevel::success);
}

// Works from the id alone, so it does not depend on a copy of the script that may have aged while
// the question was open.
QCoro::Task<void> deleteScript(tk::BuildContext* ctx, std::weak_ptr<const bool> life, sc::Container* c, int64_t id) {
  const AppLocalizations& l = textsOf(*ctx);
  auto asking = features::confirmDestructive(c, l.deleteTip(l.script()), l.delete_());
  const bool yes = co_await std::move(asking);
  if (!yes || life.expired()) co_return;
  c->notifier(scriptsActionProvider)->deleteScript(id);
  // The file is named by the id in decimal, so script 42 passes "42". The result is ignored: a
  // script whose file is already gone is still deleted.
  QFile::remove(storage::appPath().getScriptPath(QString::number(id)));
}

// The row's end: the spinner while the script updates, else how long ago it was saved; the two
// cross-fade.
tk::ViewPtr trailingOf(tk::BuildContext& ctx, const Script& s, bool updating) {
  tk::ViewPtr shown;
  if (updating) {
    auto spinner = tk::mk<tessel::ActivityIndicator>();
    spinner->size = 24;
    // The two states carry different keys, so the switcher can tell them apart as separate
    // children. While a row stays in one state its key stays the same across rebuilds.
    shown = tk::keyed(tk::valueKey(QStringLiteral("updating")), tk::mk<tk::SizedBox>(24, 24, spinner));
  } else {
    shown = tk::keyed(tk::valueKey(QStringLiteral("updated")),
                      tk::mk<widgets::LastUpdateTimeText>(s.lastUpdateTime, captionStyle(ctx), true));
  }
  return tk::mk<tk::AnimatedSwitcher>(shown, ctxx::motionDuration(ctx, tk::ms(300)));
}

}  // namespace

tk::ViewPtr ScriptsView::build(tk::BuildContext&) const {
  return tk::mk<tk::Consumer>([](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
    const AppLocalizations& l = textsOf(ctx);
    sc::Container* c = &ref.container();
    tk::BuildContext* at = &ctx;
    const std::weak_ptr<const bool> life = ctx.element().lifeToken();
    // Selecting just the scriptId keeps other profile changes, such as a new label, from
    // rebuilding the page. Nullopt stands both for no subscription profile and for one without a
    // script.
    const std::optional<int64_t> applied = ref.watch(sc::select(profilesProvider, [](const QList<Profile>& all) {
      for (const Profile& p : all)
        if (p.id == Profile::kPanelSubscriptionId) return p.scriptId;
      return std::optional<int64_t>();
    }));
    // A copy of the set, which the row and menu builders below capture. A change to the set
    // rebuilds the page and gives them a new one.
    const OrderedSet<QString> updating = ref.watch(updatingKeysProvider);
    auto page = std::make_shared<features::ListEditorPage<Script, int64_t>>(l.script());
    page->busy = ref.watch(loadingProvider(LoadingTag::scripts));
    page->itemsOf = [](tk::WatchRef& r) -> std::optional<std::vector<Script>> {
      const auto& state = r.watch(scriptsProvider);
      // No value yet is reported as nullopt, so that a list still loading is not taken for an
      // empty one.
      if (!state.hasValue()) return std::nullopt;
      const QList<Script>& all = *state.valueOrNone();
      return std::vector<Script>(all.begin(), all.end());
    };
    page->itemBuilder = [applied, updating, c](tk::BuildContext& rowCtx, sc::Container&, const Script& s, int, bool, bool,
                                               tk::Fn<void()>) -> tk::ViewPtr {
      const AppLocalizations& texts = textsOf(rowCtx);
      auto title = tk::mk<tk::Text>(s.label);
      title->maxLines = 1;
      title->overflow = tk::TextOverflow::ellipsis;
      auto row = tk::mk<widgets::ListItem>(title);
      QString sub = s.url ? texts.remote() : texts.local();
      // An optional compared with a plain id is false when it is empty, so no row is marked while
      // no script is applied.
      if (applied == s.id) sub += QStringLiteral(" · ") + texts.applied();
      row->subtitle = tk::mk<tk::Text>(sub, captionStyle(rowCtx));
      row->trailing = trailingOf(rowCtx, s, updating.contains(s.updatingKey()));
      tk::BuildContext* rc = &rowCtx;
      // The tap handler outlives this call, so it keeps its own copy of the script and not the
      // reference.
      const Script copy = s;
      row->onTap = [rc, c, copy] { openEditor(*rc, c, copy); };
      return row;
    };
    page->onReorder = [c](int from, int to) { c->notifier(scriptsProvider)->order(from, to); };
    page->onAdd = [at, c] { openEditor(*at, c, std::nullopt); };
    page->addLabel = l.startFromScratch();
    page->addMenuItems = {
        tessel::menuAction(l.importUrl(), nullptr, [at, c, life] {
          // Checked at the tap, since the coroutine uses the context at once to get its texts.
          if (!life.expired()) rt::spawn(importFromUrl(at, life, c), QStringLiteral("script import from URL"));
        }),
        tessel::menuAction(l.importFile(), nullptr, [c, life] {
          if (!life.expired()) rt::spawn(importFromFile(life, c), QStringLiteral("script import from file"));
        })};
    page->emptyText = l.nullTip(l.script());
    page->emptyPicture = widgets::NullStatusIllustration::Kind::scripts;
    // Rows take their content's height (64 is the list's estimate), so large text is not cut.
    page->idOf = [](const Script& s) { return s.id; };
    page->menuItemsOf = [at, c, life, applied, updating](const Script& s) {
      std::vector<tessel::PopupMenuItemPtr> items;
      // A script that is being updated gets an empty menu, so it cannot be synced again, given
      // another URL or deleted from there until the update ends.
      if (updating.contains(s.updatingKey())) return items;
      const AppLocalizations& texts = currentAppLocalizations();
      const int64_t id = s.id;
      // Exactly one of the two entries is offered: taking off for the applied script, applying for
      // the others.
      if (applied == id)
        items.push_back(tessel::menuAction(texts.removeApplication(), resourceGlyphs::cross(), [c] { setSubscriptionScript(*c, std::nullopt); }));
      else
        items.push_back(tessel::menuAction(texts.applyToSubscription(), resourceGlyphs::lightning(), [c, id] { setSubscriptionScript(*c, id); }));
      const Script copy = s;
      items.push_back(tessel::menuAction(texts.edit(), nullptr, [at, c, copy] { openEditor(*at, c, copy); }));
      // The URL and sync entries need an address, so local scripts do not get them.
      if (s.url) {
        items.push_back(tessel::menuAction(texts.url(), resourceGlyphs::link(), [at, c, life, copy] {
          if (!life.expired()) rt::spawn(editUrl(at, life, c, copy), QStringLiteral("script URL"));
        }));
        items.push_back(tessel::menuAction(texts.sync(), nullptr, [c, life, copy] {
          if (!life.expired()) rt::spawn(updateScript(c, copy), QStringLiteral("script sync"));
        }));
      }
      items.push_back(tessel::menuAction(
          texts.delete_(), nullptr,
          [at, c, life, id] {
            // Passes just the id, while the edit, URL and sync entries pass a copy of the script.
            if (!life.expired()) rt::spawn(deleteScript(at, life, c, id), QStringLiteral("delete a script"));
          },
          true));
      return items;
    };
    return page;
  });
}

}  // namespace ks::views
