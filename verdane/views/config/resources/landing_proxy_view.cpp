/*
 * Shows the list of landing proxies and the form for a single one. The list state reads the stored
 * document once at its start and then works on its own copy, `store_`, which it saves after each
 * change. Add and edit open the form in a sheet and wait for the LandingProxy it pops with; the
 * list, not the form, puts the item into the document. Switching the active item, or deleting it,
 * also re-applies the setup, after the save. Handlers that wait take a share of `alive_` first and
 * test it before touching the state again.
 */
#include "verdane/views/config/resources/landing_proxy_view.h"

#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/segmented_control.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/text_field.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/popup_menu_action.h"
#include "tessel_ui/overlays/sheet.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/list_editor_glyphs.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/action_setup.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/config/resources/resource_glyphs.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/views/config/caption_style.h"

#include <QDateTime>
#include <QSet>

namespace ks::views {

namespace ctxx = tessel::BuildContextExtension;

namespace {

// Only starts the apply and returns; the work runs as its own task, so the list stays responsive
// and does not learn the outcome.
void defaultReapply(sc::Container& c) {
  ApplyOptions options;
  options.force = true;
  options.silence = true;
  rt::spawn(c.notifier(setupActionProvider)->applyProfile(options), QStringLiteral("landing proxy re-apply"));
}

}  // namespace

// toInt clears `ok` for text that is not a whole number and for values too large for an int, so
// "80a" fails there, while "0" and "65536" fail on the range. " 1080 " passes because of the trim.
// handleSave relies on this test when it converts the port.
std::optional<QString> landingPortProblem(const AppLocalizations& l, const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return l.landingProxyPortRequired();
  bool ok = false;
  const int port = t.toInt(&ok);
  if (!ok || port < 1 || port > 65535) return l.landingProxyPortInvalid();
  return std::nullopt;
}

// Protocol "http", ip "host", port 8080, with a username and active, gives "HTTP · host:8080 ·
// Requires auth · In use". Only the username decides the auth part; a password alone does not add
// it.
QString landingProxySubtitle(const AppLocalizations& l, const LandingProxy& item, bool active) {
  QStringList parts{item.protocol.toUpper(), item.ip + QLatin1Char(':') + QString::number(item.port)};
  if (!item.username.isEmpty()) parts << l.landingProxyAuth();
  if (active) parts << l.landingProxyInUse();
  return parts.join(QStringLiteral(" · "));
}

// ---- list page ----

namespace {

// Owns the working copy of the document. `store_.activeId` is none or the id of the single item in
// use, so making one item active releases the previous one without touching the items.
class LandingProxyViewState : public tk::State<LandingProxyView> {
 public:
  void initState() override {
    // With no provider scope above, the container is null: the page then shows an empty list, and
    // save() and reapply() do nothing.
    container_ = tk::ProviderScope::containerOf(context());
    if (container_) {
      const std::optional<QString> stored = container_->read(landingProxySourceProvider)->read();
      // A damaged document shows as empty; the next change writes a sound one over it.
      if (stored) store_ = readLandingProxies(*stored, QDateTime::currentMSecsSinceEpoch()).value;
    }
    loading_ = false;
  }
  // Handlers still waiting on a sheet or dialog share this flag and stop when they see it false.
  void dispose() override { *alive_ = false; }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = textsOf(ctx);
    tessel::IconButtonData add;
    add.glyph = features::ListEditorGlyphs::add();
    add.tooltip = l.add();
    // While loading, the button has no handler, so nothing can be added to a document that has not
    // been read yet.
    if (!loading_) add.onPressed = [this] { rt::spawn(handleAdd(), QStringLiteral("add a chain proxy")); };

    tk::Views rows;
    const int n = int(store_.items.size());
    for (int i = 0; i < n; ++i) rows.push_back(row(ctx, store_.items[i]));
    auto info = tk::mk<tk::Text>(l.landingProxyInfo(), captionStyle(ctx));
    auto column = tk::mk<tk::Column>(tk::Views{tk::mk<tk::Padding>(tk::EdgeInsets::only(4, 0, 4, 12), info),
                                               widgets::generateSection(rows, std::nullopt, true)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    auto list = tk::ListView::children(
        {tk::mk<tk::Padding>(widgets::pageInsets(ctx, ctxx::contentTopPadding(ctx), ctxx::bottomInset(ctx) + 16), column)});
    auto switcher = tk::mk<tessel::NullStatusSwitcher>(list);
    switcher->loading = loading_;
    switcher->empty = store_.items.isEmpty();
    auto empty = std::make_shared<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::data));
    empty->label = l.landingProxyNoItems();
    empty->description = l.landingProxyAddHint();
    switcher->emptyStatus = empty;

    auto scaffold = tk::mk<ui::Scaffold>(switcher);
    scaffold->title = l.landingProxy();
    scaffold->actions = {add};
    return scaffold;
  }

