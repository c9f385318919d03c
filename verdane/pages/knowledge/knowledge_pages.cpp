/*
 * Shows the list of help articles and a single article, both fed from the support panel. A shared
 * state template runs the load: it starts in initState, awaits the page's ask coroutine, and
 * stores either an answer or an error text before the rebuild. Each page's body then chooses its
 * view from the loading flag, the error and the answer, in that order. Pressing a row opens the
 * detail page with the row's id and title. Two free functions map the locale setting to the
 * panel's language and word the age of an article.
 */
#include "verdane/pages/knowledge/knowledge_pages.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/widgets/app_context.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/providers/support_panel.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/rich_text.h"

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

// Called at the start of each fetch, so a changed locale reaches the panel with the next load.
// With no container, or when the read throws, the locale stays empty and knowledgePanelLanguage
// answers "zh-CN".
QString languageOf(tk::BuildContext& ctx) {
  sc::Container* c = tk::ProviderScope::containerOf(ctx);
  std::optional<QString> locale;
  if (c) {
    try {
      locale = c->read(appSettingProvider).locale;
    } catch (...) {
      // No settings store: the system language.
    }
  }
  return knowledgePanelLanguage(locale);
}

ViewPtr smallIcon(tessel::GlyphPtr glyph, double size, tk::Color color) {
  auto icon = mk<tessel::GlyphIcon>(std::move(glyph));
  icon->size = size;
  icon->color = color;
  return icon;
}

// What both knowledge pages share: one panel load at a time in the panel's language with its
// loading and failure flags, the page frame with its refresh action, and late answers dropped.
// `Answer` is what the page shows; the state owns it.
template <class V, class Answer>
class KnowledgeLoadState : public tk::State<V> {
 public:
  void initState() override { start(); }
  // Running coroutines hold their own copy of the pointer, so this write still reaches them once
  // the state object is gone. They have to test it after each wait before they touch a member.
  void dispose() override { *alive_ = false; }

 protected:
  // The panel's answer; none when it has nothing to show.
  virtual QCoro::Task<std::optional<Answer>> ask(SupportPanel& panel, QString language) = 0;
  // The failure text without a signed-in panel.
  virtual QString noPanelText(const AppLocalizations& texts) const = 0;
  virtual QString loadName() const = 0;

  // Starts a fetch of its own and cancels none that is still running. The caller does not wait for
  // it; the result arrives through setState.
  void start() { rt::spawn(fetch(), loadName()); }

  // The page frame titled `title` around `body`, with the refresh action. The action is busy
  // while any load runs; with `ownFlag` only while a refresh it started itself runs, so it can be
  // pressed during the first load too (the later answer wins).
  ViewPtr frame(tk::BuildContext& ctx, QString title, ViewPtr body, bool ownFlag = false) {
    const AppLocalizations& texts = textsOf(ctx);
    auto page = mk<ui::Scaffold>(std::move(body));
    page->title = std::move(title);
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = texts.refresh();
    const bool busy = ownFlag ? refreshing_ : loading_;
    refresh.isLoading = busy;
    // A busy action gets no handler at all, so it cannot start a second load while its flag is up.
    // The handler goes by the same ownFlag as the flag, which keeps the load it starts and the
    // flag it shows together.
    if (!busy) refresh.onPressed = [this, ownFlag] {
      if (ownFlag) rt::spawn(refreshFromAction(), loadName());
      else start();
    };
    page->actions = {refresh};
    return page;
  }

  // The last successful answer. A failed refresh leaves it in place, though body shows the error
  // ahead of it.
  std::optional<Answer> answer_;
  // True from the start, so a build before the first load has ended shows the loading view and not
  // the empty one.
  bool loading_ = true;
  // Cleared as each load starts, so an old failure is not shown beside a new attempt.
  std::optional<QString> error_;

