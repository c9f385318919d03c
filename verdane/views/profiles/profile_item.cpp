/*
 * Draws one profile's card, builds its context menu, and runs the export and delete operations
 * that the menu starts. Building the card watches the updating flag, picks the trailing status by
 * profile type, and pairs `profileMenuHandlers`, which binds operations to the card's context,
 * with `profileMenuItems`, which lays them out. A menu action can run when the card is already
 * gone, so handlers look the context up again through a life token before using it. Export and
 * delete are coroutines that take the container and their own copy of the profile, so they do not
 * need the card once started.
 */
#include "verdane/views/profiles/profile_item.h"
#include "platform/base/background.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/chip.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/list_row.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/overlays/popup_menu_action.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/models/app/num_ext.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/views/profiles/custom/custom_profile_view.h"
#include "verdane/views/dashboard/widgets/profile_detail.h"
#include "verdane/views/profiles/edit_profile_view.h"
#include "verdane/views/profiles/extend/extend_view.h"
#include "verdane/views/profiles/profile_glyphs.h"
#include "verdane/views/profiles/profile_names.h"
#include "verdane/widgets/chip_title.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/small_shared.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <qcoro/qcorofuture.h>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

// The proxy-group count of a custom profile: nothing until it is known.
class GroupsCountChip : public tk::ConsumerView {
 public:
  explicit GroupsCountChip(int64_t profileId) : profileId(profileId) {}
  // The tooltip text receives both the exact number and its compact form, while the chip itself
  // shows only the compact one. The `hasValue` check must come first, because the value is
  // dereferenced right after it.
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const auto count = ref.watch(profileGroupsCountProvider(profileId));
    if (!count.hasValue()) return mk<tk::SizedBox>(0, 0);
    const int64_t n = *count.valueOrNone();
    const QString compact = NumExt::compact(n);
    const tk::Color primary = tessel::BuildContextExtension::colorScheme(ctx).primary;
    auto chip = mk<tessel::TonalChip>(compact, primary.withOpacity(0.15), primary);
    return mk<tessel::Tooltip>(textsOf(ctx).proxyGroupsCount(n, compact), chip);
  }
  int64_t profileId;
};

// The card's trailing status of a file or url profile: the spinner while it updates, else when
// it was updated last, cross-faded.
ViewPtr updateStatus(tk::BuildContext& ctx, const Profile& profile, bool updating) {
  ViewPtr shown;
  if (updating) {
    auto spinner = mk<tessel::ActivityIndicator>();
    spinner->size = 24;
    auto box = mk<tk::SizedBox>(24, 24, spinner);
    // The two states carry different keys so that the switcher can tell them apart. The text keeps
    // the key "updated" whatever its date, so a newer date alone does not look like a change of
    // state.
    box->key = tk::valueKey(QStringLiteral("updating"));
    shown = box;
  } else {
    tk::TextStyle style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
    style.color = tessel::BuildContextExtension::colorScheme(ctx).onSurfaceVariant;
    auto text = mk<widgets::LastUpdateTimeText>(profile.lastUpdateDate, style, true);
    text->key = tk::valueKey(QStringLiteral("updated"));
    shown = text;
  }
  return mk<tk::AnimatedSwitcher>(shown, tessel::BuildContextExtension::motionDuration(ctx, tk::ms(300)));
}

}  // namespace

// The 20 matches the row's vertical padding of 10 above and 10 below. With text heights of 22 and
// 16 the result is 58; with 10 and 8 the sum is only 38, so the minimum of 44 applies. Changing
// the padding in `ProfileItem::build` means changing this sum too.
double profileItemHeight(tk::BuildContext& ctx) {
  const tessel::Measure& m = tessel::MeasureScope::of(ctx);
  return std::max(44.0, m.textHeight(tessel::AppTextStyle::headline) + m.textHeight(tessel::AppTextStyle::footnote) + 20);
}

