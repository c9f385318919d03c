#include "verdane/views/config/network/on_demand.h"

#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/services/text_formatter.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/pop_scope.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/button_theme.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/reorderable_list.h"
#include "tessel_ui/overlays/common_button.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/overlays/popup_value_text.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/proxy_decorator.h"
#include "verdane/common/storage/ids.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/features/form/list_editor_glyphs.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/models/app/stored_items.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/runtime_wifi.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/config/network/loopback.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"

#include <QSet>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace cx = tessel::BuildContextExtension;

std::optional<QString> ssidIssue(const AppLocalizations& l, const QString& text, const QStringList& ssids,
                                 const std::optional<QString>& editing) {
  const QString ssid = QStringLiteral("SSID");
  if (text.isEmpty()) return l.emptyTip(ssid).trimmed();
  if (text != editing && ssids.contains(text)) return l.existsTip(ssid).trimmed();
  return std::nullopt;
}

std::optional<QStringList> ssidsAfterEntry(const QStringList& ssids, const std::optional<QString>& editing,
                                           const std::optional<QString>& text) {
  if (!text || text == editing) return std::nullopt;
  QStringList out;
  QSet<QString> seen;
  for (const QString& s : ssids) {
    if (seen.contains(s) || s == editing) continue;
    seen.insert(s);
    out << s;
  }
  // The dialog refuses a repeat; one that got here anyway is not stored twice.
  if (!seen.contains(*text)) out << *text;
  return out;
}

QStringList ssidsAfterDelete(const QStringList& ssids, const std::set<QString>& selected) {
  QStringList out;
  for (const QString& s : ssids)
    if (!selected.count(s)) out << s;
  return out;
}

namespace {

QCoro::Task<void> promptLocationSettings(sc::Container* c, std::weak_ptr<const bool> life) {
  widgets::Dialogs* dialogs = widgets::dialogsOf(*c);
  if (!dialogs) co_return;
  const AppLocalizations& l = currentAppLocalizations();
  widgets::MessageOptions options;
  options.title = l.locationPermissionRequired();
  options.confirmText = l.go();
  auto asking = dialogs->showMessage(l.locationPermissionDeniedMessage(), std::move(options));
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer != true || life.expired()) co_return;
  if (const DesktopLauncherPtr launcher = c->read(desktopLauncherProvider))
    launcher->openSystemPage(QString::fromLatin1(kLocationSettingsPage));
}

}  // namespace

QCoro::Task<void> requestLocationPermission(sc::Container* c, std::weak_ptr<const bool> life) {
  const WifiSsidPermission now = c->read(locationPermissionsProvider);
  if (now == WifiSsidPermission::granted) co_return;
  if (now == WifiSsidPermission::denied) {
    std::optional<WifiSsidPermission> answer;
    try {
      auto asking = c->notifier(locationPermissionsProvider)->request();
      answer = co_await std::move(asking);
    } catch (...) {
      commonPrint().log(QStringLiteral("requestPermission error ") + rt::errorText(std::current_exception()),
                        LogLevel::warning);
      co_return;
    }
    // No answer: a request is already running.
    if (!answer || life.expired() || *answer == WifiSsidPermission::granted) co_return;
  }
  auto prompting = promptLocationSettings(c, life);
  co_await std::move(prompting);
}