 private:
  // Builds one row. A tap and the first menu entry do the same thing, a toggle of the active item;
  // edit and delete are reached through the menu alone.
  tk::ViewPtr row(tk::BuildContext& ctx, const LandingProxy& item) {
    const AppLocalizations& l = textsOf(ctx);
    const bool active = store_.activeId && *store_.activeId == item.id;
    auto title = tk::mk<tk::Text>(landingProxyTitle(item));
    title->maxLines = 1;
    title->overflow = tk::TextOverflow::ellipsis;
    auto r = tk::mk<tessel::DecorationListItem>(title);
    r->subtitle = tk::mk<tk::Text>(landingProxySubtitle(l, item, active), captionStyle(ctx));
    // An inactive row gets an empty box of the same size, so titles stay aligned whether or not
    // the check is there.
    r->leading = active ? tk::mk<tk::SizedBox>(24, 24, tk::mk<tessel::SelectionCheck>()) : tk::mk<tk::SizedBox>(24, 24);
    r->selected = active;
    // The callbacks hold the id or a copy of the item, never a reference into `store_.items`: an
    // append or removal could leave such a reference dangling before the user taps.
    const QString id = item.id;
    r->onTap = [this, id] { rt::spawn(handleActivate(id), QStringLiteral("chain proxy toggle")); };
    auto region = tk::mk<tessel::ContextMenuRegion>(r);
    const LandingProxy copy = item;
    region->items = std::vector<tessel::PopupMenuItemPtr>{
        tessel::menuAction(active ? l.landingProxyDisable() : l.landingProxyEnable(),
                           active ? resourceGlyphs::cross() : resourceGlyphs::link(),
                           [this, id] { rt::spawn(handleActivate(id), QStringLiteral("chain proxy toggle")); }),
        tessel::menuAction(l.edit(), features::ListEditorGlyphs::edit(),
                           [this, copy] { rt::spawn(handleEdit(copy), QStringLiteral("edit a chain proxy")); }),
        tessel::menuAction(l.delete_(), features::ListEditorGlyphs::trash(),
                           [this, copy] { rt::spawn(handleDelete(copy), QStringLiteral("delete a chain proxy")); }, true)};
    // Keyed by id, so a row stays matched to its item when another one is removed and the
    // positions shift.
    return tk::keyed(tk::valueKey(item.id), region);
  }

  // Writes the whole document from `store_`, so the change must already be made there before this
  // is called.
  void save() {
    if (container_) container_->read(landingProxySourceProvider)->write(writeLandingProxies(store_));
  }
  // The view's own callback takes the place of the default one; the two never both run.
  void reapply() {
    if (!container_) return;
    if (view().reapply) view().reapply(*container_);
    else defaultReapply(*container_);
  }

  // Toggles: with A active, choosing A leaves none active and choosing B makes B the only one. The
  // document is saved before the setup is applied, so the apply starts with the new choice already
  // written.
  QCoro::Task<void> handleActivate(QString id) {
    if (store_.activeId == id) store_.activeId.reset();
    else store_.activeId = id;
    save();
    setState([] {});
    reapply();
    co_return;
  }

  // Opens the form and returns what it was closed with, or none when it was dismissed. It leaves
  // `store_` alone, so the callers decide what to do with the result.
  QCoro::Task<std::optional<LandingProxy>> openEditor(std::optional<LandingProxy> item) {
    auto page = tk::mk<LandingProxyEditPage>(std::move(item));
    const LandingProxies* store = &store_;
    std::shared_ptr<bool> alive = alive_;
    // The form calls this when it saves a new item, not when it opens, so the id is drawn against
    // the items present then. The raw pointer to `store_` is followed only while the flag says the
    // list state exists; otherwise the id is empty.
    page->newId = [store, alive] { return *alive ? newLandingProxyId(*store, QDateTime::currentMSecsSinceEpoch()) : QString(); };
    // Its own extended sheet: a side sheet beside the list on wide windows, a page when narrow.
    auto pushed = tessel::showExtend(context(), [page](tk::BuildContext&) -> tk::ViewPtr { return page; });
    const std::any result = co_await std::move(pushed);
    if (const auto* made = std::any_cast<LandingProxy>(&result)) co_return *made;
    co_return std::nullopt;
  }

  QCoro::Task<void> handleAdd() {
    // Copied before the wait, because `alive_` itself cannot be read once this state has been
    // destroyed.
    std::shared_ptr<bool> alive = alive_;
    auto opened = openEditor(std::nullopt);
    const std::optional<LandingProxy> made = co_await std::move(opened);
    if (!made || !*alive) co_return;
    LandingProxy item = *made;
    // The id is checked again: another item may have taken it while the form was open.
    for (const LandingProxy& p : store_.items)
      if (p.id == item.id) item.id = newLandingProxyId(store_, QDateTime::currentMSecsSinceEpoch());
    // The new item is added at the end and not made active, so there is no need to apply the setup
    // again.
    store_.items.append(item);
    save();
    setState([] {});
  }