 private:
  // The action's own flag: set from the press until the load it starts has ended.
  QCoro::Task<> refreshFromAction() {
    // The copy lives in the coroutine frame. After the wait below it is the one thing that can be
    // read without knowing whether the state still exists.
    std::shared_ptr<bool> guard = alive_;
    this->setState([&] { refreshing_ = true; });
    auto load = fetch();
    co_await std::move(load);
    // The guard comes first: mounted() is a call on the state itself and may run only once the
    // guard says the state is still there.
    if (*guard && this->mounted()) this->setState([&] { refreshing_ = false; });
  }

  bool refreshing_ = false;
  // One whole load, from raising loading_ to storing the result. No panel, a failed request and a
  // failure while preparing the answer all end in the same catch and become one error text.
  QCoro::Task<> fetch() {
    std::shared_ptr<bool> guard = alive_;
    if (!this->mounted()) co_return;
    this->setState([&] {
      loading_ = true;
      error_.reset();
    });
    // The language, the container and the texts are all taken from the context before the first
    // wait, right after the mounted check. After the wait the page may have gone.
    const QString language = languageOf(this->context());
    std::optional<Answer> answer;
    std::exception_ptr failure;
    try {
      sc::Container* c = tk::ProviderScope::containerOf(this->context());
      SupportPanel* panel = c ? c->read(supportPanelProvider) : nullptr;
      // Thrown inside the try so that a missing panel takes the same way as a failed request,
      // carrying the page's own wording.
      if (!panel) throw AppException(QStringLiteral("support"), noPanelText(textsOf(this->context())));
      auto task = ask(*panel, language);
      answer = co_await std::move(task);
    } catch (...) {
      // The exception is only kept here. Turning it into text waits until the page is known to be
      // still there.
      failure = std::current_exception();
    }
    // Late results are dropped at this point, for a page closed during the load. As in
    // refreshFromAction, the guard is read before mounted().
    if (!*guard || !this->mounted()) co_return;
    this->setState([&] {
      loading_ = false;
      // Both pages' ask either returns a value or throws, so an empty answer here means that
      // `failure` is set. An ask that returned nullopt would reach failureText with a null
      // pointer.
      if (answer) answer_ = std::move(answer);
      else error_ = failureText(failure);
    });
  }

  // Shared with the coroutines so that it outlives the state; false from dispose on.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class KnowledgeCenterPageState : public KnowledgeLoadState<KnowledgeCenterPage, KnowledgeListResponse> {
 public:
  ViewPtr build(tk::BuildContext& ctx) override {
    return frame(ctx, textsOf(ctx).knowledgeCenter(), body(ctx), view().sheet);
  }

 private:
  // A reply without categories is still an answer and not a failure; body turns it into the empty
  // view.
  QCoro::Task<std::optional<KnowledgeListResponse>> ask(SupportPanel& panel, QString language) override {
    auto task = panel.fetchKnowledgeList(language);
    KnowledgeListResponse list = co_await std::move(task);
    co_return list;
  }
  QString noPanelText(const AppLocalizations& texts) const override { return texts.notLoggedInCannotGetKnowledgeList(); }
  QString loadName() const override { return QStringLiteral("knowledge list load"); }

  ViewPtr body(tk::BuildContext& ctx) {
    const AppLocalizations& texts = textsOf(ctx);
    // The order decides what a reload shows: the loading view hides an older answer, then an error
    // does, and the empty view comes last.
    if (loading_) return mk<PageLoadingView>();
    if (error_) return mk<PageErrorView>(*error_, tk::Fn<void()>([this] { start(); }));
    if (!answer_ || answer_->data.empty()) return mk<PageEmptyView>(SupportGlyphs::document(), texts.noKnowledge());
    tk::Views sections;
    // Read once for the whole build, so all rows measure their age from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [category, items] : answer_->data) sections.push_back(section(ctx, category, items, now));
    auto column = mk<tk::Column>(sections);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    // The insets go into the padding inside the list, not around it, so they scroll with the
    // content. A bottom inset of 34 gives 50 below the last section.
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    const double bottom = tessel::BuildContextExtension::bottomInset(ctx) + 16;
    return tk::ListView::children({mk<tk::Padding>(tk::EdgeInsets{16, top, 16, bottom}, column)});
  }

