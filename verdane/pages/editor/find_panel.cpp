/*
 * Lays out the controls for searching and replacing in the code, reading the matches, modes and
 * inputs from the FindController on each build and sending presses back to it. FindPanel::build
 * makes the fields and button groups first, and a LayoutBuilder then arranges those same pieces as
 * a table or a column once the width is known. Around them sit the coloured surface, a handler for
 * dismiss requests and a Focus that sees keys coming up from the controls. The callbacks hold
 * plain pointers to the controller and to the editor's focus node, so both must outlive the built
 * panel.
 */
#include "verdane/pages/editor/find_panel.h"

#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/focus_scope.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/table.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/services/key_event.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "scrivane/find.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/button_size.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/search_field.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/goo.h"
#include "tessel_ui/surfaces/icons/animated_glyph.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "verdane/l10n/l10n.h"
#include "verdane/pages/editor/editor_glyphs.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"

#include <algorithm>
#include <vector>

namespace ks::pages {

namespace {

using scrivane::FindController;
namespace ctxx = tessel::BuildContextExtension;

// A search field of bar height in the panel's goo surface.
tk::ViewPtr findField(tessel::GlyphPtr glyph, const QString& hint, tk::TextEditingController* controller, tk::FocusNode* focus,
                      std::function<void()> onSubmitted, tk::ViewPtr trailing) {
  // The change callback is empty because typed text lands directly in the text controller passed
  // in, which belongs to the FindController. The field does not own that controller or the focus
  // node.
  auto field = tk::mk<tessel::SearchField>(controller, [](const QString&) {});
  field->focusNode = focus;
  field->height = tessel::extentOf(tessel::TonalButtonSize::bar);
  field->glyph = std::move(glyph);
  field->hintText = hint;
  field->onSubmitted = std::move(onSubmitted);
  field->trailing = std::move(trailing);
  return tk::mk<tessel::ElasticPress>(tk::mk<tessel::GooPane>(field));
}

// A compact square toggle: filled with `primary` while selected, else a bare glyph; the glyph
// fills in as it turns on.
tk::ViewPtr optionToggle(tk::BuildContext& ctx, tessel::GlyphPtr glyph, const QString& tooltip, bool selected, std::function<void()> onPressed) {
  const tessel::ColorScheme& scheme = ctxx::colorScheme(ctx);
  // The glyph takes its size and colour from the button's style.
  auto icon = tk::mk<tessel::AnimatedGlyph>(std::move(glyph), selected);
  auto button = tk::mk<tessel::IconButton>(icon, tk::Fn<void()>(std::move(onPressed)));
  button->tooltip = tooltip;
  button->selected = selected;
  tessel::ButtonStyleValues v;
  // While off, the background has zero alpha, so the surface behind shows through.
  v.backgroundColor = selected ? scheme.primary : tk::Color::fromARGB32(0);
  v.foregroundColor = selected ? scheme.onPrimary : scheme.onSurfaceVariant;
  v.iconSize = 18;
  // Fixed and minimum size agree and the padding is zero, so the 18 icon sits in the 30 square
  // with 6 left on each side: (30 - 18) / 2.
  v.fixedSize = tk::Size{30, 30};
  v.minimumSize = tk::Size{30, 30};
  v.padding = tessel::ButtonPadding(tk::EdgeInsets::all(0));
  v.shape = std::make_shared<tk::RoundedRectangleBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(8));
  button->style = tessel::ButtonStyle::from(v);
  return button;
}

// A bar-sized icon button; filled with `primary` while selected.
tk::ViewPtr barButton(tessel::GlyphPtr glyph, const QString& tooltip, std::function<void()> onPressed, bool selected = false) {
  tessel::IconButtonData d;
  d.glyph = std::move(glyph);
  d.tooltip = tooltip;
  d.isSelected = selected;
  // An empty function leaves onPressed unset, which is how build turns off the match buttons when
  // there are no matches.
  if (onPressed) d.onPressed = tk::Fn<void()>(std::move(onPressed));
  return ui::barButtonOf(d);
}

tk::ViewPtr gap(double w, double h = 0) { return tk::mk<tk::SizedBox>(w, h); }

// Moves the focus one step through the panel's own order: the query, the replacement right after
// it, then the other controls in tree order, round at the ends. False when no control is left.
bool traverseInPanel(tk::FocusNode& panel, FindController& f, bool forward) {
  // The replacement field is left out here and put back below, since in tree order it comes after
  // the toggles and buttons. Query, toggles, buttons, replacement thus becomes query, replacement,
  // toggles, buttons.
  std::vector<tk::FocusNode*> order;
  for (tk::FocusNode* n : panel.traversalDescendants())
    if (n->focusable() && n != &f.replaceFocusNode()) order.push_back(n);
  // The controller owns the replacement's focus node whether or not the field is on screen, so it
  // counts only when found among the panel's own descendants.
  const bool replaceShown = [&] {
    for (tk::FocusNode* n : panel.traversalDescendants())
      if (n == &f.replaceFocusNode()) return n->focusable();
    return false;
  }();
  if (replaceShown) {
    auto query = std::find(order.begin(), order.end(), &f.findFocusNode());
    // If the query is not in the list, the replacement goes to the front.
    order.insert(query == order.end() ? order.begin() : query + 1, &f.replaceFocusNode());
  }
  if (order.empty()) return false;
  const auto at = std::find(order.begin(), order.end(), tk::FocusManager::instance().primaryFocus());
  const long n = long(order.size());
  // When the focus is on none of these controls, -1 makes a forward step land on the first one,
  // and 0 makes a backward step wrap to the last.
  const long from = at == order.end() ? (forward ? -1 : 0) : long(at - order.begin());
  // The remainder of a negative number is negative in C++, hence the added n. With 5 controls,
  // going back from 0 gives (-1 % 5 + 5) % 5 = 4, and going forward from 4 gives 0.
  order[size_t(((from + (forward ? 1 : -1)) % n + n) % n)]->requestFocus();
  return true;
}

}  // namespace

