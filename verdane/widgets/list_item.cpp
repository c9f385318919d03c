#include "verdane/widgets/list_item.h"

#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/checkbox.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/overlays/popup_value_text.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/list_row.h"
#include "tessel_ui/controls/switch.h"
#include "tessel_ui/overlays/dialog.h"
#include "tessel_ui/overlays/input.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/overlays/popup_value_text.h"
#include "tessel_ui/shell/card_route.h"
#include "tessel_ui/shell/open_container.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_value.h"
#include "verdane/widgets/nested_sheets.h"

namespace ks::widgets {

namespace ctxx = tessel::BuildContextExtension;

tk::ViewPtr listValueText(tk::BuildContext& ctx, const QString& text, std::optional<tk::Color> color) {
  tk::TextStyle style = ctxx::listTitleStyle(ctx);
  style.color = color ? *color : tessel::Theme::of(ctx)->colorScheme()->onSurfaceVariant;
  auto label = tk::mk<tk::Text>(text, style);
  label->maxLines = 1;
  label->overflow = tk::TextOverflow::ellipsis;
  label->textAlign = tk::TextAlign::end;
  return label;
}

tk::ViewPtr listValueWithChevron(tk::BuildContext& ctx, const QString& text, std::optional<tk::Color> color, bool tooltipWhenCut) {
  auto chevron = tk::mk<tessel::GlyphIcon>(AppGlyphs::chevron());
  chevron->color = color ? *color : tessel::Theme::of(ctx)->colorScheme()->onSurfaceVariant;
  chevron->size = 20;
  tk::ViewPtr value = listValueText(ctx, text, color);
  if (tooltipWhenCut) value = tk::mk<tessel::TooltipText>(value);
  auto row = tk::mk<tk::Row>(tk::Views{tk::Flexible(value), tk::mk<tk::SizedBox>(2, 0), chevron});
  row->mainAxisSize = tk::MainAxisSize::min;
  return row;
}

std::shared_ptr<ListItem> ListItem::open(tk::ViewPtr title, std::function<tk::ViewPtr(tk::BuildContext&)> page,
                                         std::function<void(const std::any&)> onChanged, bool forceFull) {
  auto item = std::make_shared<ListItem>(std::move(title));
  item->action = OpenAction{std::move(page), std::move(onChanged), forceFull};
  return item;
}

std::shared_ptr<ListItem> ListItem::input(tk::ViewPtr title, InputAction action) {
  auto item = std::make_shared<ListItem>(std::move(title));
  item->action = std::move(action);
  return item;
}

std::shared_ptr<ListItem> ListItem::toggle(tk::ViewPtr title, bool value, std::function<void(bool)> onChanged) {
  auto item = std::make_shared<ListItem>(std::move(title));
  item->action = ToggleAction{value, std::move(onChanged)};
  return item;
}

tk::EdgeInsets ListItem::chevronPaddingOf(tk::BuildContext& ctx) {
  const tessel::ListInsets insets = ctxx::listInsets(ctx);
  return tk::EdgeInsets::only(insets.item, 0, insets.page - 6, 0);
}

double ListItem::trailingInsetOf(const ListItemAction& action) {
  if (std::holds_alternative<OpenAction>(action)) return 6;
  if (std::holds_alternative<OptionsAction>(action)) return 13.7;
  if (std::holds_alternative<ToggleAction>(action)) return 4;
  return 0;
}

namespace {

tk::ViewPtr glyphView(const tessel::GlyphPtr& g, tk::Color color, double size = 24) {
  auto icon = tk::mk<tessel::GlyphIcon>(g);
  icon->color = color;
  icon->size = size;
  return icon;
}

// The current value and the up-down marks in a text button; pressing opens the menu.
tk::ViewPtr optionsValueButton(tk::BuildContext& ctx, const QString& text, tk::Fn<void()> onPressed) {
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  auto limited = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, 160, 0, tk::kInfinity}, tk::mk<tessel::PopupValueText>(text));
  auto row = tk::mk<tk::Row>(tk::Views{tk::Flexible(limited), tk::mk<tk::SizedBox>(4, 0),
                                       glyphView(AppGlyphs::upDown(), scheme.onSurfaceVariant, 18)});
  row->mainAxisSize = tk::MainAxisSize::min;
  auto button = tk::mk<tessel::TextButton>(row, onPressed);
  tessel::ButtonStyleValues look;
  look.foregroundColor = scheme.onSurfaceVariant;
  look.textStyle = ctxx::listTitleStyle(ctx);
  look.padding = tessel::ButtonPadding(tk::EdgeInsets::symmetric(8, 0));
  button->style = tessel::ButtonStyle::from(look);
  return button;
}

class ListItemState : public tk::State<ListItem> {
 public:
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const ListItem& item = view();
    std::optional<tessel::ItemPosition> position = tessel::ItemPositionProvider::of(ctx);
    const double inset = ListItem::trailingInsetOf(item.action);
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tk::BuildContext* c = &ctx;