  // The item is looked up by id after the wait and keeps its place in the list. If it was deleted
  // while the form was open, nothing matches and nothing is saved, so a deleted item does not come
  // back.
  QCoro::Task<void> handleEdit(LandingProxy item) {
    std::shared_ptr<bool> alive = alive_;
    auto opened = openEditor(item);
    const std::optional<LandingProxy> made = co_await std::move(opened);
    if (!made || !*alive) co_return;
    for (LandingProxy& p : store_.items)
      if (p.id == made->id) {
        p = *made;
        save();
        setState([] {});
        break;
      }
  }

  // Asks first, then removes the item by id. Without a container or a dialog host there is no way
  // to ask, and nothing is deleted.
  QCoro::Task<void> handleDelete(LandingProxy item) {
    std::shared_ptr<bool> alive = alive_;
    if (!container_) co_return;
    const AppLocalizations& l = textsOf(context());
    widgets::MessageOptions options;
    options.title = l.delete_();
    options.confirmText = l.delete_();
    options.destructive = true;
    widgets::Dialogs* dialogs = widgets::dialogsOf(*container_);
    if (!dialogs) co_return;
    auto asking = dialogs->showMessage(l.landingProxyDeleteConfirm(item.label.isEmpty() ? item.ip : item.label), options);
    const std::optional<bool> yes = co_await std::move(asking);
    // Compared with true because the answer has three forms: a dialog that gives no answer counts
    // as a refusal, just like an explicit no.
    if (yes != true || !*alive) co_return;
    // Read after the dialog, so a change of the active item made meanwhile counts, and before the
    // reset below, which would make the comparison fail.
    const bool wasActive = store_.activeId == item.id;
    store_.items.removeIf([&](const LandingProxy& p) { return p.id == item.id; });
    // Cleared so that the document never names an active item that is no longer in the list.
    if (wasActive) store_.activeId.reset();
    save();
    if (wasActive) reapply();
    setState([] {});
  }

  sc::Container* container_ = nullptr;
  LandingProxies store_;
  bool loading_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- edit page ----

enum class LandingField { server, port };

// Edits texts only and hands back a finished LandingProxy; nothing is stored from here. Saving
// does not wait for anything, so this state needs no alive flag.
class LandingProxyEditPageState : public tk::State<LandingProxyEditPage> {
 public:
  void initState() override {
    const std::optional<LandingProxy>& item = view().item;
    name_.setText(item ? item->label : QString());
    server_.setText(item ? item->ip : QString());
    // A new item starts with port 1080 already filled in, which passes the port test as it stands;
    // the server is then the only field that must be typed.
    port_.setText(QString::number(item ? item->port : 1080));
    user_.setText(item ? item->username : QString());
    password_.setText(item ? item->password : QString());
    protocol_ = item ? item->protocol : QStringLiteral("socks5");
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = textsOf(ctx);
    // Validated as the user types: each field's own message shows once it was edited, every
    // field's after a save.
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    // Makes one text input. Passing `checked` ties the input to a validation rule and its error
    // text; the name and username have no rule and leave it out.
    auto field = [&](tk::TextEditingController* c, QString hint, std::optional<LandingField> checked = std::nullopt) {
      tessel::InputDecoration d;
      d.hintText = std::move(hint);
      if (checked) d.errorText = shownIssue(l, *checked);
      auto f = tk::mk<tessel::TextField>(c);
      f->decoration = d;
      f->textInputAction = tk::TextInputAction::next;
      f->inputFormatters = TextInputLimits::limit(256);
      // Every edit rebuilds the form, since build() works out the messages from the current texts.
      // Once a field is in `touched_` it stays there, so its message comes and goes as the text
      // turns invalid or valid.
      f->onChanged = [this, checked](const QString&) {
        setState([&] {
          if (checked) touched_.insert(int(*checked));
        });
      };
      return f;
    };
    auto name = field(&name_, l.landingProxyNameHint());
    name->autofocus = !view().item;
    auto server = field(&server_, l.landingProxyServerHint(), LandingField::server);
    server->autocorrect = false;
    auto port = field(&port_, l.landingProxyPortHint(), LandingField::port);
    // Uncapped: blanks around a port are trimmed at the save; a five-character cap would cut digits.
    port->keyboardType = tk::TextInputType::number;
    auto user = field(&user_, l.landingProxyUsername());
    user->autocorrect = false;
    user->enableSuggestions = false;
    auto password = tk::mk<tessel::SecretTextFormField>(&password_);
    password->decoration.hintText = l.landingProxyPassword();
    password->maxLines = 1;  // a password stays on one line also while it is shown

    // The first of each pair is the value kept in the item, the second is the text on the segment.
    auto protocol = tk::mk<tessel::SegmentedControl<QString>>(
        std::vector<std::pair<QString, QString>>{{QStringLiteral("socks5"), QStringLiteral("SOCKS5")},
                                                 {QStringLiteral("http"), QStringLiteral("HTTP")}},
        protocol_, [this](const QString& p) { setState([&] { protocol_ = p; }); });

    // A small label above its input.
    tk::TextStyle labelStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
    labelStyle.color = scheme.onSurfaceVariant;
    auto labelled = [&](const QString& label, tk::ViewPtr control) -> tk::ViewPtr {
      auto column = tk::mk<tk::Column>(tk::Views{tk::mk<tk::Text>(label, labelStyle), std::move(control)});
      column->spacing = 6;
      column->crossAxisAlignment = tk::CrossAxisAlignment::start;
      column->mainAxisSize = tk::MainAxisSize::min;
      return column;
    };
    tk::TextStyle headingStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
    headingStyle.color = scheme.onSurface;
    auto form = tk::mk<tk::Column>(tk::Views{labelled(l.landingProxyNameOptional(), name),
                                             labelled(l.landingProxyProtocol(), protocol),
                                             labelled(l.landingProxyServer(), server),
                                             labelled(l.landingProxyPort(), port),
                                             tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 8, 0, 0),
                                                                 tk::mk<tk::Text>(l.landingProxyAuthOptional(), headingStyle)),
                                             user, password});
    form->spacing = 16;
    form->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    form->mainAxisSize = tk::MainAxisSize::min;
    tk::BuildContext* c = &ctx;
    auto page = tk::mk<features::FormPage>(view().item ? l.landingProxyEditTitle() : l.landingProxyAddTitle(),
                                           tk::Views{tk::mk<tk::Padding>(tk::EdgeInsets::only(4, tessel::ContextMetrics::listHeaderPaddingOf(ctx).top, 4, 8), form)});
    page->onSave = [this, c] { handleSave(*c); };
    return page;
  }

