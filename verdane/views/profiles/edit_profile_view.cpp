/*
 * Holds the edit page's state, from its text inputs to the save that writes them back. The inputs
 * are gathered into one snapshot, which is checked and then laid over the stored profile. New file
 * content comes from the picker or the nested editor and waits in memory as pending bytes; while
 * it waits, leaving the page first asks whether to save. Saving either stores the profile, starts
 * a later download, or writes the pending bytes through the core's validation. The coroutines can
 * outlive the page, so those that use its state hold a weak token and test it after waiting.
 */
#include "verdane/views/profiles/edit_profile_view.h"

#include "tessel_ui/shell/fade_through.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "scrivane/controller/document.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/overlays/context_menu.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "verdane/common/input_limits/input_limits.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/core_provider.h"
#include "verdane/features/form/form_page.h"
#include "verdane/features/form/form_row.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/models/app/core_derived.h"
#include "verdane/models/app/files/profile_files.h"
#include "verdane/pages/editor/editor_page.h"
#include "verdane/providers/action_profiles.h"
#include "verdane/providers/action_setup.h"
#include "verdane/providers/list_profiles.h"
#include "verdane/providers/state_global.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/views/profiles/profile_glyphs.h"
#include "verdane/views/profiles/profile_names.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/pop_guard.h"
#include "verdane/widgets/preview_choice.h"
#include "verdane/widgets/small_shared.h"

#include <qcoro/qcorofuture.h>
#include <QFileInfo>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

class EditProfileViewState : public tk::State<EditProfileView> {
 public:
  void initState() override {
    const Profile& p = view().profile;
    label_.setText(p.label);
    url_.setText(p.url);
    age_.setText(p.ageSecretKey);
    interval_.setText(intervalMinutesText(p));
    autoUpdate_ = p.autoUpdate;
    // The container stays null when no provider scope surrounds the page. Then setup_ stays empty
    // too, and upload, edit and save each return early.
    container_ = tk::ProviderScope::containerOf(context());
    if (container_) setup_ = container_->notifier(setupActionProvider);
    rt::spawn(updateFileInfo(), QStringLiteral("profile file info"));
  }

  void dispose() override {
    // The token goes first, so a coroutine that resumes later finds it expired and leaves before
    // it touches this object.
    alive_.reset();
    // Whatever happened here reaches the core once the page has closed.
    if (setup_) setup_->autoApplyProfile();
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    const Profile& p = view().profile;
    const bool isUrl = p.type == ProfileType::url;
    // No issue is shown until a save has been refused, so a page just opened does not mark its
    // empty required fields.
    const std::optional<ProfileIssue> shown = showIssues_ ? issue(l) : std::nullopt;
    // The controllers already hold the typed text, so a rebuild is needed only to move or clear a
    // shown issue. Before the first refused save, typing rebuilds nothing here.
    auto changed = [this](const QString&) {
      if (showIssues_) setState();
    };

    auto name = mk<features::FormRowTextField>(&label_);
    name->hintText = l.required();
    name->inputFormatters = TextInputLimits::limit(64);
    name->textInputAction = tk::TextInputAction::next;
    name->onChanged = changed;
    tk::Views basics{row(l.name(), name, shown, ProfileField::label)};
    if (isUrl) {
      auto url = mk<features::FormRowTextField>(&url_);
      url->hintText = l.required();
      url->keyboardType = tk::TextInputType::url;
      url->inputFormatters = TextInputLimits::limit(2048);
      url->textInputAction = tk::TextInputAction::next;
      url->autocorrect = false;
      url->onChanged = changed;
      basics.push_back(row(QStringLiteral("URL"), url, shown, ProfileField::url));
    }
    // The key stays hidden until its eye is pressed and is never offered to suggestions.
    auto key = mk<features::FormRowSecretTextField>(&age_);
    key->hintText = l.optional();
    key->textInputAction = tk::TextInputAction::next;
    basics.push_back(mk<features::FormRow>(l.ageSecretKey(), key));

    tk::Views sections{widgets::generateSection(basics)};
    if (isUrl) {
      auto toggle = mk<tessel::Switch>(autoUpdate_);
      toggle->onChanged = [this](bool v) { setAutoUpdate(v); };
      toggle->semanticLabel = l.autoUpdate();
      auto autoRow = mk<features::FormRow>(l.autoUpdate(), toggle);
      autoRow->onPressed = [this] { setAutoUpdate(!autoUpdate_); };
      tk::Views updates{autoRow};
      // The interval row exists only while auto update is on. Its text lives in interval_, so
      // switching off and on again brings back what was typed.
      if (autoUpdate_) {
        auto minutes = mk<features::FormRowTextField>(&interval_);
        minutes->hintText = l.required();
        minutes->keyboardType = tk::TextInputType::number;
        minutes->inputFormatters = TextInputLimits::digitsOnly(10);
        minutes->onChanged = changed;
        tk::TextStyle unitStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
        auto unit = mk<tk::Text>(l.minutes(), unitStyle);
        // The field is flexible and takes the width that is left, while the unit text keeps its
        // own.
        auto field = mk<tk::Row>(tk::Views{tk::Flexible(minutes), ViewPtr(unit)});
        field->spacing = 4;
        updates.push_back(row(l.autoUpdateInterval(), field, shown, ProfileField::autoUpdateInterval));
      }
      sections.push_back(widgets::generateSection(updates));
    } else {
      sections.push_back(widgets::generateSection(tk::Views{fileRow(ctx, l)}));
    }

    auto page = mk<features::FormPage>(l.edit(), sections);
    page->onSave = [this] { rt::spawn(confirm(), QStringLiteral("save profile")); };
    page->saveTooltip = l.save();
    if (shown) page->errorText = shown->message;
    // Only pending file bytes put the guard around the page. Changes to the text inputs alone do
    // not, and the page is then returned as it is.
    if (!pending_) return page;
    auto guard = mk<widgets::PopGuard>(page);
    guard->canLeave = [this](tk::BuildContext&) { return handleBack(); };
    return guard;
  }