std::vector<tessel::PopupMenuItemPtr> profileMenuItems(const Profile& profile, const ProfileMenuHandlers& on) {
  const AppLocalizations& l = currentAppLocalizations();
  // `bind` refers to the argument only while the items are being built. The closure it returns
  // holds its own copies of the handler and the profile, so a menu item may outlive both. A
  // missing handler yields an empty function rather than a wrapper, which would throw
  // `std::bad_function_call` when chosen.
  auto bind = [&profile](const std::function<void(const Profile&)>& f) -> std::function<void()> {
    if (!f) return {};
    return [f, profile] { f(profile); };
  };
  std::vector<tessel::PopupMenuItemPtr> items;
  items.push_back(tessel::menuAction(l.edit(), profileGlyphs::edit(), bind(on.edit)));
  // Edit is added before the switch and Delete after it, so they stay first and last for every
  // type. A new profile type needs its own case here, otherwise its menu has just those two.
  switch (profile.type) {
    case ProfileType::custom:
      items.push_back(tessel::menuAction(l.rename(), profileGlyphs::rename(), bind(on.rename)));
      items.push_back(tessel::menuAction(l.runtimeConfig(), profileGlyphs::runtime(), bind(on.runtimeConfig)));
      break;
    case ProfileType::url:
      items.push_back(tessel::menuAction(l.extend(), profileGlyphs::extend(), bind(on.extend)));
      items.push_back(tessel::menuAction(l.sync(), profileGlyphs::sync(), bind(on.sync)));
      break;
    // A file profile has no remote source to sync, so that entry is left out, and its two less
    // direct operations sit one level down under More.
    case ProfileType::file: {
      items.push_back(tessel::menuAction(l.extend(), profileGlyphs::extend(), bind(on.extend)));
      auto more = std::make_shared<tessel::PopupMenuItem>();
      more->label = l.more();
      more->icon = profileGlyphs::more();
      more->children = {tessel::menuAction(l.runtimeConfig(), profileGlyphs::runtime(), bind(on.runtimeConfig)),
                        tessel::menuAction(l.exportFile(), profileGlyphs::exportFile(), bind(on.exportFile))};
      items.push_back(more);
      break;
    }
  }
  items.push_back(tessel::menuAction(l.delete_(), profileGlyphs::trash(), bind(on.remove), true));
  return items;
}

ProfileMenuHandlers profileMenuHandlers(tk::BuildContext& ctx) {
  // Each runs after the menu closed; the card's context is checked before it is used.
  const std::weak_ptr<const bool> life = ctx.element().lifeToken();
  tk::BuildContext* at = &ctx;
  // The order of the two tests matters. `at` is a raw pointer that may dangle once the element is
  // destroyed, so the token is tested first and `mounted` is not called after it has expired.
  // Holding the token weakly keeps the handlers from prolonging its life.
  auto live = [life, at]() -> tk::BuildContext* { return !life.expired() && at->mounted() ? at : nullptr; };
  // Wraps an operation that needs the container but no context. The container is looked up when
  // the item is chosen, not when the menu is built, and if the card has gone by then nothing
  // starts. The profile is passed by value because the spawned task can outlast the closure's
  // argument. `what` names the task.
  auto withContainer = [live](std::function<QCoro::Task<void>(sc::Container&, Profile)> run, QString what) {
    return [live, run, what](const Profile& p) {
      tk::BuildContext* c = live();
      sc::Container* container = c ? tk::ProviderScope::containerOf(*c) : nullptr;
      if (container) rt::spawn(run(*container, p), what);
    };
  };
  ProfileMenuHandlers h;
  h.edit = [live](const Profile& p) {
    tk::BuildContext* c = live();
    if (!c) return;
    // Only custom profiles have an editor that is pushed as a page; url and file profiles share
    // the edit page, shown through the nested sheet helper with a copy of the profile.
    if (p.type == ProfileType::custom) {
      // A page of its own, in a sheet too: the editor is no step of the sheet's pages.
      (void)tessel::BaseNavigator::push(*c, mk<CustomProfileView>(p.id, false));
      return;
    }
    (void)ui::showNestedExtend(*c, [p](tk::BuildContext&) -> ViewPtr { return mk<EditProfileView>(p); });
  };
  h.rename = [live](const Profile& p) {
    tk::BuildContext* c = live();
    sc::Container* container = c ? tk::ProviderScope::containerOf(*c) : nullptr;
    if (container) rt::spawn(renameProfile(*c, *container, p, false), QStringLiteral("rename profile"));
  };
  h.extend = [live](const Profile& p) {
    if (tk::BuildContext* c = live()) (void)ui::pushNestedPage(*c, mk<ExtendView>(p.id));
  };
  h.runtimeConfig = [live](const Profile& p) {
    if (tk::BuildContext* c = live()) (void)ui::pushNestedPage(*c, mk<PreviewProfileView>(p));
  };
  h.sync = withContainer([](sc::Container& c, Profile p) { return syncProfile(c, std::move(p)); }, QStringLiteral("sync profile"));
  // The export gets a second use of `live`: the first check decides whether it starts, and this
  // callback is asked again at the end, when the user may have left the page during the save
  // dialog.
  h.exportFile = withContainer(
      [live](sc::Container& c, Profile p) { return exportProfileFile(c, std::move(p), [live] { return live() != nullptr; }); },
      QStringLiteral("export profile"));
  h.remove = withContainer(&deleteProfileAsked, QStringLiteral("delete profile"));
  return h;
}