namespace {

// Both labels are laid on top of each other so that the button keeps the longer one's width.
ViewPtr authorizeButton(tk::BuildContext& ctx, bool granted, tk::Fn<void()> onPressed) {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const auto& scheme = cx::colorScheme(ctx);
  auto label = [](const QString& text, bool shown) -> ViewPtr {
    auto t = mk<tk::Text>(text);
    t->maxLines = 1;
    if (shown) return t;
    return tk::ExcludeSemantics(mk<tk::Opacity>(0.0, t));
  };
  auto stack = mk<tk::Stack>(tk::Views{label(l.authorized(), granted), label(l.tapToAuthorize(), !granted)});
  stack->alignment = tk::Alignment::center();
  auto button = mk<tessel::FilledButton>(stack, std::move(onPressed));
  tessel::ButtonStyleValues v;
  v.minimumSize = tk::Size{80, 40};
  if (!granted) {
    v.backgroundColor = scheme.errorContainer;
    v.foregroundColor = scheme.onErrorContainer;
  }
  button->style = tessel::ButtonStyle::from(v);
  return mk<tessel::ElasticButton>(mk<tessel::MinFilledButtonTheme>(button));
}

tessel::IconButtonData headerAction(tessel::GlyphPtr glyph, QString tooltip, tk::Fn<void()> onPressed) {
  tessel::IconButtonData d;
  d.glyph = std::move(glyph);
  d.tooltip = std::move(tooltip);
  d.onPressed = std::move(onPressed);
  return d;
}

class OnDemandViewState : public tk::State<OnDemandView> {
 public:
  void initState() override { key_ = uniqueId(); }
  void dispose() override { *alive_ = false; }

  ViewPtr build(tk::BuildContext&) override {
    return mk<tk::Consumer>([this](tk::BuildContext& ctx, tk::WatchRef& ref) { return buildWith(ctx, ref); });
  }

 private:
  std::weak_ptr<const bool> life() const { return alive_; }

  void setSelection(const std::set<QString>& s) {
    container_->notifier(itemsProvider(key_))->setValue(OrderedSet<QString>(s.begin(), s.end()));
  }
  void store(const QStringList& ssids) { container_->notifier(excludeSSIDsProvider)->setValue(ssids); }

  void addOrUpdate(std::optional<QString> editing) {
    widgets::Dialogs* dialogs = widgets::dialogsOf(*container_);
    if (!dialogs) return;
    rt::spawn(addOrUpdateTask(dialogs, container_, life(), std::move(editing)), QStringLiteral("edit excluded SSID"));
  }

  static QCoro::Task<void> addOrUpdateTask(widgets::Dialogs* dialogs, sc::Container* c, std::weak_ptr<const bool> life,
                                           std::optional<QString> editing) {
    const AppLocalizations& l = currentAppLocalizations();
    auto dialog = mk<tessel::InputDialog>(editing ? l.editSsid() : l.addSsid(), editing.value_or(QString()));
    dialog->maxLength = kSsidMaxLength;
    dialog->labelText = QStringLiteral("SSID");
    dialog->keyboardType = tk::TextInputType::text;
    dialog->inputFormatters = {tk::FilteringTextInputFormatter::singleLine()};
    dialog->validator = [c, editing](const QString& text) {
      return ssidIssue(currentAppLocalizations(), text, c->read(excludeSSIDsProvider), editing);
    };
    rt::Future<std::any> shown = dialogs->showCommonDialog(dialog);
    const std::any answer = co_await shown;
    if (life.expired()) co_return;
    std::optional<QString> text;
    if (const auto* t = std::any_cast<QString>(&answer)) text = *t;
    if (auto next = ssidsAfterEntry(c->read(excludeSSIDsProvider), editing, text)) c->notifier(excludeSSIDsProvider)->setValue(*next);
  }

  ViewPtr permissionRow(tk::BuildContext& ctx, WifiSsidPermission permission) {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    sc::Container* c = container_;
    auto alive = life();
    auto row = mk<widgets::ListItem>(mk<tessel::TooltipLabel>(l.locationPermission(), 2));
    row->trailing = authorizeButton(ctx, permission == WifiSsidPermission::granted, [c, alive] {
      if (!alive.expired()) rt::spawn(requestLocationPermission(c, alive), QStringLiteral("location permission"));
    });
    return widgets::generateSection({row}, l.prerequisites(), false, l.locationPermissionDesc());
  }