 private:
  // Builds one form row and marks it only if the issue belongs to its field. An issue on the URL,
  // for example, leaves the name row plain while the page shows the same message as its error
  // text.
  static ViewPtr row(const QString& title, ViewPtr field, const std::optional<ProfileIssue>& issue, ProfileField f) {
    auto r = mk<features::FormRow>(title, std::move(field));
    r->invalid = issue && issue->field == f;
    if (r->invalid) r->invalidMessage = issue->message;
    return r;
  }

  // Takes the inputs as they stand, untrimmed and with the interval still as text. The values are
  // matched by position, so their order must follow the fields of ProfileEditInput.
  ProfileEditInput input() const {
    return {label_.text(), url_.text(), age_.text(), interval_.text(), autoUpdate_};
  }
  std::optional<ProfileIssue> issue(const AppLocalizations& l) const { return profileEditIssue(l, view().profile.type, input()); }

  // Both the switch and a press on its row end here; a value that is already set causes no
  // rebuild.
  void setAutoUpdate(bool v) {
    if (v == autoUpdate_) return;
    setState([this, v] { autoUpdate_ = v; });
  }

  // Shows the configuration file's age and size, with editing on tap and edit or upload in the
  // context menu. Until fileInfo_ is filled, a box without height takes its place.
  ViewPtr fileRow(tk::BuildContext& ctx, const AppLocalizations& l) {
    ViewPtr shown;
    if (fileInfo_) {
      auto item = mk<widgets::ListItem>(mk<tk::Text>(l.profile()));
      if (fileInfo_->lastModified) item->subtitle = mk<widgets::LastUpdateTimeText>(fileInfo_->lastModified);
      else item->subtitle = mk<tk::Text>(l.unknown());
      auto size = mk<tk::Text>(trafficShowOf(double(fileInfo_->size)).show(), tessel::BuildContextExtension::listCaptionStyle(ctx));
      auto chevron = mk<tessel::GlyphIcon>(widgets::AppGlyphs::chevron());
      auto trailing = mk<tk::Row>(tk::Views{ViewPtr(size), ViewPtr(chevron)});
      trailing->mainAxisSize = tk::MainAxisSize::min;
      trailing->spacing = 4;
      item->trailing = trailing;
      item->onTap = [this] { rt::spawn(editFile(), QStringLiteral("edit profile file")); };
      auto region = mk<tessel::ContextMenuRegion>(item);
      auto edit = std::make_shared<tessel::PopupMenuItem>();
      edit->label = l.edit();
      edit->icon = profileGlyphs::edit();
      // A menu handler may run after the page has gone, so it carries the weak token and tests it
      // before using this.
      edit->onTap = [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) rt::spawn(editFile(), QStringLiteral("edit profile file"));
      };
      auto upload = std::make_shared<tessel::PopupMenuItem>();
      upload->label = l.upload();
      upload->icon = profileGlyphs::upload();
      upload->onTap = [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) rt::spawn(uploadFile(), QStringLiteral("upload profile file"));
      };
      region->items = std::vector<tessel::PopupMenuItemPtr>{edit, upload};
      // The two keys differ, so the fade sees the change from empty box to file row as a new
      // child. A later change of size or time keeps the key and updates the row in place.
      region->key = tk::valueKey(QStringLiteral("file"));
      shown = region;
    } else {
      auto none = mk<tk::SizedBox>(-1, 0);
      none->key = tk::valueKey(QStringLiteral("none"));
      shown = none;
    }
    return mk<tessel::FadeThroughBox>(shown, tk::Alignment::centerLeft());
  }

  QCoro::Task<void> updateFileInfo() {
    std::weak_ptr<int> alive = alive_;
    const std::optional<FileInfo> info = getFileInfo(files::profileFile(view().profile, false));
    if (alive.expired() || !mounted()) co_return;
    setState([this, info] { fileInfo_ = info; });
  }

  // Both upload and editor end here. The row then describes the waiting bytes instead of the file
  // on disk: 2048 new bytes show as that size, modified now. The disk is not touched, and the
  // rebuild puts the leave guard in place because pending_ is set.
  void takePending(QByteArray bytes) {
    setState([this, bytes = std::move(bytes)] {
      if (fileInfo_) fileInfo_ = FileInfo{int64_t(bytes.size()), QDateTime::currentDateTime()};
      pending_ = bytes;
    });
  }

  QCoro::Task<void> uploadFile() {
    std::weak_ptr<int> alive = alive_;
    if (!container_) co_return;
    GlobalState* global = container_->read(globalStateProvider);
    ProfileFilePicker* picker = container_->read(profileFilePickerProvider);
    // The operation captures the picker and not this, so it can run to its end even if the page
    // closes while the user is choosing a file.
    std::function<QCoro::Task<std::optional<QByteArray>>()> op = [picker]() -> QCoro::Task<std::optional<QByteArray>> {
      auto picking = picker->pickFile();
      const std::optional<ProfileFilePicker::Picked> picked = co_await std::move(picking);
      if (!picked) co_return std::nullopt;
      QFuture<QByteArray> reading = files::readProfileImportFileTask(picked->path);
      const QByteArray bytes = co_await reading;
      co_return bytes;
    };
    auto run = global->safeRun<std::optional<QByteArray>>(std::move(op));
    const std::optional<std::optional<QByteArray>> bytes = co_await std::move(run);
    // The outer optional is empty when the run failed, the inner one when the user picked nothing.
    // Both end the upload and leave earlier pending bytes as they were.
    if (!bytes || !*bytes || alive.expired() || !mounted()) co_return;
    takePending(**bytes);
  }

  // Uses the label the page was opened with, not the text being typed. A label of blanks on
  // profile 42 gives "42".
  QString editorTitle() const {
    const QString t = view().profile.label.trimmed();
    return t.isEmpty() ? QString::number(view().profile.id) : t;
  }

  // Opens the editor as a nested page and waits for its result. The callbacks given to that page
  // hold copies and the container, never this, since the editor has a life of its own.
  QCoro::Task<void> editFile() {
    std::weak_ptr<int> alive = alive_;
    if (!container_ || !mounted()) co_return;
    const Profile profile = view().profile;
    const std::optional<QByteArray> edited = lastEdited_;
    sc::Container* container = container_;
    auto page = mk<pages::EditorPage>(editorTitle(), pages::Language::yaml, EditorSchema::config);
    page->loader = [profile, edited]() -> QCoro::Task<pages::DocumentPtr> {
      QString text;
      // Text saved in the editor earlier on this page wins over the file, which does not hold it
      // until the profile is saved.
      if (edited) {
        text = QString::fromUtf8(*edited);
      } else {
        QFuture<QString> reading = storage::readDecryptedConfigFileTask(files::profileFile(profile, false));
        text = co_await reading;
      }
      std::unique_ptr<scrivane::ScrivaneDocument> doc = co_await scrivane::ScrivaneDocument::fromText(text);
      co_return pages::DocumentPtr(std::move(doc));
    };
    page->onSave = [container](tk::BuildContext& c, const QString&, pages::EditorContent content) -> std::optional<QCoro::Task<>> {
      return saveEdit(c, *container, std::move(content));
    };
    const QString title = editorTitle();
    // True lets the editor close and false keeps it open. After a yes the answer is still false,
    // because saveEdit pops the editor itself once the content is accepted; returning true as well
    // would ask for a second pop. Any other answer leaves without a result.
    page->onLeave = [container, title](tk::BuildContext& c, const QString&, pages::EditorContent content) -> QCoro::Task<bool> {
      widgets::Dialogs* dialogs = widgets::dialogsOf(*container);
      if (!dialogs) co_return true;
      widgets::MessageOptions options;
      options.title = title;
      auto asking = dialogs->showMessage(currentAppLocalizations().hasCacheChange(), std::move(options));
      const std::optional<bool> keep = co_await std::move(asking);
      if (keep != true || !c.mounted()) co_return true;
      auto saving = saveEdit(c, *container, std::move(content));
      co_await std::move(saving);
      co_return false;
    };
    auto pushed = ui::pushNestedPage(context(), page);
    const std::any result = co_await std::move(pushed);
    // The pointer form of any_cast gives null instead of throwing when the editor was left without
    // a result, so that case ends here with nothing changed.
    const QByteArray* bytes = std::any_cast<QByteArray>(&result);
    if (!bytes || alive.expired() || !mounted()) co_return;
    lastEdited_ = *bytes;
    takePending(*bytes);
  }

  // The core checks the edited bytes; a refusal keeps the editor open with the core's words.
  static QCoro::Task<> saveEdit(tk::BuildContext& c, sc::Container& container, pages::EditorContent content) {
    // Taken before the first wait, because the context may be destroyed during it. The raw pointer
    // below may be followed only after this token has been tested, which is why expired() stands
    // first in the later condition.
    const std::weak_ptr<const bool> life = c.element().lifeToken();
    tk::BuildContext* at = &c;
    auto reading = content.readBytes();
    const QByteArray bytes = co_await std::move(reading);
    GlobalState* global = container.read(globalStateProvider);
    auto action = container.notifier(profilesActionProvider);
    std::function<QCoro::Task<std::optional<QString>>()> op = [action, bytes]() { return action->validateConfigWithData(bytes); };
    RunOptions options;
    options.silence = false;
    auto run = global->safeRun<std::optional<QString>>(std::move(op), std::move(options));
    const std::optional<std::optional<QString>> verdict = co_await std::move(run);
    if (verdict && *verdict) {
      container.read(appDialogsProvider)->showAlert(currentAppLocalizations().tip(), **verdict);
      co_return;
    }
    if (life.expired() || !at->mounted()) co_return;
    // The result must be exactly a QByteArray, since editFile casts to that type and treats
    // anything else as no edit.
    if (auto* nav = tk::Navigator::maybeOf(*at)) nav->pop(std::any(bytes));
  }

  // Static and fed by value, so nothing refers to the page, which is popped right after this is
  // started. The shared action stays alive through the captured copy.
  static QCoro::Task<void> downloadLater(GlobalState* global, std::shared_ptr<ProfilesAction> action, Profile edited) {
    co_await rt::sleep(rt::Millis(300));
    std::function<QCoro::Task<void>()> op = [action, edited]() { return action->updateProfile(edited); };
    auto run = global->safeRunVoid(std::move(op));
    co_await std::move(run);
  }

  void close() {
    if (!mounted()) return;
    if (auto* nav = tk::Navigator::maybeOf(context())) nav->pop();
  }

  // Decides what a back press does with pending bytes. It returns false on every path because the
  // page is popped by close(), here or inside confirm(), and not by the guard. Any outcome but a
  // yes drops the bytes and closes.
  QCoro::Task<bool> handleBack() {
    std::weak_ptr<int> alive = alive_;
    widgets::Dialogs* dialogs = container_ ? widgets::dialogsOf(*container_) : nullptr;
    std::optional<bool> save;
    if (dialogs) {
      widgets::MessageOptions options;
      options.title = currentAppLocalizations().tip();
      auto asking = dialogs->showMessage(currentAppLocalizations().fileIsUpdate(), std::move(options));
      save = co_await std::move(asking);
    }
    if (alive.expired() || !mounted()) co_return false;
    if (save == true) {
      auto saving = confirm();
      // confirm() closes the page on success and leaves it open after an issue or a failed write.
      // The page may be gone once it returns, so no member is used afterwards.
      co_await std::move(saving);
      co_return false;
    }
    pending_.reset();
    close();
    co_return false;
  }

  // Saves in one of three ways: with pending bytes it writes the file and then the profile, with a
  // changed source it starts a download, otherwise it only stores the profile. Inputs with an
  // issue stop it before any of these and turn on the marks.
  QCoro::Task<void> confirm() {
    std::weak_ptr<int> alive = alive_;
    const AppLocalizations& l = currentAppLocalizations();
    if (issue(l)) {
      setState([this] { showIssues_ = true; });
      co_return;
    }
    if (!container_) co_return;
    sc::Container* container = container_;
    // The profile may have changed in the list while the page was open, so the edits are laid over
    // the current entry. The copy from opening serves only when the list no longer has it.
    std::optional<Profile> stored = ProfilesExt::getProfile(container->read(profilesProvider), view().profile.id);
    const Profile base = stored ? *stored : view().profile;
    const Profile edited = editedProfile(base, input());
    auto action = container->notifier(profilesActionProvider);
    GlobalState* global = container->read(globalStateProvider);
    if (!pending_) {
      if (profileSourceChanged(base, edited)) {
        // The download runs after the page has gone; its failure shows as a banner then.
        rt::spawn(downloadLater(global, action, edited), QStringLiteral("profile re-download"));
      } else {
        action->putProfile(edited);
      }
      pending_.reset();
      close();
      co_return;
    }
    // Bytes, core and profile are copied into locals before the wait, so the operation does not
    // need the page and a close in the meantime does not cut the write short.
    const QByteArray bytes = *pending_;
    core::CoreController* core = container->read(core::coreHandlerProvider);
    std::function<QCoro::Task<Profile>()> op = [edited, bytes, core,
                                                userId = action->cachedUserId()]() -> QCoro::Task<Profile> {
      files::ProfileValidator validate = [core](QString path, QString ageSecretKey) {
        return core->validateProfile(std::move(path), std::move(ageSecretKey));
      };
      auto saving = files::saveProfileFile(edited, bytes, validate, userId());
      co_return co_await std::move(saving);
    };
    auto run = global->safeRun<Profile>(std::move(op));
    const std::optional<Profile> saved = co_await std::move(run);
    if (!saved) co_return;  // the banner is shown; the pending bytes stay
    // This comes before the test of the page's life on purpose: the file has been written by now,
    // so its profile must be stored even if the page has closed.
    action->putProfile(*saved);
    if (alive.expired() || !mounted()) co_return;
    pending_.reset();
    close();
  }

  tk::TextEditingController label_, url_, age_, interval_;
  bool autoUpdate_ = false;
  // Set by the first refused save and never cleared, so from then on the marks follow the typing.
  bool showIssues_ = false;
  std::optional<FileInfo> fileInfo_;
  // lastEdited_ is what the editor reopens with; pending_ is what the next save writes and what
  // makes leaving ask.
  std::optional<QByteArray> lastEdited_, pending_;
  // Not owned; found once in initState so that coroutines and callbacks need no lookup through the
  // context.
  sc::Container* container_ = nullptr;
  std::shared_ptr<SetupAction> setup_;
  // Only its lifetime matters, not its value: weak copies expire when dispose() resets it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<tk::StateBase> EditProfileView::createState() const { return std::make_unique<EditProfileViewState>(); }

}  // namespace ks::views
