/*
 * Builds the page that lists the stored rule providers and runs the actions started from it as
 * coroutines: editing, importing, syncing, previewing and deleting. Editor saves, file imports,
 * single URL imports and syncs go through put(), which wraps the provider action in the loading
 * flag; an import of several URLs goes through batchRun instead. A label is either checked against
 * the taken ones or made free before its provider is stored. The page's callbacks hold the
 * container, a build context and a weak life token, and the token is tested before the context is
 * used later. Rows watch the same loading flag, so its fall makes them read their file times
 * again.
 */
#include "verdane/views/config/resources/rule_providers_view.h"

#include "platform/base/background.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "scrivane/controller/document.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/popup_menu_action.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/theme/context.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/common/shared/text_helpers.h"
#include "verdane/common/storage/ids.h"
#include "verdane/core/core_provider.h"
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/form_row.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/features/form/named_url_form.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/l10n/error_texts.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/models/app/profile.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_providers.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/shared_batch.h"
#include "verdane/providers/state_global.h"
#include "verdane/views/config/provider_options.h"
#include "verdane/pages/editor/editor_save.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/chip_title.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/small_shared.h"
#include "verdane/views/config/caption_style.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <qcoro/qcorofuture.h>

namespace ks::views {

namespace ctxx = tessel::BuildContextExtension;

// Nullopt means the name is acceptable. The text is trimmed before both tests, so " ads " clashes
// with "ads". `taken` has to leave out the label of the provider being edited, or keeping its name
// would be refused.
std::optional<QString> providerLabelProblem(const AppLocalizations& l, const QString& text, const QSet<QString>& taken,
                                            bool optional) {
  const QString t = text.trimmed();
  // Testing for blank first keeps a blank text from being reported as a duplicate; it falls
  // through to the next check, where `optional` decides.
  if (!t.isEmpty() && taken.contains(t)) return l.existsTip(l.name());
  if (t.isEmpty() && !optional) return l.emptyTip(l.name());
  return std::nullopt;
}

// For a URL just the path counts, so a query or fragment never reaches the name, and empty
// segments are skipped: the path "/rules/ads.yaml/" gives "ads" despite its trailing slash.
QString providerBaseName(const QString& fileOrUrl, bool isUrl) {
  QString last;
  if (isUrl) {
    const QUrl u(fileOrUrl.trimmed());
    if (!u.isValid()) return {};
    const QStringList parts = u.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return {};
    last = parts.last();
  } else {
    last = QFileInfo(fileOrUrl).fileName();
  }
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  // The test is `> 0`, not `>= 0`: "ads.tar.gz" has its last dot at 7 and gives "ads.tar", ".list"
  // has it at 0 and stays whole, and a name without a dot gives -1 and stays whole too.
  return dot > 0 ? last.left(dot) : last;
}

// Edit and preview exclude each other. A local text provider gets edit, a local mrs one preview, a
// remote mrs one preview and sync, and a remote text one just sync; tapping the row still previews
// that last kind, because the tap looks at `edit` alone.
ProviderMenu providerMenuOf(const ClashProvider& p) {
  ProviderMenu m;
  m.edit = !p.isRemote() && p.format != RuleProviderFormat::mrs;
  m.preview = p.format == RuleProviderFormat::mrs;
  m.sync = p.isRemote();
  return m;
}

namespace {

// Reads the list once without subscribing and returns a copy, which callers may keep across an
// await. A list that has not loaded yet comes back empty, so callers cannot tell the two apart.
QList<ClashProvider> storedProviders(sc::Container& c) {
  const auto& state = c.read(clashProvidersProvider);
  return state.valueOrNone() ? *state.valueOrNone() : QList<ClashProvider>{};
}

// For providers that are about to be created: they have no label of their own to leave out. Edits
// build their set differently, from the provider being edited.
QSet<QString> allLabels(sc::Container& c) {
  QSet<QString> out;
  for (const ClashProvider& p : storedProviders(c)) out.insert(p.label);
  return out;
}

// Each call draws a new id, so call it once per provider and pass the result on. The editor and
// the file import leave the URL empty.
ClashProvider createProvider(const QString& label, const QString& url = {}) {
  return ClashProvider::create(snowflake().id(), label, url);
}

// The name found is not added to `taken`. A caller that names several providers in a row must
// insert each result before asking for the next.
QString uniqueProviderLabel(const QString& wanted, const QSet<QString>& taken) {
  return uniqueLabelFor(wanted, currentAppLocalizations().ruleProviders(), [&taken](const QString& l) { return taken.contains(l); });
}

// The put under the rule-providers flag; a failure is an alert titled with the label.
QCoro::Task<bool> put(sc::Container* c, ClashProvider provider, std::optional<QByteArray> content,
                      std::optional<ClashProvider> previous, bool refresh) {
  RunOptions options = GlobalState::loadingDefaults();
  options.title = provider.label;
  // The closure holds copies, because it runs while put() is suspended. The captures of a
  // coroutine lambda live in the lambda object and not in the coroutine's frame, so `op` is moved
  // into the run, which has to keep it until the task ends.
  std::function<QCoro::Task<ClashProvider>()> op = [c, provider, content, previous, refresh]() -> QCoro::Task<ClashProvider> {
    auto putting = c->notifier(clashProvidersActionProvider)->putProvider(provider, content, previous, refresh);
    co_return co_await std::move(putting);
  };
  auto run = c->read(globalStateProvider)->loadingRun<ClashProvider>(std::move(op), LoadingTag::ruleProviders, options);
  const std::optional<ClashProvider> stored = co_await std::move(run);
  // An empty result means that the run produced no stored provider. saveFromEditor hands this bool
  // on to the editor as the outcome of the save.
  co_return stored.has_value();
}

// Does nothing when no navigator is found from the context. The result of the push is dropped,
// since these pages report through their own save callbacks.
void pushPage(tk::BuildContext& ctx, tk::ViewPtr page) {
  if (tk::Navigator::maybeOf(ctx)) (void)tessel::BaseNavigator::push(ctx, page);
}

// Picks where the text comes from by format. An mrs set is not opened as text: the core dumps its
// compiled file and a document is made from the dump. Any other format opens the provider's source
// file directly.
void preview(tk::BuildContext& ctx, sc::Container* c, const ClashProvider& p) {
  auto page = tk::mk<pages::EditorPage>(p.label, pages::Language::yaml, EditorSchema::provider);
  const QString source = ClashProvidersAction::sourcePath(p), core = ClashProvidersAction::corePath(p);
  if (p.format == RuleProviderFormat::mrs) {
    // The loader is called by the page after this function may have returned, so it captures the
    // container pointer and a copy of the path, and nothing by reference.
    page->loader = [c, core]() -> QCoro::Task<pages::DocumentPtr> {
      auto dump = c->read(core::coreHandlerProvider)->handler().dumpRuleSet(core);
      const QString text = co_await std::move(dump);
      auto made = scrivane::ScrivaneDocument::fromText(text);
      std::unique_ptr<scrivane::ScrivaneDocument> doc = co_await std::move(made);
      co_return pages::DocumentPtr(std::move(doc));
    };
  } else {
    page->loader = [source] { return pages::openEditorFile(source); };
  }
  // No save is wired here either, unlike in openEditor, so a preview has no way to write back.
  page->readOnly = true;
  pushPage(ctx, page);
}

// `except` is the id of the provider being renamed, whose own label then counts as free. Nullopt
// covers three cases: no dialogs available, a dialog closed without an answer, and a blank answer.
QCoro::Task<std::optional<QString>> askName(sc::Container* c, std::optional<int64_t> except) {
  widgets::Dialogs* dialogs = widgets::dialogsOf(*c);
  if (!dialogs) co_return std::nullopt;
  const AppLocalizations* l = &currentAppLocalizations();
  auto dialog = tk::mk<tessel::InputDialog>(l->save(), QString());
  dialog->labelText = l->name();
  // The same limit as the name field of ProviderFormState, so a name accepted here also fits
  // there.
  dialog->maxLength = 64;
  QSet<QString> taken;
  // The labels are collected once, when the dialog opens. Names stored while it is open are caught
  // by the second check in saveFromEditor.
  for (const ClashProvider& p : storedProviders(*c))
    if (!except || p.id != *except) taken.insert(p.label);
  dialog->validator = [l, taken](const QString& text) { return providerLabelProblem(*l, text, taken, false); };
  auto shown = dialogs->showCommonDialog(dialog);
  const std::any answer = co_await std::move(shown);
  // The pointer form of any_cast gives null for an empty or differently typed value instead of
  // throwing, which is how a dismissed dialog is told from a typed name.
  const QString* text = std::any_cast<QString>(&answer);
  if (!text || text->trimmed().isEmpty()) co_return std::nullopt;
  co_return text->trimmed();
}

// `provider` is empty for a new one, otherwise the provider as it was when the editor opened. The
// steps run from cheap to costly: settle the name, refuse a duplicate, read the content, store.
// False is returned for a cancelled name, a duplicate, or a put that stored nothing.
QCoro::Task<bool> saveFromEditor(sc::Container* c, std::optional<ClashProvider> provider, QString title,
                                 pages::EditorContent content) {
  QString name = title.trimmed();
  if (name.isEmpty()) {
    auto asking = askName(c, provider ? std::optional(provider->id) : std::nullopt);
    const std::optional<QString> given = co_await std::move(asking);
    if (!given) co_return false;
    name = *given;
  }
  const AppLocalizations& l = currentAppLocalizations();
  // Collected after the name dialog has closed, so labels added in the meantime count. A title
  // typed in the editor never went through that dialog, which makes this its first duplicate
  // check.
  QSet<QString> taken = provider ? takenProviderLabels(storedProviders(*c), *provider) : allLabels(*c);
  if (taken.contains(name)) {
    c->read(appDialogsProvider)->showAlert(l.tip(), l.existsTip(l.name()));
    co_return false;
  }
  // An edit starts from a copy and so keeps the id and every field but the label. A new provider
  // is made only now, when its name is settled, so a cancelled save draws no id.
  ClashProvider next = provider ? *provider : createProvider(name);
  next.label = name;
  const QByteArray bytes = co_await content.readBytes();
  // `provider` goes along as the previous state and is empty for a new one. Refresh is false
  // because the content comes from the editor and not from a download.
  auto putting = put(c, next, bytes, provider, false);
  co_return co_await std::move(putting);
}

// Without a provider the page starts with empty text and an empty title. If the title is still
// blank on saving, saveFromEditor asks for a name.
void openEditor(tk::BuildContext& ctx, sc::Container* c, std::optional<ClashProvider> provider) {
  auto page = tk::mk<pages::EditorPage>(provider ? provider->label : QString(), pages::Language::yaml, EditorSchema::provider);
  page->titleEditable = true;
  if (provider) {
    const QString path = ClashProvidersAction::sourcePath(*provider);
    page->loader = [path] { return pages::openEditorFile(path); };
  } else {
    page->text = QString();
  }
  // The closure keeps its own copy of the optional provider. Whether it is empty is what later
  // makes saveFromEditor create a provider or update one.
  pages::wireEditorSave(
      *page, c, [c, provider](QString title, pages::EditorContent content) { return saveFromEditor(c, provider, title, content); },
      QStringLiteral("rule provider save"));
  pushPage(ctx, page);
}

// Takes no build context, just the life token: if the page goes away while the picker or the read
// is pending, the import stops without storing anything.
QCoro::Task<void> importFromFile(std::weak_ptr<const bool> life, sc::Container* c) {
  ProfileFilePicker* picker = c->read(profileFilePickerProvider);
  std::function<QCoro::Task<std::optional<ProfileFilePicker::Picked>>()> pick = [picker] { return picker->pickFile(); };
  auto picking = c->read(globalStateProvider)->safeRun<std::optional<ProfileFilePicker::Picked>>(std::move(pick));
  // Two layers of optional: the outer one is empty when the guarded run gave no result, the inner
  // one when the picker returned no file. Both end the import quietly.
  const std::optional<std::optional<ProfileFilePicker::Picked>> picked = co_await std::move(picking);
  if (!picked || !*picked || life.expired()) co_return;
  // Read off the UI thread; a file that cannot be opened is told in a banner as before.
  struct Read {
    std::optional<QByteArray> bytes;
    QString error;
  };
  // Copied out so that the background thread works on its own string and shares nothing with this
  // coroutine.
  const QString path = (*picked)->path;
  QFuture<Read> reading = runInBackground([path] {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Read{std::nullopt, f.errorString()};
    // An empty file still yields a value of zero bytes and is imported. `bytes` stays unset just
    // when the file could not be opened, and that is what the banner below tests.
    return Read{f.readAll(), QString()};
  });
  const Read read = co_await reading;
  if (life.expired()) co_return;
  if (!read.bytes) {
    c->read(appDialogsProvider)->showBanner(read.error, BannerLevel::error);
    co_return;
  }
  const QByteArray& bytes = *read.bytes;
  // The label comes from the picked name, not from the path that was read: "ads.yaml" asks for
  // "ads", and uniqueProviderLabel settles a clash with the stored labels.
  const ClashProvider made = createProvider(uniqueProviderLabel(providerBaseName((*picked)->name, false), allLabels(*c)));
  auto putting = put(c, made, bytes, std::nullopt, false);
  co_await std::move(putting);
}

// Bypasses put() because batchRun is given the loading tag and the failure labels itself. The
// provider is taken by value so that the coroutine's frame owns it while suspended.
QCoro::Task<void> putImported(sc::Container* c, ClashProvider provider) {
  auto putting = c->notifier(clashProvidersActionProvider)->putProvider(std::move(provider));
  co_await std::move(putting);
}

QCoro::Task<void> importFromUrl(tk::BuildContext* ctx, std::weak_ptr<const bool> life, sc::Container* c) {
  const AppLocalizations* l = &textsOf(*ctx);
  QSet<QString> urls;
  const QSet<QString> labels = allLabels(*c);
  // Collects the addresses already in use for the form; local providers have none to add.
  for (const ClashProvider& p : storedProviders(*c))
    if (p.isRemote()) urls.insert(p.url);
  // A blank label is allowed here (`true`), since a name is derived from the URL below. The
  // validator holds `labels` by copy because it runs while the form is open.
  auto asking = features::showNamedUrlsForm(
      *ctx, urls, [l, labels](const QString& text) { return providerLabelProblem(*l, text, labels, true); }, l->importUrl());
  const std::optional<std::vector<features::NamedUrl>> entries = co_await std::move(asking);
  if (!entries || entries->empty() || life.expired()) co_return;
  if (entries->size() == 1) {
    const features::NamedUrl& e = entries->front();
    // A typed label has already passed the form's validator and is used as it is. A blank one is
    // derived: the path "/lists/ads.yaml" asks for "ads".
    const QString name = e.label.isEmpty() ? uniqueProviderLabel(providerBaseName(e.url, true), labels) : e.label;
    auto putting = put(c, createProvider(name, e.url), std::nullopt, std::nullopt, false);
    co_await std::move(putting);
    co_return;
  }
  // Many at once: names made free one after another, four puts at a time, failures (labelled
  // by their URLs) reported together at the end.
  QSet<QString> taken = labels;
  QList<ClashProvider> made;
  for (const features::NamedUrl& e : *entries) {
    const QString name = uniqueProviderLabel(providerBaseName(e.url, true), taken);
    // Without this insert, two URLs that both end in "ads.yaml" would both be named "ads", because
    // neither is in the store yet.
    taken.insert(name);
    made.append(createProvider(name, e.url));
  }
  std::function<QCoro::Task<void>(ClashProvider)> putOne = [c](ClashProvider p) { return putImported(c, std::move(p)); };
  auto batch = batchRun<ClashProvider>(*c->read(globalStateProvider), made, std::move(putOne),
                                       [](const ClashProvider& p) { return p.url; }, LoadingTag::ruleProviders);
  co_await std::move(batch);
}

// The context is read before the first await and not again. Each wait that has more work after it
// is followed by a look at the life token, so leaving the page before confirming cancels the
// delete.
QCoro::Task<void> deleteProvider(tk::BuildContext* ctx, std::weak_ptr<const bool> life, sc::Container* c, ClashProvider p) {
  const AppLocalizations& l = textsOf(*ctx);
  auto using_ = c->notifier(clashProvidersActionProvider)->profilesUsing(p);
  const QList<Profile> users = co_await std::move(using_);
  if (life.expired()) co_return;
  QStringList names;
  for (const Profile& profile : users) names << profile.realLabel();
  // With no users the question is the plain one. Otherwise it lists them, for example "Home,
  // Work", so the effect on those profiles is seen before confirming.
  const QString question = names.isEmpty() ? l.deleteTip(p.label) : l.providerInUse(p.label, names.join(QStringLiteral(", ")));
  auto asking = features::confirmDestructive(c, question, l.delete_());
  // The await is evaluated first, so the token is read after the answer has come and not when the
  // question is shown.
  if (!co_await std::move(asking) || life.expired()) co_return;
  // Awaited: a failed delete rolls the list back and keeps the provider's files; told in a banner.
  RunOptions options = GlobalState::loadingDefaults();
  options.silence = true;
  options.title = p.label;
  std::function<QCoro::Task<void>()> op = [c, p]() -> QCoro::Task<void> {
    auto removing = c->notifier(clashProvidersActionProvider)->deleteProvider(p);
    co_await std::move(removing);
  };
  // loadingRun works with a result type and a delete has no result, so the task is wrapped to
  // return a Unit.
  auto run = c->read(globalStateProvider)->loadingRun<Unit>(
      [op]() -> QCoro::Task<Unit> {
        co_await op();
        co_return Unit{};
      },
      LoadingTag::ruleProviders, options);
  co_await std::move(run);
}

QCoro::Task<void> options(tk::BuildContext* ctx, sc::Container* c, ClashProvider p) {
  // The shared options flow supplies the provider and the taken labels; the form built here
  // answers by popping its route with the edited provider.
  auto shown = showClashProviderOptions(*ctx, c, p, [](const ClashProvider& provider, const QSet<QString>& taken) -> tk::ViewPtr {
    return tk::mk<ProviderForm>(provider, taken);
  });
  co_await std::move(shown);
}

// A row's update time: its cached file's last change, read off the UI thread (a slow disk would
// stall the list) when the row is made, when its provider changes and when a sync or put ends.
class RuleSetUpdateTime : public tk::StatefulView {
 public:
  RuleSetUpdateTime(ClashProvider provider, bool busy, tk::TextStyle style)
      : provider(std::move(provider)), busy(busy), style(std::move(style)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  ClashProvider provider;
  // Carried along so that the state can compare it with the previous view and notice the flag
  // falling.
  bool busy;
  tk::TextStyle style;
};

class RuleSetUpdateTimeState : public tk::State<RuleSetUpdateTime> {
 public:
  void initState() override { read(); }
  void didUpdateView(const tk::View& old) override {
    const auto& before = static_cast<const RuleSetUpdateTime&>(old);
    // Reads on the change from busy to idle and not on the way up, when the files may still be
    // about to change. A new style alone rebuilds the text with the time already known.
    if (!(before.provider == view().provider) || (before.busy && !view().busy)) read();
  }
  // A pending read holds its own reference to this flag, so it can still test it after the state
  // object is gone.
  void dispose() override { *alive_ = false; }
  tk::ViewPtr build(tk::BuildContext&) override {
    // Shows nothing until the first answer arrives, and also when the file does not exist.
    if (!modified_) return tk::SizedBox::shrink();
    return tk::mk<widgets::LastUpdateTimeText>(*modified_, view().style, true);
  }