// The work runs inside `safeRun`, and the banner is decided afterwards from its result. The
// container must outlive the whole coroutine, since it is used again after the last wait.
QCoro::Task<void> exportProfileFile(sc::Container& container, Profile profile, std::function<bool()> shown) {
  GlobalState* global = container.read(globalStateProvider);
  FileSaver* saver = container.read(fileSaverProvider);
  const QString name = profile.exportFileName();
  // A coroutine lambda reads its captures from the function object, not from the coroutine frame,
  // so that object has to stay alive until the task ends. The captures are copies, so they do not
  // refer to this function's parameters.
  std::function<QCoro::Task<bool>()> op = [profile, saver, name]() -> QCoro::Task<bool> {
    QFuture<QString> reading = storage::readDecryptedConfigFileTask(files::profileFile(profile, false));
    const QString text = co_await reading;
    // This is tested before the folder is created, so a failed read leaves no temporary file and
    // opens no save dialog.
    if (text.isEmpty()) throw AppException(QStringLiteral("profile_decrypt_failed"), QStringLiteral("profile decrypt failed"));
    // The saver takes the bytes from a file it deletes afterwards; the deciphered text waits in
    // a folder only this user can read.
    QTemporaryDir folder;
    // `folder` is a local of the coroutine, so it lasts until the save below has finished; its
    // destructor then removes the directory and whatever is left in it. Moving it into a narrower
    // scope would delete the file before the saver has read it.
    if (!folder.isValid()) throw AppException(QStringLiteral("export_failed"), folder.errorString());
    const QString path = folder.filePath(QStringLiteral("export.yaml"));
    // The job captures the path and text by value, so it uses nothing from the coroutine frame.
    // Failure leaves it as an exception, and its result is otherwise always true, which is why the
    // awaited value is ignored.
    QFuture<bool> writing = runInBackground([path, text] {
      QFile out(path);
      if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
        throw AppException(QStringLiteral("export_failed"), out.errorString());
      return true;
    });
    (void)co_await writing;
    auto saving = saver->saveFileWithPath(path, name);
    const bool saved = co_await std::move(saving);
    co_return saved;
  };
  RunOptions options;
  options.title = currentAppLocalizations().tip();
  auto run = global->safeRun<bool>(std::move(op), std::move(options));
  const std::optional<bool> saved = co_await std::move(run);
  // `saved` has three outcomes: no value when the run gave none, false when nothing was saved, and
  // true. Only the last may show the banner. `shown` is called after the waiting, so it reports
  // the view's state now rather than at the start, and an empty callback counts as shown.
  if (saved && *saved && (!shown || shown()))
    container.read(appDialogsProvider)->showBanner(currentAppLocalizations().exportSuccess(), BannerLevel::success);
}