    if (const auto* open = std::get_if<OpenAction>(&item.action)) {
      OpenAction a = *open;
      tk::ViewPtr trailing = item.trailing ? item.trailing : glyphView(AppGlyphs::chevron(), scheme.onSurfaceVariant);
      // The row follows the layout: one built narrow opens the wide way once the window widens.
      const bool mobile = ctx.find<tessel::ViewScope>() && tessel::ViewScope::isMobileOf(ctx, true);
      auto openWide = [c, a] {
        if (!c->mounted()) return;
        auto pending = ui::showNestedExtend(*c, a.buildPage, tessel::ExtendProps{a.forceFull});
        if (!a.onChanged) return;
        pending.onSettled([pending, a] {
          if (!pending.hasError()) a.onChanged(pending.get());
        });
      };
      if (mobile) {
        // Narrow windows: the page is pushed from the row, which keeps its group's corners; it
        // follows the layout from there (beside the side bar once the window widens) with its state.
        // One open page per opening; its result reaches the action wherever the page is closed.
        auto opening = std::make_shared<std::shared_ptr<tessel::CarriedPage>>();
        auto container = tk::mk<tessel::OpenContainer>(
            [row = std::make_shared<ListItem>(item), position, trailing, inset, opening](tk::BuildContext& closedCtx,
                                                                                         std::function<void()> openIt) {
              auto open = [opening, openIt] {
                opening->reset();
                openIt();
              };
              return rowOf(closedCtx, *row, position, trailing, inset, tk::Fn<void()>(std::move(open)));
            },
            [page = a.buildPage, changed = a.onChanged, c, life = ctx.element().lifeToken(), opening](
                tk::BuildContext& openCtx, std::function<void(std::any)>) -> tk::ViewPtr {
              if (!*opening) {
                tk::BuildContext& opener = !life.expired() && c->mounted() ? *c : openCtx;
                *opening = tessel::CarriedPage::make(opener, page(openCtx), &tessel::CarriedPage::pageRoute);
                if (changed) {
                  auto result = (*opening)->result();
                  result.onSettled([result, changed] {
                    if (!result.hasError()) changed(result.get());
                  });
                }
              }
              return (*opening)->view();
            });
        container->transitionType = tessel::OpenContainerTransition::push;
        container->clip = false;
        if (position) container->closedShape = tessel::listItemRadiusOf(position);
        return container;
      }
      return buildRow(ctx, position, trailing, inset, openWide);
    }
    if (const auto* options = std::get_if<OptionsAction>(&item.action)) {
      OptionsAction a = *options;
      auto menu = [a](tk::BuildContext&) -> tk::ViewPtr {
        std::vector<tessel::PopupMenuItemPtr> items;
        for (int i = 0; i < int(a.labels.size()); ++i) {
          auto entry = std::make_shared<tessel::PopupMenuItem>();
          entry->label = a.labels[size_t(i)];
          entry->checked = a.current.count(i) > 0;
          if (a.sectionStarts.count(i)) entry->section = tessel::PopupMenuSection{};
          auto onChanged = a.onChanged;
          entry->onTap = [onChanged, i] { onChanged(i); };
          items.push_back(entry);
        }
        return tk::mk<tessel::PopupMenu>(items);
      };
      // A tap on the row opens the menu from the value button, as the button's own press does.
      auto openOfAnchor = std::make_shared<std::function<void()>>();
      auto anchorView = tk::mk<tessel::PopupAnchor>(
          [c, a, openOfAnchor](std::function<void()> open) -> tk::ViewPtr {
            *openOfAnchor = open;
            return optionsValueButton(*c, a.currentLabel, tk::Fn<void()>(std::move(open)));
          },
          menu, tessel::PopupPlacement::overAnchorEnd);
      tk::Fn<void()> press([openOfAnchor] {
        if (*openOfAnchor) (*openOfAnchor)();
      });
      return buildRow(ctx, position, anchorView, inset, press);
    }
    if (const auto* toggle = std::get_if<ToggleAction>(&item.action)) {
      ToggleAction a = *toggle;
      auto sw = tk::mk<tessel::Switch>(a.value);
      sw->onChanged = [a](bool v) { a.onChanged(v); };
      if (auto* text = dynamic_cast<const tk::Text*>(item.title.get())) sw->semanticLabel = text->data;
      return buildRow(ctx, position, sw, inset, [a] { a.onChanged(!a.value); });
    }
    if (const auto* input = std::get_if<InputAction>(&item.action)) {
      InputAction a = *input;
      return buildRow(ctx, position, item.trailing, inset, [c, a] {
        if (!c->mounted()) return;
        auto dialog = tk::mk<tessel::InputDialog>(a.title, a.value);
        dialog->suffixText = a.suffixText;
        dialog->resetValue = a.resetValue;
        dialog->hintText = a.hintText;
        if (a.validator) dialog->validator = a.validator;
        dialog->maxLength = a.maxLength;
        if (a.keyboardType) dialog->keyboardType = a.keyboardType;
        if (a.maxLength) dialog->inputFormatters = tessel::limitedFormatters({}, a.maxLength);
        dialog->selectAll = false;
        auto* root = tk::Navigator::maybeOf(*c, true);
        tk::BuildContext& target = root ? root->context() : *c;
        auto pending = tessel::showFloatingDialog(dialog, target);
        pending.onSettled([pending, a] {
          std::optional<QString> result;
          if (!pending.hasError()) {
            const std::any& v = pending.get();
            if (const auto* s = std::any_cast<QString>(&v)) result = *s;
          }
          if (a.onChanged) a.onChanged(result);
        });
      });
    }
    return buildRow(ctx, position, item.trailing, inset, item.onTap);
  }

 private:
  tk::ViewPtr buildRow(tk::BuildContext& ctx, std::optional<tessel::ItemPosition> position, tk::ViewPtr trailing,
                       double trailingInset, tk::Fn<void()> onTap) {
    return rowOf(ctx, view(), position, std::move(trailing), trailingInset, std::move(onTap));
  }
  static tk::ViewPtr rowOf(tk::BuildContext& ctx, const ListItem& item, std::optional<tessel::ItemPosition> position,
                           tk::ViewPtr trailing, double trailingInset, tk::Fn<void()> onTap) {
    const tessel::ListInsets insets = ctxx::listInsets(ctx);
    tk::EdgeInsets padding = item.padding.value_or(
        tk::EdgeInsets::only(insets.item, 0, trailing ? insets.page - trailingInset : insets.item, 0));
    if (!position) {
      auto row = tk::mk<tessel::ListRow>(item.title);
      row->leading = item.leading;
      row->subtitle = item.subtitle;
      row->trailing = trailing;
      row->padding = padding;
      row->minHeight = item.minHeight;
      row->alignment = tessel::ListRowAlignment::center;
      if (!onTap) return row;
      auto surface = tk::mk<tessel::PressSurface>(row);
      surface->color = tk::colors::transparent;
      surface->customBorder = tessel::AppShape::all(0);
      surface->look = tessel::PressLook::ink;
      surface->onPressed = onTap;
      return surface;
    }
    auto decorated = tk::mk<tessel::DecorationListItem>(item.title);
    decorated->subtitle = item.subtitle;
    decorated->leading = item.leading;
    decorated->trailing = trailing;
    decorated->padding = padding;
    decorated->onTap = onTap;
    decorated->minHeight = item.minHeight;
    decorated->separated = true;
    return tk::mk<tessel::ItemPositionProvider>(*position, decorated);
  }
};

}  // namespace

