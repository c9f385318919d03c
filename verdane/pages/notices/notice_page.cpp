/*
 * Shows the panel's notices as cards that unfold to their text, under a title bar with a refresh
 * button. Loads go through fetch(), which takes the notice source from the container, awaits its
 * answer and, if the page is still there, replaces the list in one setState. A forced load must
 * first pass a debounce, which the opening load skips. Open cards are remembered by list position,
 * so those marks are cleared whenever the list is replaced. The source is built from the account's
 * services, and a null source ends as the page's error text.
 */
#include "verdane/pages/notices/notice_page.h"

#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/container.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/network_image.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/account/support_client.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/pages/common/support_views.h"
#include "verdane/providers/account_services.h"
#include "verdane/providers/account_state.h"
#include "verdane/ui/scaffold.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/rich_text.h"

#include <cmath>
#include <map>
#include <numbers>

namespace ks::pages {

using tk::mk;
using tk::ViewPtr;

namespace {

ViewPtr icon(tessel::GlyphPtr glyph, double size, tk::Color color) {
  auto i = mk<tessel::GlyphIcon>(std::move(glyph));
  i->size = size;
  i->color = color;
  return i;
}

QString textOf(const Json& notice, const char* key) {
  auto it = notice.find(key);
  return it != notice.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

class NoticePageState : public tk::State<NoticePage> {
 public:
  void initState() override { start(false); }
  void dispose() override { *alive_ = false; }

  ViewPtr build(tk::BuildContext& ctx) override {
    const AppLocalizations& texts = textsOf(ctx);
    auto page = mk<ui::Scaffold>(body(ctx));
    page->title = texts.noticeCenter();
    tessel::IconButtonData refresh;
    refresh.glyph = widgets::AppGlyphs::refresh();
    refresh.tooltip = texts.refresh();
    refresh.isLoading = refreshing_;
    if (!refreshing_) refresh.onPressed = [this] { start(true); };
    page->actions = {refresh};
    return page;
  }

 private:
  void start(bool force) { rt::spawn(fetch(force), QStringLiteral("notice page load")); }

  QCoro::Task<> fetch(bool force) {
    std::shared_ptr<bool> guard = alive_;
    if (!mounted()) co_return;
    // Only forced loads ask the debounce, so the opening load does not use up the first press. The
    // error view's retry is forced too and can be refused; the error then stays on screen.
    if (force && !forced_.accept()) {
      showPageBanner(context(), textsOf(context()).noRefresh(), BannerLevel::info);
      co_return;
    }
    setState([&] {
      // Only a page without notices shows the loading view; otherwise the cards stay visible and
      // the button's spinner tells of the refresh.
      loading_ = notices_.empty();
      error_.reset();
      refreshing_ = force;
    });
    Json answer;
    std::exception_ptr failure;
    try {
      sc::Container* c = tk::ProviderScope::containerOf(context());
      if (force && c) {
        auto renewed = c->notifier(clientNoticesProvider)->refresh();
        co_await std::move(renewed);
        // The page may be closed during the renewal, and the source lookup below needs its
        // context, hence this check besides the one after the try block.
        if (!*guard || !mounted()) co_return;
      }
      NoticeSourcePtr source = c ? c->read(noticeSourceProvider) : nullptr;
      // Thrown so that having no source ends in the same error view as a failed fetch.
      if (!source || !source->fetchShown)
        throw AppException(QStringLiteral("notice"), textsOf(context()).notLoggedInCannotGetNotice());
      auto fetched = source->fetchShown();
      answer = co_await std::move(fetched);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!*guard || !mounted()) co_return;
    setState([&] {
      loading_ = false;
      refreshing_ = false;
      // A failure keeps the old notices and open marks. body() hides them behind the error, and
      // they come back during the next accepted retry, because `loading_` then stays false.
      if (failure) {
        error_ = failureText(failure);
        return;
      }
      notices_.clear();
      // An answer that is not an array gives an empty list, and entries that are not objects are
      // dropped; card() relies on this when it looks up keys.
      if (answer.is_array())
        for (const Json& n : answer)
          if (n.is_object()) notices_.push_back(n);
      // The marks are positions in the old list; kept, they would open whichever notices now stand
      // there.
      expanded_.clear();
    });
  }

  void toggle(int index) {
    // A card not touched yet has no entry; the lookup adds one as false, so the first tap makes it
    // true.
    setState([&] { expanded_[index] = !expanded_[index]; });
  }

  ViewPtr body(tk::BuildContext& ctx) {
    const AppLocalizations& texts = textsOf(ctx);
    if (loading_) return mk<PageLoadingView>();
    if (error_) {
      tk::Fn<void()> retry = [this] { start(true); };
      return mk<PageErrorView>(texts.loadingFailed() + QStringLiteral("\n") + *error_, retry);
    }
    if (notices_.empty()) return mk<PageEmptyView>(widgets::AppGlyphs::bellOff(), texts.noNotice(), texts.noNoticeDesc());
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    const double bottom = tessel::BuildContextExtension::bottomInset(ctx) + 16;
    tessel::TesselListConfig list;
    list.itemCount = int(notices_.size());
    list.separatorExtent = 12;
    list.estimatedExtent = 120;
    list.itemBuilder = [this](tk::BuildContext& c, int i) { return card(c, i); };
    auto view = mk<tessel::TesselListView>(list);
    view->physics = tk::alwaysScrollablePhysics();
    view->padding = tk::EdgeInsets{16, top, 16, bottom};
    return view;
  }

  ViewPtr card(tk::BuildContext& ctx, int index) {
    const AppLocalizations& texts = textsOf(ctx);
    const tessel::ColorScheme& scheme = *tessel::Theme::of(ctx)->colorScheme();
    const Json& notice = notices_[size_t(index)];
    const bool open = expanded_.count(index) && expanded_.at(index);
    QString title = textOf(notice, "title");
    // Only a missing or non-text title is replaced by the page's name; a title that is an empty
    // string stays empty.
    if (!notice.contains("title") || !notice["title"].is_string()) title = texts.noticeCenter();
    const QString content = textOf(notice, "content");
    const QString picture = textOf(notice, "img_url");

    tk::TextStyle titleStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::headline, true);
    titleStyle.color = scheme.onSurface;
    auto titleText = mk<tk::Text>(title, titleStyle);
    titleText->maxLines = 1;
    titleText->overflow = tk::TextOverflow::ellipsis;
    tk::Views header{icon(widgets::AppGlyphs::megaphone(), 20, scheme.primary), mk<tk::SizedBox>(10, -1), tk::Expanded(titleText)};
    // On a const object the JSON library's operator[] requires the key to exist, hence contains()
    // first. A value that noticeDate() cannot read leaves the date out of the header.
    const std::optional<QString> date = notice.contains("created_at") ? noticeDate(notice["created_at"]) : std::nullopt;
    if (date) {
      tk::TextStyle dateStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
      dateStyle.color = scheme.onSurfaceVariant;
      dateStyle.tabularFigures = true;
      header.push_back(mk<tk::SizedBox>(8, -1));
      header.push_back(mk<tk::Text>(*date, dateStyle));
    }
    // The row chevron points right; turned a quarter it points down, three quarters up.
    const double turn = open ? -std::numbers::pi / 2 : std::numbers::pi / 2;
    header.push_back(mk<tk::SizedBox>(6, -1));
    header.push_back(mk<tk::Transform>(tk::Matrix4::rotationZ(turn), icon(widgets::AppGlyphs::chevron(), 18, scheme.onSurfaceVariant)));
    auto headerTap = mk<tk::GestureDetector>(mk<tk::Padding>(tk::EdgeInsets::symmetric(0, 4), mk<tk::Row>(header)));
    // Opaque, so that the blank parts of the header row take the tap as well as the text.
    headerTap->behavior = tk::HitTestBehavior::opaque;
    headerTap->onTap = [this, index] { toggle(index); };
    tk::SemanticsConfiguration headerSem;
    headerSem.isButton = true;
    headerSem.isExpanded = open;
    headerSem.label = title;
    if (date) headerSem.value = *date;
    headerSem.actions[tk::SemanticsAction::tap] = [this, index] { toggle(index); };
    tk::Views parts{mk<tk::Semantics>(headerSem, headerTap)};

    if (!picture.isEmpty()) {
      auto image = mk<tk::NetworkImage>(picture);
      image->height = 180;
      image->fit = tk::BoxFit::cover;
      image->errorBuilder = [](tk::BuildContext& c, const QString&) -> ViewPtr {
        const tessel::ColorScheme& s = *tessel::Theme::of(c)->colorScheme();
        auto box = mk<tk::Container>(mk<tk::Center>(icon(widgets::AppGlyphs::brokenImage(), 48, s.onSurfaceVariant)));
        box->height = 180;
        box->color = s.surfaceContainer;
        return box;
      };
      // The placeholder and the error box have the picture's height of 180, so the card keeps its
      // height when loading ends.
      image->loadingBuilder = [](tk::BuildContext& c, const std::optional<tk::DownloadProgress>&) -> ViewPtr {
        auto box = mk<tk::Container>();
        box->height = 180;
        box->color = tessel::Theme::of(c)->colorScheme()->surfaceContainer;
        return box;
      };
      parts.push_back(mk<tk::SizedBox>(-1, 10));
      parts.push_back(tk::ClipRRect(tk::BorderRadius::circular(10), mk<tk::SizedBox>(tk::kInfinity, 180, image)));
    }
    // The hint appears only on a closed card that has text to show. The header can still be tapped
    // without any text, and the card then opens to an empty body.
    if (!open && !content.isEmpty()) {
      tk::TextStyle hintStyle = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
      hintStyle.color = scheme.primary;
      auto hint = mk<tk::GestureDetector>(mk<tk::Padding>(
          tk::EdgeInsets{0, 10, 0, 2},
          mk<tk::Row>(tk::Views{icon(widgets::AppGlyphs::info(), 16, scheme.primary), mk<tk::SizedBox>(6, -1),
                                mk<tk::Text>(texts.clickToViewDetails(), hintStyle)})));
      hint->behavior = tk::HitTestBehavior::opaque;
      hint->onTap = [this, index] { toggle(index); };
      tk::SemanticsConfiguration hintSem;
      hintSem.isButton = true;
      hintSem.label = texts.clickToViewDetails();
      hintSem.actions[tk::SemanticsAction::tap] = [this, index] { toggle(index); };
      parts.push_back(mk<tk::Semantics>(hintSem, hint));
    }
    if (open) {
      // The link handler uses the page's own context instead of the row's, which belongs to a card
      // the list builds on demand. It is a plain pointer, valid only while the page exists.
      tk::BuildContext* here = &context();
      tk::Fn<void(const QString&)> onLink = [here](const QString& url) { widgets::openPanelLink(*here, url); };
      parts.push_back(mk<tk::SizedBox>(-1, 10));
      parts.push_back(mk<widgets::RichHtmlView>(content, onLink, widgets::RichTextLook::notice));
    }
    auto column = mk<tk::Column>(parts);
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    column->mainAxisSize = tk::MainAxisSize::min;
    auto c = mk<tessel::Card>(column);
    c->inert = true;
    c->padding = tk::EdgeInsets::all(14);
    return c;
  }

  std::vector<Json> notices_;
  bool loading_ = true;
  std::optional<QString> error_;
  std::map<int, bool> expanded_;
  ActionDebounce forced_{2000};
  bool refreshing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

NoticeSourcePtr accountNoticeSource(sc::Ref ref) {
  // The provider is watched, so the source is rebuilt when the account panel changes. A null panel
  // or one of another type fails the cast and gives a null source, which the page reports as not
  // being logged in.
  auto* services = dynamic_cast<AccountServices*>(ref.watch(accountPanelProvider));
  if (!services) return nullptr;
  auto source = std::make_shared<NoticeSource>();
  // `services` is borrowed. The coroutine reaches it through the closure kept in the source and
  // uses it only before its first wait; a use after the wait would need the source still alive,
  // which fetch() ensures by holding it.
  source->fetchShown = [services]() -> QCoro::Task<Json> {
    auto fetched = services->support().fetchNotices(false);
    const Json all = co_await std::move(fetched);
    co_return account::filterShownNotices(all);
  };
  return source;
}

std::unique_ptr<tk::StateBase> NoticePage::createState() const { return std::make_unique<NoticePageState>(); }

// Whole numbers are taken as they are, fractions are cut off, and text is trimmed and read as a
// decimal number: " 1700000000 " gives 1700000000, while "soon" fails the parse and gives no date.
std::optional<QString> noticeDate(const Json& createdAt) {
  int64_t value = 0;
  if (createdAt.is_number_integer()) value = createdAt.get<int64_t>();
  else if (createdAt.is_number()) value = int64_t(createdAt.get<double>());
  else if (createdAt.is_string()) {
    bool ok = false;
    value = QString::fromStdString(createdAt.get<std::string>()).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // The conversion to local time comes before the formatting, so one and the same moment can give
  // neighbouring days on devices in different time zones.
  return dateTimeFromUnixEpoch(value).toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace ks::pages