  // One category: a heading with the number of its items, then a card holding the rows. The 20 at
  // the end separates it from the next section.
  ViewPtr section(tk::BuildContext& ctx, const QString& category, const QList<KnowledgeItem>& items, const QDateTime& now) {
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tk::TextStyle nameStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::headline, true);
    nameStyle.color = scheme.onSurface;
    tk::TextStyle countStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption1, true);
    countStyle.color = scheme.onPrimaryContainer;
    tk::BoxDecoration badge;
    badge.color = scheme.primaryContainer;
    badge.borderRadius = tk::BorderRadius::circular(999);
    tk::SemanticsConfiguration heading;
    heading.isHeader = true;
    // The name alone is flexible, so a long category gives way while the folder and the count keep
    // their size.
    auto header = mk<tk::Row>(tk::Views{
        smallIcon(SupportGlyphs::folder(), 20, scheme.primary), mk<tk::SizedBox>(8, -1),
        tk::Flexible(mk<tk::Semantics>(heading, mk<tk::Text>(category, nameStyle))), mk<tk::SizedBox>(8, -1),
        mk<tk::DecoratedBox>(badge, mk<tk::Padding>(tk::EdgeInsets::symmetric(8, 2),
                                                    mk<tk::Text>(QString::number(items.size()), countStyle)))});
    tk::Views rows;
    for (const KnowledgeItem& item : items) rows.push_back(row(ctx, item, now));
    auto list = mk<tk::Column>(rows);
    list->mainAxisSize = tk::MainAxisSize::min;
    list->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    // This card only frames the rows; presses belong to the card that each row brings along.
    auto card = mk<tessel::Card>(list);
    card->inert = true;
    card->padding = tk::EdgeInsets::all(4);
    auto column = mk<tk::Column>(tk::Views{mk<tk::Padding>(tk::EdgeInsets{4, 4, 4, 10}, header), card,
                                           mk<tk::SizedBox>(-1, 20)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    return column;
  }

  ViewPtr row(tk::BuildContext& ctx, const KnowledgeItem& item, const QDateTime& now) {
    const AppLocalizations& texts = textsOf(ctx);
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tk::TextStyle titleStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::body);
    titleStyle.color = scheme.onSurface;
    auto title = mk<tk::Text>(item.title, titleStyle);
    title->maxLines = 2;
    title->overflow = tk::TextOverflow::ellipsis;
    tk::Views texts2{title};
    // Stays empty for an item without updatedAt. The clock line is then left out and the semantics
    // value at the end is empty too.
    QString when;
    if (item.updatedAt) {
      when = knowledgeRelativeTime(*item.updatedAt, now, texts);
      tk::TextStyle timeStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
      timeStyle.color = scheme.onSurfaceVariant;
      texts2.push_back(mk<tk::SizedBox>(-1, 4));
      texts2.push_back(mk<tk::Row>(tk::Views{smallIcon(SupportGlyphs::clock(), 14, scheme.onSurfaceVariant),
                                             mk<tk::SizedBox>(4, -1), mk<tk::Text>(when, timeStyle)}));
    }
    auto textColumn = mk<tk::Column>(texts2);
    textColumn->crossAxisAlignment = tk::CrossAxisAlignment::start;
    textColumn->mainAxisSize = tk::MainAxisSize::min;
    auto content = mk<tk::Row>(tk::Views{smallIcon(SupportGlyphs::document(), 22, scheme.primary), mk<tk::SizedBox>(12, -1),
                                         tk::Expanded(textColumn), mk<tk::SizedBox>(8, -1),
                                         smallIcon(widgets::AppGlyphs::chevron(), 18, scheme.onSurfaceVariant)});
    auto card = mk<tessel::Card>(mk<tk::Padding>(tk::EdgeInsets::symmetric(12, 12), content));
    card->padding = tk::EdgeInsets{};
    // Alpha 0, so the section's card shows through while the row still reacts to presses.
    card->color = tk::Color{0, 0, 0, 0};
    // Copied because `item` refers into answer_, which a reload can replace while the handler
    // still exists.
    const int64_t id = item.id;
    const QString name = item.title;
    card->onPressed = [this, id, name] { openArticle(id, name); };
    tk::SemanticsConfiguration sem;
    sem.label = item.title;
    sem.value = when;
    return mk<tk::Semantics>(sem, card);
  }

  // Passing the title lets the sheet show it at once, before the article has loaded. A title that
  // is not empty also switches the detail page to its own refresh flag.
  void openArticle(int64_t id, const QString& title) {
    auto opened = showSupportExtend(context(), mk<KnowledgeDetailPage>(id, title));
    (void)opened;
  }

};