  ViewPtr listHeader(tk::BuildContext& ctx, const QStringList& ssids, const std::set<QString>& selected) {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    auto header = mk<tessel::ListHeader>(l.excludeSsids());
    if (!selected.empty()) {
      header->actions = {
          (headerAction(features::ListEditorGlyphs::trash(), l.delete_(),
                                              [this, ssids, selected] {
                                                store(ssidsAfterDelete(ssids, selected));
                                                setSelection({});
                                              })),
          (headerAction(features::ListEditorGlyphs::selectAll(), l.selectAll(),
                                              [this, ssids, selected] {
                                                setSelection(features::listSelection::selectAll(
                                                    std::vector<QString>(ssids.begin(), ssids.end()), selected));
                                              })),
      };
    } else {
      header->actions = {(headerAction(features::ListEditorGlyphs::add(), l.add(), [this] { addOrUpdate(std::nullopt); }))};
    }
    return header;
  }

  ViewPtr buildWith(tk::BuildContext& ctx, tk::WatchRef& ref) {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    container_ = &ref.container();
    const QStringList ssids = ref.watch(excludeSSIDsProvider);
    const WifiSsidPermission permission = ref.watch(locationPermissionsProvider);
    const OrderedSet<QString> held = ref.watch(itemsProvider(key_));
    const std::set<QString> selected =
        features::listSelection::within(std::vector<QString>(ssids.begin(), ssids.end()), std::set<QString>(held.begin(), held.end()));
    const bool selecting = !selected.empty();

    auto head = mk<tk::Column>(tk::Views{permissionRow(ctx, permission), listHeader(ctx, ssids, selected)});
    head->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    head->mainAxisSize = tk::MainAxisSize::min;
    const tk::EdgeInsets padding = widgets::pageInsets(ctx, std::max(0.0, cx::sectionsTopPadding(ctx)), cx::bottomInset(ctx) + 16);

    ViewPtr body;
    if (ssids.isEmpty()) {
      auto empty = mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::wifi));
      empty->label = l.ssidsEmpty();
      auto footer = mk<tessel::ListFooter>(l.excludeSsidsDesc());
      footer->last = true;
      auto column = mk<tk::Column>(tk::Views{head, mk<tk::SizedBox>(-1, 280, empty), footer});
      column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
      column->mainAxisSize = tk::MainAxisSize::min;
      body = tk::ListView::children({mk<tk::Padding>(padding, column)});
    } else {
      const int count = int(ssids.size());
      sc::Container* c = container_;
      auto view = mk<tessel::TesselReorderableListView>(
          count,
          [this, ssids, selected, selecting, count](tk::BuildContext&, int index) -> ViewPtr {
            const QString ssid = ssids[index];
            auto row = mk<widgets::SelectedDecorationListItem>(ssid, selected.count(ssid) > 0);
            row->selectionMode = selecting;
            row->titleLines = 2;
            row->onSelect = [this, ssid, selected] { setSelection(features::listSelection::toggled(selected, ssid)); };
            row->onTap = [this, ssid] { addOrUpdate(ssid); };
            return features::listEditorRow(tk::valueKey(ssid), index, tessel::itemPositionOf(index, count), row, true, std::nullopt);
          },
          [c, ssids](int from, int to) {
            if (from != to) c->notifier(excludeSSIDsProvider)->setValue(copyAndReorder(ssids, from, to));
          });
      view->proxyDecorator = [](ViewPtr row, int, const tk::Animation& lift) {
        return tessel::commonProxyDecorator(std::move(row), const_cast<tk::Animation*>(&lift));
      };
      view->header = head;
      view->footer = l.excludeSsidsDesc();
      view->padding = padding;
      body = view;
    }
    // A back gesture first clears a selection.
    auto guarded = mk<tk::PopScope>(body, [selecting] { return !selecting; }, [this, selecting](bool didPop) {
      if (!didPop && selecting) setSelection({});
    });
    return ui::baseScaffold(l.onDemand(), guarded);
  }

  QString key_;
  sc::Container* container_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> OnDemandView::createState() const { return std::make_unique<OnDemandViewState>(); }

}  // namespace ks::views
