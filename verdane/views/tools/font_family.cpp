/*
 * Provides the font page, the theme page's card that opens it, and the loading of installed
 * families. Font names first appear in the inherited typeface and change to their own one at a
 * time: each label enters a queue shared by the whole process, and a callback after the frame
 * reveals one family and books the next. The queue waits while the route moves or the list
 * scrolls, so typefaces are not loaded in the middle of a motion. Choices go straight into the
 * theme settings, which both the page and the card watch.
 */
#include "verdane/views/tools/font_family.h"

#include "platform/base/logger.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/overlays/popup_menu.h"
#include "tessel_ui/shell/open_container.h"
#include "tessel_ui/shell/route_motion.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/overlays/null_status.h"
#include "verdane/features/form/selection_sheet.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/ui/nested_sheets.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/tools/theme_glyphs.h"
#include "verdane/views/tools/theme_items.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"

#include <QFontDatabase>

#include <deque>
#include <set>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;
namespace Styles = tessel::AppTextStyles;

// The families are listed when the returned loader is called, not when the provider is created.
// The listing runs on the caller's thread and blocks it, and the future is already complete when
// it is handed back.
FontFamilyLoader systemFontFamilyLoader(sc::Ref) {
  return [] {
    rt::Completer<QStringList> done;
    done.complete(QFontDatabase::families());
    return done.future();
  };
}

// Turns each failure into an empty list: an empty loader gives one without a log line, while an
// exception from the call or from the awaited future is logged first. The page depends on this,
// because it shows its loading view until some list arrives, even an empty one.
QCoro::Task<QStringList> loadSystemFontFamilies(FontFamilyLoader loader) {
  try {
    if (!loader) co_return QStringList{};
    rt::Future<QStringList> pending = loader();
    QStringList families = co_await pending;
    co_return families;
  } catch (const std::exception& e) {
    commonPrint().log(QStringLiteral("loadSystemFontFamilies: ") + QString::fromUtf8(e.what()), LogLevel::warning);
  } catch (...) {
    commonPrint().log(QStringLiteral("loadSystemFontFamilies: unknown error"), LogLevel::warning);
  }
  co_return QStringList{};
}