// An article and its body prepared for the screen.
struct PreparedArticle {
  KnowledgeDetail article;
  widgets::RichHtmlPieces pieces;
};

class KnowledgeDetailPageState : public KnowledgeLoadState<KnowledgeDetailPage, PreparedArticle> {
 public:
  ViewPtr build(tk::BuildContext& ctx) override {
    // Opened from a list row: the sheet keeps the row's title and refreshes by its own flag.
    if (!view().title.isEmpty()) return frame(ctx, view().title, body(ctx), true);
    // Without a title from a row, a general one stands in until the article has arrived.
    const QString title = answer_ ? answer_->article.title : textsOf(ctx).knowledgeDetail();
    return frame(ctx, title, body(ctx));
  }

 private:
  QCoro::Task<std::optional<PreparedArticle>> ask(SupportPanel& panel, QString language) override {
    // Needs the context, so it is read before the first wait, while fetch's mounted check still
    // holds.
    const html::AlertTitles titles = widgets::richTextAlertTitles(context());
    auto task = panel.fetchKnowledgeDetail(view().articleId, language);
    KnowledgeDetailResponse reply = co_await std::move(task);
    // Preparing the body is part of the load, so the loading view covers it and build merely
    // places finished pieces. `reply` has to stay whole until this has ended; its data is moved
    // out only in the return.
    auto preparing = widgets::prepareRichHtmlPieces(reply.data.body, widgets::RichTextLook::article, titles);
    widgets::RichHtmlPieces pieces = co_await std::move(preparing);
    co_return PreparedArticle{std::move(reply.data), std::move(pieces)};
  }
  QString noPanelText(const AppLocalizations& texts) const override { return texts.notLoggedInCannotGetKnowledgeDetail(); }
  QString loadName() const override { return QStringLiteral("knowledge article load"); }