 private:
  // A newer read replaces the one pending: only the last one's answer is shown.
  void read() { rt::spawn(readTask(++reads_), QStringLiteral("rule set update time")); }
  QCoro::Task<void> readTask(int serial) {
    // Copied into the coroutine's frame before the first await. After it, `this` may no longer
    // exist, so this local is what can be looked at first.
    const std::shared_ptr<bool> alive = alive_;
    // The provider's cache file, not the core's compiled copy of it.
    const QString path = ClashProvidersAction::sourcePath(view().provider);
    QFuture<std::optional<QDateTime>> reading = runInBackground([path]() -> std::optional<QDateTime> {
      const QFileInfo info(path);
      if (!info.exists()) return std::nullopt;
      return info.lastModified();
    });
    const std::optional<QDateTime> modified = co_await reading;
    // The order matters: `alive` is tested before any member is touched. With reads 1 and 2 both
    // pending, `reads_` is 2, so the answer with serial 1 is dropped even if it arrives last. An
    // unchanged time causes no rebuild.
    if (!*alive || !mounted() || serial != reads_ || modified == modified_) co_return;
    setState([&] { modified_ = modified; });
  }
  std::optional<QDateTime> modified_;
  int reads_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<tk::StateBase> RuleSetUpdateTime::createState() const { return std::make_unique<RuleSetUpdateTimeState>(); }

// ---- options form ----

class ProviderFormState : public tk::State<ProviderForm> {
 public:
  // The fields are filled once. Later rebuilds keep what the user has typed, because the
  // controllers belong to the state and not to the view.
  void initState() override {
    label_.setText(view().provider.label);
    url_.setText(view().provider.url);
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = textsOf(ctx);
    const bool remote = view().provider.isRemote();
    tk::BuildContext* c = &ctx;
    // Messages stay hidden until a submit has been refused, so a form just opened shows no errors.
    const std::optional<QString> problem = showIssues_ ? issue(l) : std::nullopt;
    // Once messages are shown, each keystroke rebuilds so that they follow the text. Before that
    // there is nothing to update and the rebuild is skipped.
    auto revalidate = [this](const QString&) {
      if (showIssues_) setState([] {});
    };
    auto name = tk::mk<features::FormRowTextField>(&label_);
    name->hintText = l.required();
    name->inputFormatters = TextInputLimits::limit(64);
    name->textInputAction = remote ? tk::TextInputAction::next : tk::TextInputAction::done;
    name->onChanged = revalidate;
    if (!remote) name->onSubmitted = [this, c](const QString&) { submit(*c); };
    // The row at fault: the name's messages name it, the rest are the address's.
    const bool nameAtFault = problem && (*problem == l.emptyTip(l.name()) || *problem == l.existsTip(l.name()));
    auto nameRow = tk::mk<features::FormRow>(l.name(), name);
    nameRow->invalid = nameAtFault;
    if (nameAtFault) nameRow->invalidMessage = problem;
    tk::Views rows{nameRow};
    // A local provider gets no URL row, but `url_` still holds its original value, and that is
    // what submittedProvider receives.
    if (remote) {
      auto url = tk::mk<features::FormRowTextField>(&url_);
      url->hintText = l.required();
      url->keyboardType = tk::TextInputType::url;
      url->autocorrect = false;
      url->enableSuggestions = false;
      url->inputFormatters = TextInputLimits::limit(2048);
      url->onChanged = revalidate;
      url->onSubmitted = [this, c](const QString&) { submit(*c); };
      auto urlRow = tk::mk<features::FormRow>(l.url(), url);
      urlRow->invalid = problem && !nameAtFault;
      if (urlRow->invalid) urlRow->invalidMessage = problem;
      rows.push_back(urlRow);
    }
    auto page = tk::mk<features::FormPage>(l.options(), tk::Views{widgets::generateSection(rows)});
    page->onSave = [this, c] { submit(*c); };
    page->errorText = problem;
    return page;
  }