namespace {

// One row's name, switched to its own typeface when the shared queue reaches it.
class FontLabel : public tk::StatefulView {
 public:
  FontLabel(QString family, ViewPtr child) : family(std::move(family)), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString family;
  ViewPtr child;
};

// Declared early because the queue stores pointers to label states, while the state class itself
// calls into the queue.
class FontLabelState;

// Shared by every label for the life of the process.
struct RevealQueue {
  // Families already revealed. Entries are never removed, so a row that scrolls back into view, or
  // a page opened again, builds in its typeface at once without queueing.
  std::set<QString> shown;
  // Labels in the order they asked. The pointers own nothing, so a state must take itself out
  // before it is destroyed.
  std::deque<FontLabelState*> waiting;
  // True from the moment a reveal is booked until showNext() gets past its waiting checks, so that
  // only one chain of callbacks runs at a time.
  bool arranged = false;
};
// There is no lock, so the queue may be used only from the thread that runs the widgets and frame
// callbacks.
RevealQueue& revealQueue() {
  static RevealQueue q;
  return q;
}

void showNext();

// Does nothing when a reveal is booked or no label waits, so each request may call it freely; ten
// labels made in one frame book a single callback.
void scheduleReveal() {
  RevealQueue& q = revealQueue();
  if (q.arranged || q.waiting.empty()) return;
  q.arranged = true;
  tk::Scheduler::instance().addPostFrameCallback([](tk::Duration) { showNext(); }, true);
}

class FontLabelState : public tk::State<FontLabel> {
 public:
  void initState() override { request(); }
  // A state can be kept while its row changes to another family. If it is already queued it keeps
  // its place, since the family is read only when its turn comes.
  void didUpdateView(const tk::View& old) override {
    if (static_cast<const FontLabel&>(old).family != view().family) request();
  }
  void dispose() override {
    auto& w = revealQueue().waiting;
    // Without this, showNext() would follow a pointer to a destroyed state for a row that scrolled
    // away before its turn.
    w.erase(std::remove(w.begin(), w.end(), this), w.end());
    tk::State<FontLabel>::dispose();
  }
  void request() {
    RevealQueue& q = revealQueue();
    if (q.shown.count(view().family)) return;
    if (std::find(q.waiting.begin(), q.waiting.end(), this) == q.waiting.end()) q.waiting.push_back(this);
    scheduleReveal();
  }
  // Changes no field: what build() depends on is the shared set, and this only asks for the
  // rebuild that reads it again.
  void reveal() { setState(); }
  // Before the reveal the child is returned as it is, so its typeface is not asked for. Afterwards
  // only the family is merged into the inherited style; size and colour stay.
  ViewPtr build(tk::BuildContext& ctx) override {
    if (!revealQueue().shown.count(view().family)) return view().child;
    tk::TextStyle style;
    style.families = QStringList{view().family};
    return tk::DefaultTextStyle::merge(ctx, style, view().child);
  }
};

std::unique_ptr<tk::StateBase> FontLabel::createState() const { return std::make_unique<FontLabelState>(); }

// Runs after a frame and reveals at most one family. With A, B and C waiting and none shown, the
// first run reveals A and books another, the second takes B, and the third takes C and finds the
// queue empty, so the chain ends until a new request.
void showNext() {
  RevealQueue& q = revealQueue();
  if (!q.waiting.empty()) {
    FontLabelState* first = q.waiting.front();
    if (first->mounted()) {
      // The label at the front stands for the page: while its route moves, the check is put off to
      // a later frame. `arranged` stays true on this path and on the scrolling one, so requests
      // made meanwhile join the queue without starting a second chain.
      if (tessel::isRouteMoving(first->context())) {
        tk::Scheduler::instance().addPostFrameCallback([](tk::Duration) { showNext(); }, false);
        return;
      }
      tk::ScrollPosition* scroll = tk::Scrollable::of(first->context());
      if (scroll && scroll->isScrollingNotifier.value()) {
        tk::Scheduler::instance().addPostFrameCallback([](tk::Duration) { showNext(); }, true);
        return;
      }
    }
  }
  // Has to be cleared before scheduleReveal() below, which would otherwise return at once and
  // leave the remaining labels waiting.
  q.arranged = false;
  while (!q.waiting.empty()) {
    FontLabelState* s = q.waiting.front();
    q.waiting.pop_front();
    if (!s->mounted() || q.shown.count(s->view().family)) continue;
    // The family goes into the set before reveal(), because the rebuild looks it up there to
    // choose the typeface.
    q.shown.insert(s->view().family);
    s->reveal();
    break;
  }
  scheduleReveal();
}

// A choice of the page: the default font (none) or an installed family.
using FontChoice = std::optional<QString>;

// families_ has three states: unset while loading, empty when nothing was found or loading failed,
// and filled. Only the first shows the loading view, and only the last adds the section of
// installed fonts.
class FontFamilyViewState : public tk::State<FontFamilyView> {
 public:
  void initState() override { rt::spawn(load(), QStringLiteral("font families")); }
  void dispose() override {
    *alive_ = false;
    tk::State<FontFamilyView>::dispose();
  }

  QCoro::Task<> load() {
    // The coroutine can outlive this state, so it keeps its own share of the flag that dispose()
    // sets to false.
    std::shared_ptr<bool> guard = alive_;
    sc::Container* c = tk::ProviderScope::containerOf(context());
    FontFamilyLoader loader = c ? c->read(fontFamilyLoaderProvider) : FontFamilyLoader{};
    auto loading = loadSystemFontFamilies(loader);
    QStringList families = co_await std::move(loading);
    // The shared flag is tested first, since mounted() already reads the state, which may be gone
    // by now.
    if (!*guard || !mounted()) co_return;
    setState([&] { families_ = families; });
  }

  // The shared selection sheet: rows are built as they scroll into view, and its search field
  // shows once it holds more than nine items.
  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& l = textsOf(ctx);
    features::SelectionSheet<FontChoice> sheet;
    sheet.title = l.fontFamily();
    // The default font has a section of its own ahead of the others, so it can be chosen even when
    // no family was found.
    sheet.sections.push_back({std::nullopt, {FontChoice()}, {}});
    if (families_ && !families_->isEmpty())
      sheet.sections.push_back({l.installedFonts(), std::vector<FontChoice>(families_->begin(), families_->end()), {}});
    const QString byDefault = l.defaultText();
    sheet.itemLabel = [byDefault](const FontChoice& f) { return f ? *f : byDefault; };
    // The default row has no family to preview, so its label stays out of the reveal queue.
    sheet.itemDecorator = [](const FontChoice& f, ViewPtr label) -> ViewPtr { return f ? mk<FontLabel>(*f, label) : label; };
    // The outer optional says whether there is a selection, the inner one which. Building the
    // inner in place turns a stored none into a filled outer value, so the default row gets the
    // check mark; a plain nullopt would mean that no row is selected.
    sheet.selectedOf = [](tk::WatchRef& ref) -> std::optional<FontChoice> {
      // None stored is the default font, itself a choice.
      return std::optional<FontChoice>(std::in_place, ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.fontFamily; })));
    };
    // The page stays open: the check mark moves to the chosen row.
    sc::Container* c = tk::ProviderScope::containerOf(context());
    sheet.onSelected = [c](const FontChoice& f) {
      if (c) updateTheme(*c, [f](ThemeProps& t) { t.fontFamily = f; });
    };
    if (!families_)
      sheet.loadingView = mk<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::fonts));
    return sheet.view();
  }

 private:
  std::optional<QStringList> families_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The theme page's font card: "Aa" and the chosen name in the chosen family, and a chevron.