QCoro::Task<void> deleteProfileAsked(sc::Container& container, Profile profile) {
  auto action = container.notifier(profilesActionProvider);
  const AppLocalizations& l = currentAppLocalizations();
  QList<Profile> users;
  // Custom profiles skip the lookup and leave `users` empty, so they get the plain question. For
  // the others, two users labelled A and B put "A, B" into the message.
  if (profile.type != ProfileType::custom) {
    auto asking = action->providerUsers(profile);
    users = co_await std::move(asking);
  }
  QString message;
  if (users.isEmpty()) {
    message = l.deleteTip(l.profile());
  } else {
    QStringList names;
    for (const auto& u : users) names << u.realLabel();
    message = l.providerInUse(profile.realLabel(), names.join(QStringLiteral(", ")));
  }
  auto confirm = container.read(appDialogsProvider);
  widgets::Dialogs* dialogs = widgets::dialogsOf(container);
  std::optional<bool> answer;
  // Without a dialogs object the simpler confirmation is asked instead. Both branches fill the
  // same `answer`, so the decision below is made in one place.
  if (dialogs) {
    widgets::MessageOptions options;
    options.title = l.tip();
    options.confirmText = l.delete_();
    options.destructive = true;
    auto shown = dialogs->showMessage(message, std::move(options));
    answer = co_await std::move(shown);
  } else {
    auto shown = confirm->askConfirm(l.tip(), message);
    answer = co_await std::move(shown);
  }
  // An optional without a value also compares unequal to true, so a dismissed dialog and an
  // explicit refusal both stop here, before anything is deleted.
  if (answer != true) co_return;
  auto deleting = action->deleteProfile(profile.id);
  co_await std::move(deleting);
}

ViewPtr ProfileItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = textsOf(ctx);
  // Watching the flag rebuilds the card when an update starts or ends, which swaps the trailing
  // status and also empties or refills the menu below.
  const bool updating = ref.watch(isUpdatingProvider(profile.updatingKey()));
  const bool selected = currentProfileId && *currentProfileId == profile.id;
  const tessel::ColorScheme& scheme = tessel::BuildContextExtension::colorScheme(ctx);

  tk::Views trailing;
  // A custom profile shows its group count even while `updating` is set; for it the flag affects
  // only the menu.
  if (profile.type == ProfileType::custom) trailing.push_back(mk<GroupsCountChip>(profile.id));
  else trailing.push_back(updateStatus(ctx, profile, updating));
  if (selected) trailing.push_back(mk<tessel::SelectionBadge>(24, profileGlyphs::check()));
  auto trailingRow = mk<tk::Row>(trailing);
  trailingRow->spacing = 8;
  trailingRow->mainAxisSize = tk::MainAxisSize::min;

  auto title = mk<widgets::ChipTitle>(profile.realLabel());
  title->style = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::headline);
  if (profile.type == ProfileType::url && profile.subscriptionInfo) title->expire = profile.subscriptionInfo->expireDate();

  tk::TextStyle subStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
  subStyle.color = scheme.onSurfaceVariant;
  auto subtitle = mk<tk::Text>(profileSubtitle(l, profile), subStyle);
  subtitle->maxLines = 1;
  subtitle->overflow = tk::TextOverflow::ellipsis;

  const double height = profileItemHeight(ctx);
  auto row = mk<tessel::ListRow>(title);
  row->subtitle = subtitle;
  row->trailing = trailingRow;
  row->minHeight = height;
  row->minVerticalPadding = 10;
  row->padding = tk::EdgeInsets::symmetric(16, 0);

  auto card = mk<tessel::Card>(row);
  card->selected = selected;
  // The current card is tinted; its texts keep their own colours on the container tone.
  if (selected) card->color = scheme.secondaryContainer;
  card->padding = tk::EdgeInsets::all(0);
  // The press closure copies the id and the callback instead of capturing `this`, so it does not
  // depend on this view object staying alive. Pressing the card that is already current still
  // reports its id.
  const int64_t id = profile.id;
  auto onChanged = this->onChanged;
  card->onPressed = [onChanged, id] {
    if (onChanged) onChanged(id);
  };

  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.isChecked = selected;
  sem.label = profile.realLabel();
  auto labelled = mk<tk::Semantics>(sem, card);

  auto region = mk<tessel::ContextMenuRegion>(labelled);
  // During an update the menu has no items, so the profile cannot be edited, synced again or
  // deleted from this card until the flag clears.
  if (!updating) {
    const ProfileMenuHandlers on = profileMenuHandlers(ctx);
    region->items = profileMenuItems(profile, on);
  } else {
    region->items = std::vector<tessel::PopupMenuItemPtr>{};
  }
  // The box has the same height as the row's minimum, so cards stay equally tall whatever their
  // trailing content.
  auto out = mk<tk::SizedBox>(-1, height, region);
  // Keyed by the profile's id, so the card's identity follows the profile and not its place among
  // its siblings.
  out->key = tk::valueKey(QString::number(profile.id));
  return out;
}

}  // namespace ks::views
