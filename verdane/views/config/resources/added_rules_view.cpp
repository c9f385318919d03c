#include "verdane/views/config/resources/added_rules_view.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/state/state_binding.h"
#include "tessel_ui/overlays/sheet.h"
#include "verdane/features/form/form_glyphs.h"
#include "verdane/features/form/list_editor.h"
#include "verdane/features/form/rule_form.h"
#include "verdane/features/form/rule_item.h"
#include "verdane/features/form/rule_presets.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/config/custom_profile.h"
#include "verdane/providers/list_rules.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/nested_sheets.h"

namespace ks::views {

namespace {

QList<Rule> globalRulesOf(sc::Container& c) {
  const auto& state = c.read(globalRulesProvider);
  return state.valueOrNone() ? *state.valueOrNone() : QList<Rule>{};
}

// The form for `rule` (none: a new one); what it closes with goes to the top or replaces the old one.
QCoro::Task<void> addOrUpdate(tk::BuildContext& ctx, std::weak_ptr<const bool> life, sc::Container* container,
                              std::optional<Rule> rule) {
  const OrderedSet<QString> exits = customExitsOf(globalRulesOf(*container));
  auto shown = tessel::showFormSheet([rule, exits](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<features::RuleForm>(rule, exits); },
                                     ctx);
  const std::any result = co_await std::move(shown);
  const Rule* saved = std::any_cast<Rule>(&result);
  if (!saved || life.expired()) co_return;
  container->notifier(globalRulesProvider)->put(*saved);
}

}  // namespace

tk::ViewPtr AddedRulesView::build(tk::BuildContext& ctx) const {
  (void)ctx;
  return tk::mk<tk::Consumer>([](tk::BuildContext& ctx, tk::WatchRef& ref) -> tk::ViewPtr {
    const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
    sc::Container* container = &ref.container();
    tk::BuildContext* c = &ctx;
    const std::weak_ptr<const bool> life = ctx.element().lifeToken();
    auto page = std::make_shared<features::ListEditorPage<Rule, int64_t>>(l.addedRules());
    page->itemsOf = [](tk::WatchRef& r) -> std::optional<std::vector<Rule>> {
      const auto& state = r.watch(globalRulesProvider);
      if (!state.hasValue()) return std::nullopt;
      const QList<Rule>& rules = *state.valueOrNone();
      return std::vector<Rule>(rules.begin(), rules.end());
    };
    page->itemBuilder = [container, life](tk::BuildContext& rowCtx, sc::Container&, const Rule& rule, int, bool selecting,
                                          bool selected, tk::Fn<void()> toggle) -> tk::ViewPtr {
      auto item = tk::mk<features::RuleItem>(rule);
      item->selected = selected;
      item->selectionMode = selecting;
      item->onSelected = toggle;
      tk::BuildContext* at = &rowCtx;
      item->onEdit = [at, life, container](const Rule& r) {
        if (!life.expired()) rt::spawn(addOrUpdate(*at, life, container, r), QStringLiteral("edit a global rule"));
      };
      return item;
    };
    page->onReorder = [container](int from, int to) { container->notifier(globalRulesProvider)->order(from, to); };
    page->onAdd = [c, life, container] {
      if (!life.expired()) rt::spawn(addOrUpdate(*c, life, container, std::nullopt), QStringLiteral("add a global rule"));
    };
    tessel::IconButtonData presets;
    presets.glyph = features::FormGlyphs::batchImport();
    presets.tooltip = l.quickActions();
    presets.onPressed = [c, life, container] {
      if (life.expired()) return;
      auto sheet = ui::showNestedSheet(*c, [container](tk::BuildContext&) -> tk::ViewPtr {
        return tk::mk<features::RulePresetSheet>(
            [container](const QList<Rule>& rules) { container->notifier(globalRulesProvider)->putAll(rules); });
      });
      (void)sheet;
    };
    page->barActions = {presets};
    page->emptyText = l.nullTip(l.rule());
    page->deleteNoun = l.rule();
    page->emptyPicture = widgets::NullStatusIllustration::Kind::rules;
    page->itemExtent = features::ruleItemHeight(ctx);
    page->idOf = [](const Rule& r) { return r.id; };
    page->rowKeyOf = [](const Rule& r) { return features::ruleRowKey(r); };
    page->onDelete = [container](const std::set<int64_t>& ids) {
      container->notifier(globalRulesProvider)->delAll(QList<int64_t>(ids.begin(), ids.end()));
    };
    page->searchTextsOf = [](const Rule& r) { return r.searchFields(); };
    page->searchingByText = true;
    return page;
  });
}

}  // namespace ks::views