class FontFamilyItem : public tk::ConsumerView {
 public:
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const AppLocalizations& l = textsOf(ctx);
    const std::optional<QString> family =
        ref.watch(sc::select(themeSettingProvider, [](const ThemeProps& t) { return t.fontFamily; }));
    const tessel::ColorScheme& scheme = ctxx::colorScheme(ctx);
    tk::TextStyle aa = Styles::of(ctx, tessel::AppTextStyle::headline);
    aa.color = scheme.onSurface;
    tk::TextStyle name = Styles::of(ctx, tessel::AppTextStyle::subheadline);
    name.color = scheme.onSurfaceVariant;
    // Without a chosen family both styles keep the one from the theme.
    if (family) {
      aa.families = QStringList{*family};
      name.families = QStringList{*family};
    }
    const QString label = family ? *family : l.defaultText();
    auto nameText = mk<tk::Text>(label, name);
    nameText->maxLines = 1;
    nameText->softWrap = false;
    nameText->overflow = tk::TextOverflow::ellipsis;
    auto chevron = mk<tessel::GlyphIcon>(themeGlyphs::chevron());
    chevron->color = scheme.onSurfaceVariant;
    chevron->size = 20;
    auto row = mk<tk::Row>(tk::Views{tk::ExcludeSemantics(mk<tk::Text>(QStringLiteral("Aa"), aa)), tk::Expanded(nameText),
                                     tk::ExcludeSemantics(chevron)});
    row->spacing = 12;
    const bool mobile = ctxx::isMobileView(ctx);
    // The card is built after this function returns, so the row and label are captured by value,
    // while the texts are held by pointer and must outlive the card. The semantics inside are
    // excluded in favour of one button label, the localized title, then ": " and the font name.
    auto cardOf = [row, l = &l, label](tk::BuildContext& c, std::function<void()> open) -> ViewPtr {
      auto press = mk<tessel::PressSurface>(mk<tk::Padding>(tk::EdgeInsets::symmetric(16, 14), row));
      press->customBorder = tessel::AppShape::all(20);
      press->onPressed = tk::Fn<void()>(std::move(open));
      tk::SemanticsConfiguration sem;
      sem.isButton = true;
      sem.label = l->fontFamily() + QStringLiteral(": ") + label;
      return mk<tk::Semantics>(sem, tk::ExcludeSemantics(raisedCard(c, press, 20)));
    };
    ViewPtr card;
    // On mobile the card opens into the page through an open container, whose closed radius of 20
    // matches the card's own. Elsewhere a tap opens the page as a nested sheet, from the context
    // of the Builder around the card.
    if (mobile) {
      auto container = mk<tessel::OpenContainer>(
          [cardOf](tk::BuildContext& c, std::function<void()> open) { return cardOf(c, std::move(open)); },
          [](tk::BuildContext&, std::function<void(std::any)>) -> ViewPtr { return mk<FontFamilyView>(); });
      container->closedShape = tk::BorderRadius::circular(20);
      card = container;
    } else {
      card = mk<tk::Builder>([cardOf](tk::BuildContext& c) -> ViewPtr {
        tk::BuildContext* here = &c;
        return cardOf(c, [here] {
          // The sheet's result is not needed: the page writes the choice to the theme settings,
          // and the card picks it up through its watch.
          auto opened = ui::showNestedSheet(*here, [](tk::BuildContext&) -> ViewPtr { return mk<FontFamilyView>(); });
          (void)opened;
        });
      });
    }
    auto column = mk<tk::Column>(tk::Views{mk<widgets::InfoHeader>(widgets::Info{l.fontFamily(), themeGlyphs::fontFamily()}),
                                           mk<tk::Padding>(widgets::pageInsets(ctx, 8), card)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return column;
  }
};

}  // namespace

std::unique_ptr<tk::StateBase> FontFamilyView::createState() const { return std::make_unique<FontFamilyViewState>(); }

// Tells whether the family has had its turn at any time in this process, not whether a label with
// it is on screen now.
bool fontFamilyRevealed(const QString& family) { return revealQueue().shown.count(family) > 0; }

ViewPtr fontFamilyItem() { return mk<FontFamilyItem>(); }

}  // namespace ks::views