std::optional<QString> findCounterText(const FindController& find, const AppLocalizations& l) {
  // Tested before the match count, because an empty query should show no counter at all rather
  // than the text for no matches.
  if (find.findInputController().text().isEmpty()) return std::nullopt;
  if (find.matchCount() == 0) return l.none();
  // The index counts from zero and the display from one, so index 0 of 5 matches reads "1/5".
  return QStringLiteral("%1/%2").arg(find.currentMatchIndex() + 1).arg(find.matchCount());
}

tk::ViewPtr FindPanel::build(tk::BuildContext& ctx) const {
  const AppLocalizations& l = widgets::AppContextExtension::appLocalizations(ctx);
  const tessel::ColorScheme& scheme = ctxx::colorScheme(ctx);
  FindController* f = findController;
  tk::FocusNode* code = editorFocus;
  // Hiding hands the keys back to the code, where the page's shortcuts are read.
  auto hide = [f, code] {
    f->hide();
    if (code) code->requestFocus();
  };
  const bool hasMatches = f->matchCount() > 0;
  const bool showReplace = f->isReplaceMode() && !readOnly;

  // The query field's trailing row: counter, Match case, Regex.
  tk::Views trailing;
  if (auto counter = findCounterText(*f, l)) {
    tk::TextStyle s = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::subheadline);
    s.color = scheme.onSurfaceVariant;
    // Digits of equal width keep the counter from shifting as the numbers change.
    s.tabularFigures = true;
    trailing.push_back(tk::mk<tk::Text>(*counter, s));
    trailing.push_back(gap(4));
  }
  trailing.push_back(optionToggle(ctx, EditorGlyphs::matchCase(), l.matchCase(), f->caseSensitive(), [f] { f->toggleCaseSensitive(); }));
  trailing.push_back(gap(2));
  trailing.push_back(optionToggle(ctx, EditorGlyphs::regex(), l.regex(), f->isRegex(), [f] { f->toggleRegex(); }));
  auto trailingRow = tk::mk<tk::Row>(trailing);
  // Takes only the width its contents need, leaving the rest of the field to the query text.
  trailingRow->mainAxisSize = tk::MainAxisSize::min;

  // Enter moves to the next match and takes the focus back, so pressing it again keeps stepping
  // through the matches.
  auto query = findField(ui::searchGlyph(), l.search(), &f->findInputController(), &f->findFocusNode(), [f] {
    f->next();
    f->findFocusNode().requestFocus();
  }, trailingRow);
  // Enter replaces and keeps the focus here for the next one. Without matches it does nothing.
  auto replaceInput = findField(EditorGlyphs::replace(), l.replace(), &f->replaceInputController(), &f->replaceFocusNode(), [f] {
    if (f->matchCount() == 0) return;
    f->replace();
    f->replaceFocusNode().requestFocus();
  }, nullptr);

  // Stands for no action. The lambdas beside it are wrapped in the same function type because both
  // branches of a conditional need a common type.
  std::function<void()> none;
  auto navigation = tk::mk<tessel::TonalButtonGroup>(
      tessel::TonalButtonSize::bar,
      tk::Views{barButton(EditorGlyphs::chevronUp(), l.previousMatch(), hasMatches ? std::function<void()>([f] { f->previous(); }) : none),
                barButton(EditorGlyphs::chevronDown(), l.nextMatch(), hasMatches ? std::function<void()>([f] { f->next(); }) : none)});
  auto replaceMode = barButton(EditorGlyphs::replace(), l.replace(), [f] { f->toggleReplaceMode(); }, f->isReplaceMode());
  auto close = barButton(ui::closeGlyph(), l.close(), hide);
  // A local copy, so the lambdas below capture a value instead of the view.
  const bool ro = readOnly;
  // The flexible form pushes the close button to the far end and needs the full width for that.
  // The other form shrinks to its contents, as a table column sized by its contents requires.
  auto buttonRow = [navigation, replaceMode, close, ro](bool flexibleGap) {
    tk::Views row{navigation};
    if (!ro) {
      row.push_back(gap(8));
      row.push_back(tk::mk<tessel::TonalButtonTheme>(tessel::TonalButtonSize::bar, replaceMode));
    }
    if (flexibleGap) row.push_back(tk::Spacer());
    row.push_back(gap(8));
    row.push_back(tk::mk<tessel::TonalButtonTheme>(tessel::TonalButtonSize::bar, close));
    auto r = tk::mk<tk::Row>(row);
    r->mainAxisSize = flexibleGap ? tk::MainAxisSize::max : tk::MainAxisSize::min;
    return r;
  };
  auto replaceGroup = tk::mk<tessel::TonalButtonGroup>(
      tessel::TonalButtonSize::bar,
      tk::Views{tk::mk<tessel::TonalButton>(tessel::TonalButtonSize::bar, l.replace(), hasMatches ? tk::Fn<void()>([f] { f->replace(); }) : tk::Fn<void()>()),
                tk::mk<tessel::TonalButton>(tessel::TonalButtonSize::bar, l.replaceAll(),
                                            hasMatches ? tk::Fn<void()>([f] { auto t = f->replaceAll(); (void)t; }) : tk::Fn<void()>())});

  // The threshold grows with the text: at a scale of 1.5 it is 440 * 1.5 = 660, so a width of 660
  // gets the table and 659 the stacked form.
  const double wideFrom = tk::MediaQuery::textScalerOf(ctx).scale(kWideWidth);
  const bool replaceRow = f->isReplaceMode() && !ro;
  auto rows = tk::mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn([=](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::ViewPtr {
    if (c.maxWidth >= wideFrom) {
      // Both rows share their columns, so the query and replacement fields come out equally wide.
      // The gaps are cell padding: 8 before the second column and 8 above the second row.
      std::vector<tk::TableRow> table{{std::nullopt, {query, tk::mk<tk::Padding>(tk::EdgeInsets::only(8, 0, 0, 0), buttonRow(false))}}};
      if (showReplace)
        table.push_back({std::nullopt,
                         {tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 8, 0, 0), replaceInput),
                          tk::mk<tk::Padding>(tk::EdgeInsets::only(8, 8, 0, 0), tk::mk<tk::Align>(tk::Alignment::centerRight(), replaceGroup))}});
      auto t = tk::mk<tk::Table>(table);
      // The buttons take the width they need and the fields get what remains.
      t->columnWidths = {{0, tk::TableColumnWidth::flexible()}, {1, tk::TableColumnWidth::intrinsic()}};
      t->defaultVerticalAlignment = tk::TableCellVerticalAlignment::middle;
      return t;
    }
    tk::Views column{query, buttonRow(true)};
    if (replaceRow) {
      // Expanded gives the field whatever width the two replace buttons and the gap leave over.
      auto r = tk::mk<tk::Row>(tk::Views{tk::Expanded(replaceInput), gap(8), replaceGroup});
      column.push_back(r);
    }
    auto col = tk::mk<tk::Column>(column);
    col->spacing = 8;
    col->mainAxisSize = tk::MainAxisSize::min;
    // Stretching hands each row the full width, which the spacer between the buttons depends on.
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return col;
  }));

  const tessel::SurfaceLevel level = tessel::SurfaceScope::of(ctx);
  // The panel is drawn one level above its surroundings, while the frame around it keeps the
  // surrounding level's colour.
  auto surface = tk::mk<tessel::GooSurface>(tessel::surfaceLevelColorOf(tessel::raisedLevel(level), scheme), rows);
  auto framed = tk::mk<tk::ColoredBox>(tessel::surfaceLevelColorOf(level, scheme),
                                       tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(16, 8), surface));
  // A dismiss request from inside the panel (the platform's dismiss action) closes the panel, not
  // the route around the editor.
  auto dismissible = tk::mk<tk::Actions>(std::map<std::type_index, tk::ActionPtr>{tk::action<tk::DismissIntent>([hide](const tk::DismissIntent&) { hide(); })},
                                         framed);
  // This node only listens: it cannot take the focus and Tab skips it, but keys that the focused
  // control inside leaves unhandled come up to it.
  auto focus = tk::mk<tk::Focus>(dismissible);
  focus->canRequestFocus = false;
  focus->skipTraversal = true;
  focus->onKeyEvent = [f, hide](tk::FocusNode& panel, const tk::KeyEvent& e) {
    // Releases pass on, while repeats count as presses, so holding Tab or Shift+Enter keeps
    // moving.
    if (!e.isDownOrRepeat()) return tk::KeyEventResult::ignored;
    if (e.key == Qt::Key_Escape) {
      hide();
      return tk::KeyEventResult::handled;
    }
    // Tab stays in the panel and goes from the query straight to the replacement.
    if ((e.key == Qt::Key_Tab || e.key == Qt::Key_Backtab) && !e.ctrl() && !e.alt())
      return traverseInPanel(panel, *f, e.key == Qt::Key_Tab && !e.shift()) ? tk::KeyEventResult::handled : tk::KeyEventResult::ignored;
    // Plain Enter is left to the field's own submit. Qt reports the main key as Return and the
    // keypad's as Enter, so both are tested.
    if ((e.key == Qt::Key_Return || e.key == Qt::Key_Enter) && e.shift()) {
      f->previous();
      return tk::KeyEventResult::handled;
    }
    return tk::KeyEventResult::ignored;
  };
  return tk::mk<tk::Padding>(tk::EdgeInsets::only(0, topInset, 0, 0), focus);
}

}  // namespace ks::pages