std::unique_ptr<tk::StateBase> ListItem::createState() const { return std::make_unique<ListItemState>(); }

tk::ViewPtr ConfigToggleItem::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const bool value = select(ref);
  sc::Container* container = &ref.container();
  auto changed = onChanged;
  auto row = ListItem::toggle(tk::mk<tk::Text>(title(AppContextExtension::appLocalizations(ctx))), value, [container, changed](bool v) {
    if (changed) changed(*container, v);
  });
  row->leading = remove;
  return row;
}

tk::ViewPtr SelectedDecorationListItem::build(tk::BuildContext& ctx) const {
  const tessel::ListInsets insets = ctxx::listInsets(ctx);
  tk::ViewPtr label = titleLines ? tk::ViewPtr(tk::mk<tessel::TooltipLabel>(title, *titleLines)) : tk::ViewPtr(tk::mk<tk::Text>(title));
  auto row = tk::mk<tessel::DecorationListItem>(label);
  if (subtitle) {
    tk::TextStyle style;
    if (subtitleInError) style.color = tessel::Theme::of(ctx)->colorScheme()->error;
    row->subtitle = tk::mk<tk::Text>(*subtitle, style);
  }
  auto select = onSelect;
  auto box = tk::mk<tessel::Checkbox>(selected, [select](bool) {
    if (select) select();
  });
  box->enabled = true;
  row->trailing = box;
  row->selected = selected;
  row->gap = gap;
  row->minVerticalPadding = verticalPadding;
  row->error = emphasized;
  row->separated = true;
  row->padding = tk::EdgeInsets::only(insets.item, 0, insets.page - 15, 0);
  const bool mode = selectionMode;
  auto tap = onTap;
  row->onTap = [mode, select, tap] {
    if (mode) {
      if (select) select();
    } else if (tap) {
      tap();
    }
  };
  return row;
}

tk::ViewPtr RecordListItem::build(tk::BuildContext& ctx) const {
  const tessel::SurfaceLevel raised = tessel::SurfaceScope::raisedOf(ctx);
  const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
  auto row = tk::mk<tessel::ListRow>(header);
  row->subtitle = tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 6, 0, 0), body);
  row->padding = tk::EdgeInsets::only(16, 10, 16, 12);
  row->gap = 12;
  row->minVerticalPadding = 0;
  row->minHeight = 0;
  row->alignment = tessel::ListRowAlignment::top;
  auto surface = tk::mk<tessel::PressSurface>(tk::mk<tessel::SurfaceScope>(raised, row));
  surface->color = tessel::surfaceLevelColorOf(raised, scheme);
  surface->customBorder = tessel::AppShape::all(24);
  surface->look = tessel::PressLook::ink;
  surface->onPressed = onTap;
  return surface;
}

}  // namespace ks::widgets