  ViewPtr body(tk::BuildContext& ctx) {
    const AppLocalizations& texts = textsOf(ctx);
    if (loading_) return mk<PageLoadingView>();
    if (error_) return mk<PageErrorView>(*error_, tk::Fn<void()>([this] { start(); }));
    if (!answer_) return mk<PageEmptyView>(SupportGlyphs::document(), texts.noKnowledge());
    const KnowledgeDetail* article = &answer_->article;
    const auto& scheme = *tessel::Theme::of(ctx)->colorScheme();
    tk::TextStyle titleStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::title2, true);
    titleStyle.color = scheme.onSurface;
    tk::SemanticsConfiguration heading;
    heading.isHeader = true;
    tk::TextStyle tagStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::caption1, true);
    tagStyle.color = scheme.onSecondaryContainer;
    tk::BoxDecoration tag;
    tag.color = scheme.secondaryContainer;
    tag.borderRadius = tk::BorderRadius::circular(999);
    tk::Views meta{mk<tk::DecoratedBox>(tag, mk<tk::Padding>(tk::EdgeInsets::symmetric(10, 3), mk<tk::Text>(article->category, tagStyle)))};
    if (article->updatedAt) {
      tk::TextStyle timeStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
      timeStyle.color = scheme.onSurfaceVariant;
      timeStyle.tabularFigures = true;
      meta.push_back(mk<tk::SizedBox>(12, -1));
      meta.push_back(smallIcon(SupportGlyphs::clock(), 14, scheme.onSurfaceVariant));
      meta.push_back(mk<tk::SizedBox>(4, -1));
      meta.push_back(mk<tk::Text>(panelLocalMinute(*article->updatedAt), timeStyle));
    }
    auto column = mk<tk::Column>(tk::Views{mk<tk::Semantics>(heading, mk<tk::Text>(article->title, titleStyle)),
                                           mk<tk::SizedBox>(-1, 10), mk<tk::Row>(meta), mk<tk::SizedBox>(-1, 18)});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    const double bottom = tessel::BuildContextExtension::bottomInset(ctx) + 24;
    // The body's pieces are rows of their own: a long article lays out only what is on screen.
    widgets::RichHtmlPieces pieces = answer_->pieces;
    // A null set of pieces counts as an article without a body: the list then has the header row
    // alone.
    const int count = pieces ? int(pieces->size()) : 0;
    // The bottom space belongs to the last row. With no pieces that is this header; with 3 pieces
    // the list has rows 0 to 3 and row 3 takes it.
    auto header = mk<tk::Padding>(tk::EdgeInsets{20, top, 20, count == 0 ? bottom : 0}, column);
    tk::Fn<void(const QString&)> onLink = [this](const QString& url) { widgets::openPanelLink(context(), url); };
    // Rows are built while scrolling, after this call has returned, so the closure owns what it
    // needs. Its share of `pieces` stays valid even when a refresh replaces answer_.
    return tk::ListView::builder(1 + count, [header, pieces, count, bottom, onLink](tk::BuildContext&, int i) -> ViewPtr {
      if (i == 0) return header;
      // An aliasing pointer: it points at one piece but keeps the whole set alive. Row 0 is the
      // header, so row i shows piece i - 1.
      auto piece = std::shared_ptr<const html::SanitizedHtml>(pieces, &(*pieces)[size_t(i - 1)]);
      return mk<tk::Padding>(tk::EdgeInsets{20, 0, 20, i == count ? bottom : 0},
                             mk<widgets::RichHtmlPiece>(std::move(piece), onLink));
    });
  }

};

}  // namespace

// Anything that does not look like a locale, blank or with more than three parts, falls back to
// "zh-CN". "en_US" gives "en".
QString knowledgePanelLanguage(const std::optional<QString>& locale) {
  const QString text = locale.value_or(QString()).trimmed();
  if (text.isEmpty()) return QStringLiteral("zh-CN");
  const QStringList parts = text.split(QLatin1Char('_'));
  if (parts.size() < 1 || parts.size() > 3) return QStringLiteral("zh-CN");
  const QString language = parts.first().toLower();
  // The last part counts as the country, which skips a script in the middle: "zh_Hant_TW" splits
  // into three parts and gives "zh-TW".
  const QString country = parts.size() >= 2 ? parts.last().toUpper() : QString();
  if (language == QLatin1String("zh")) return country == QLatin1String("TW") ? QStringLiteral("zh-TW") : QStringLiteral("zh-CN");
  return language;
}

// Divisions drop the remainder, so a unit is used once a whole one has passed. For an article 90
// minutes old, 5,400,000 ms give 0 days and 1 hour, so the row says one hour; under a minute it
// says 0 minutes.
QString knowledgeRelativeTime(int64_t updatedAt, const QDateTime& now, const AppLocalizations& texts) {
  const QDateTime then = dateTimeFromUnixEpoch(updatedAt);
  const qint64 diffMs = then.msecsTo(now);
  const qint64 days = diffMs / 86'400'000;
  if (days != 0) {
    // 6 days and 23 hours still count as 6 days; from 7 whole days on the row shows the date.
    if (days < 7) return texts.daysAgo(int(days));
    return then.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
  }
  if (const qint64 hours = diffMs / 3'600'000; hours != 0) return texts.hoursAgo(int(hours));
  return texts.minutesAgo(int(diffMs / 60'000));
}

std::unique_ptr<tk::StateBase> KnowledgeCenterPage::createState() const { return std::make_unique<KnowledgeCenterPageState>(); }
std::unique_ptr<tk::StateBase> KnowledgeDetailPage::createState() const { return std::make_unique<KnowledgeDetailPageState>(); }

}  // namespace ks::pages