 private:
  // The server only has to be non-blank after trimming; its form is not examined. The port follows
  // landingPortProblem.
  std::optional<QString> issueOf(const AppLocalizations& l, LandingField f) const {
    if (f == LandingField::server)
      return server_.text().trimmed().isEmpty() ? std::optional(l.landingProxyServerRequired()) : std::nullopt;
    return landingPortProblem(l, port_.text());
  }
  bool anyIssue(const AppLocalizations& l) const {
    return issueOf(l, LandingField::server) || issueOf(l, LandingField::port);
  }
  // The field's issue once the user edited it (every field's after a save).
  std::optional<QString> shownIssue(const AppLocalizations& l, LandingField f) const {
    // `||` binds tighter than `?:`, so either condition is enough to show the issue.
    return submitted_ || touched_.contains(int(f)) ? issueOf(l, f) : std::nullopt;
  }

  // Closes the form with the item, or keeps it open when a checked field has a problem. A failed
  // save sets `submitted_`, which brings out the messages of fields the user never touched.
  void handleSave(tk::BuildContext& ctx) {
    const AppLocalizations& l = textsOf(ctx);
    if (anyIssue(l)) {
      setState([this] { submitted_ = true; });
      return;
    }
    LandingProxy out;
    // An edited item keeps its id, because handleEdit finds the entry to replace by it. A new one
    // asks the list for an id and falls back to the current time in milliseconds when no callback
    // was given.
    if (view().item) out.id = view().item->id;
    else out.id = view().newId ? view().newId() : QString::number(QDateTime::currentMSecsSinceEpoch());
    // All typed texts are stored trimmed, the password included, so blanks around them are lost.
    out.label = name_.text().trimmed();
    out.ip = server_.text().trimmed();
    // No conversion flag is needed: anyIssue has already refused anything but a whole number from
    // 1 to 65535.
    out.port = port_.text().trimmed().toInt();
    out.username = user_.text().trimmed();
    out.password = password_.text().trimmed();
    out.protocol = protocol_;
    // The any must hold exactly a LandingProxy, or openEditor would take the result for a
    // dismissed form.
    if (auto* nav = tk::Navigator::maybeOf(ctx)) nav->pop(std::any(out));
  }

  tk::TextEditingController name_, server_, port_, user_, password_;
  QString protocol_;
  bool submitted_ = false;
  QSet<int> touched_;  // the checked fields the user edited
};

}  // namespace

std::unique_ptr<tk::StateBase> LandingProxyView::createState() const { return std::make_unique<LandingProxyViewState>(); }
std::unique_ptr<tk::StateBase> LandingProxyEditPage::createState() const {
  return std::make_unique<LandingProxyEditPageState>();
}

}  // namespace ks::views