 private:
  // Runs the same submittedProvider check as submit(), so the message shown and the rule for
  // accepting cannot drift apart. Its result holds either the message or the finished provider.
  std::optional<QString> issue(const AppLocalizations& l) const {
    const auto result = submittedProvider(l, view().provider, label_.text(), url_.text(), view().taken);
    if (const QString* message = std::get_if<QString>(&result)) return *message;
    return std::nullopt;
  }
  void submit(tk::BuildContext& ctx) {
    const auto result = submittedProvider(textsOf(ctx), view().provider, label_.text(), url_.text(), view().taken);
    if (const ClashProvider* p = std::get_if<ClashProvider>(&result)) {
      if (auto* nav = tk::Navigator::maybeOf(ctx)) nav->pop(std::any(*p));
      return;
    }
    // A refused submit keeps the form open and turns the messages on; nothing turns them off again
    // while the form lives.
    setState([this] { showIssues_ = true; });
  }
  tk::TextEditingController label_, url_;
  bool showIssues_ = false;
};

}  // namespace

std::unique_ptr<tk::StateBase> ProviderForm::createState() const { return std::make_unique<ProviderFormState>(); }

tk::ViewPtr ClashProvidersView::build(tk::BuildContext&) const {
  return tk::mk<tk::Consumer>([](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
    const AppLocalizations& l = textsOf(ctx);
    sc::Container* c = &ref.container();
    tk::BuildContext* at = &ctx;
    // Callbacks keep the raw pointer `at`, which is valid only as long as this element. The weak
    // token lets the ones that start a coroutine check that first.
    const std::weak_ptr<const bool> life = ctx.element().lifeToken();
    // A finished sync or put changes the files: the rows read their times again.
    const bool busy = ref.watch(loadingProvider(LoadingTag::ruleProviders));
    auto page = std::make_shared<features::ListEditorPage<ClashProvider, int64_t>>(l.ruleProviders());
    page->busy = busy;
    page->itemsOf = [](tk::WatchRef& r) -> std::optional<std::vector<ClashProvider>> {
      const auto& state = r.watch(clashProvidersProvider);
      // Nullopt says that there is no list yet, which the page can tell from a list that is loaded
      // and empty.
      if (!state.hasValue()) return std::nullopt;
      const QList<ClashProvider>& all = *state.valueOrNone();
      return std::vector<ClashProvider>(all.begin(), all.end());
    };
    page->itemBuilder = [c, busy](tk::BuildContext& rowCtx, sc::Container&, const ClashProvider& p, int, bool, bool,
                                  tk::Fn<void()>) -> tk::ViewPtr {
      const AppLocalizations& texts = textsOf(rowCtx);
      auto title = tk::mk<widgets::ChipTitle>(p.label);
      title->chip = enumName(p.behavior);
      auto row = tk::mk<widgets::ListItem>(title);
      row->subtitle = tk::mk<tk::Text>(p.isRemote() ? texts.remote() : texts.local(), captionStyle(rowCtx));
      row->trailing = tk::mk<RuleSetUpdateTime>(p, busy, captionStyle(rowCtx));
      tk::BuildContext* rc = &rowCtx;
      // The tap comes later, when the list behind the reference `p` may have changed, so the
      // handler keeps a copy.
      const ClashProvider copy = p;
      row->onTap = [rc, c, copy] {
        if (providerMenuOf(copy).edit) openEditor(*rc, c, copy);
        else preview(*rc, c, copy);
      };
      return row;
    };
    page->onReorder = [c](int from, int to) { c->notifier(clashProvidersProvider)->order(from, to); };
    page->onAdd = [at, c] { openEditor(*at, c, std::nullopt); };
    page->addLabel = l.startFromScratch();
    page->addMenuItems = {
        tessel::menuAction(l.importUrl(), nullptr, [at, c, life] {
          // The token is checked at the moment of the tap, because importFromUrl uses the context
          // in its first statement, before any await of its own.
          if (!life.expired()) rt::spawn(importFromUrl(at, life, c), QStringLiteral("rule provider import from URL"));
        }),
        tessel::menuAction(l.importFile(), nullptr, [c, life] {
          if (!life.expired()) rt::spawn(importFromFile(life, c), QStringLiteral("rule provider import from file"));
        })};
    page->emptyText = l.nullTip(l.ruleProviders());
    page->emptyPicture = widgets::NullStatusIllustration::Kind::rules;
    // Rows take their content's height (64 is the list's estimate), so large text is not cut.
    page->idOf = [](const ClashProvider& p) { return p.id; };
    page->menuItemsOf = [at, c, life](const ClashProvider& p) {
      const AppLocalizations& texts = currentAppLocalizations();
      const ProviderMenu menu = providerMenuOf(p);
      std::vector<tessel::PopupMenuItemPtr> items;
      const ClashProvider copy = p;
      if (menu.edit) items.push_back(tessel::menuAction(texts.edit(), nullptr, [at, c, copy] { openEditor(*at, c, copy); }));
      if (menu.preview) items.push_back(tessel::menuAction(texts.preview(), nullptr, [at, c, copy] { preview(*at, c, copy); }));
      if (menu.sync)
        items.push_back(tessel::menuAction(texts.sync(), nullptr, [c, copy] {
          // The one put with refresh set. The same copy serves as new and previous state and no
          // content is given, so nothing but the downloaded rules is meant to change.
          rt::spawn(put(c, copy, std::nullopt, copy, true), QStringLiteral("rule provider sync"));
        }));
      items.push_back(tessel::menuAction(texts.options(), nullptr, [at, c, life, copy] {
        if (!life.expired()) rt::spawn(options(at, c, copy), QStringLiteral("rule provider options"));
      }));
      items.push_back(tessel::menuAction(
          texts.delete_(), nullptr,
          [at, c, life, copy] {
            if (!life.expired()) rt::spawn(deleteProvider(at, life, c, copy), QStringLiteral("delete a rule provider"));
          },
          true));
      return items;
    };
    return page;
  });
}

}  // namespace ks::views
