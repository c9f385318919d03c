#pragma once
// What the support page tests share: a scripted panel (answers, failures, held requests and the
// calls it saw), a recorder of banners, and the kit root with the app's dialogs service around a
// page in a provider scope.
#include "platform/base/errors.h"
#include "platform/base/logger.h"
#include "platform/runtime/runtime.h"
#include "platform/state/container.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "tessel_ui/controls/tooltip.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/support_panel.h"
#include "verdane/widgets/dialogs.h"

#include "../ui/app_harness.h"
#include "tests/support/ended_session.h"

#include <gtest/gtest.h>
#include <QDir>

#include <QMap>
#include <QStringList>
#include <memory>

namespace ks::pages::testing {

// Requests wait while `held` is set, until release().
class FakeSupport : public SupportPanel {
 public:
  QList<Ticket> tickets;
  std::optional<QString> listError;
  QMap<int64_t, Ticket> details;
  std::optional<QString> detailError;
  bool replyAnswer = true, closeAnswer = true, createAnswer = true;
  std::optional<QString> replyError, closeError, createError;
  KnowledgeListResponse knowledge;
  std::optional<QString> knowledgeError;
  QMap<int64_t, KnowledgeDetail> articles;
  std::optional<MoreLinkConfig> links;
  bool held = false;

  int listCalls = 0, detailCalls = 0, linkCalls = 0;
  QStringList replies, languages, sources;
  QList<int64_t> closed;
  QStringList created;

  void release() {
    held = false;
    auto waiting = std::move(waiting_);
    for (auto& c : waiting) c->complete();
  }

  QCoro::Task<QList<Ticket>> fetchTickets() override {
    ++listCalls;
    co_await hold();
    if (listError) throw AppException("test", *listError);
    QList<Ticket> out = tickets;
    co_return out;
  }
  QCoro::Task<Ticket> fetchTicketDetail(int64_t id) override {
    ++detailCalls;
    co_await hold();
    if (detailError) throw AppException("test", *detailError);
    co_return details.value(id);
  }
  QCoro::Task<bool> createTicket(QString subject, int64_t level, QString message) override {
    created << subject + "|" + QString::number(level) + "|" + message;
    if (createError) throw AppException("test", *createError);
    const bool out = createAnswer;
    co_return out;
  }
  QCoro::Task<bool> replyTicket(int64_t id, QString message) override {
    replies << message;
    co_await hold();
    if (replyError) throw AppException("test", *replyError);
    if (replyAnswer) {
      TicketMessage m;
      m.message = message;
      m.isMe = true;
      m.createdAt = 1700000500;
      Ticket& t = details[id];
      if (!t.messages) t.messages = QList<TicketMessage>{};
      t.messages->append(m);
    }
    const bool out = replyAnswer;
    co_return out;
  }
  QCoro::Task<bool> closeTicket(int64_t id) override {
    closed << id;
    if (closeError) throw AppException("test", *closeError);
    const bool out = closeAnswer;
    co_return out;
  }
  QCoro::Task<KnowledgeListResponse> fetchKnowledgeList(QString language) override {
    languages << language;
    co_await hold();
    if (knowledgeError) throw AppException("test", *knowledgeError);
    KnowledgeListResponse out = knowledge;
    co_return out;
  }
  QCoro::Task<KnowledgeDetailResponse> fetchKnowledgeDetail(int64_t id, QString language) override {
    languages << language;
    co_await hold();
    KnowledgeDetailResponse r;
    r.data = articles.value(id);
    co_return r;
  }
  // A failure whose text is ks::testing::kEndedSession is an ended session; the pages hand it here.
  int sessionEnds = 0;
  bool isSessionInvalid(const std::exception_ptr& e) const override { return ks::testing::isEndedSession(e); }
  void sessionEnded(std::exception_ptr) override { ++sessionEnds; }
  QCoro::Task<std::optional<MoreLinkConfig>> fetchMoreLinkConfig(QString source) override {
    ++linkCalls;
    sources << source;
    co_await hold();
    std::optional<MoreLinkConfig> out = links;
    co_return out;
  }

 private:
  QCoro::Task<> hold() {
    if (!held) co_return;
    auto c = std::make_shared<rt::Completer<void>>();
    waiting_.push_back(c);
    co_await rt::toTask(c->future());
  }
  std::vector<std::shared_ptr<rt::Completer<void>>> waiting_;
};

// The control whose tooltip is `message` (the bar's icon buttons).
inline tk::test::Finder byTooltip(const QString& message) {
  return tk::test::byPredicate(
      [message](tk::Element* e) {
        const auto* v = dynamic_cast<const tessel::Tooltip*>(&e->view());
        return v && v->message == message;
      },
      "tooltip " + message);
}

// The toolkit's texts read right to left, whatever the language.
class RightToLeft : public tk::LocalizationsDelegate<tk::WidgetsLocalizations> {
 public:
  bool isSupported(const QLocale&) const override { return true; }
  std::shared_ptr<const void> load(const QLocale&) const override {
    auto w = std::make_shared<tk::WidgetsLocalizations>();
    w->textDirection = tk::TextDirection::rtl;
    return w;
  }
};

// One page on the kit root in a scope with the fake panel and the dialogs service.
struct PageRig {
  ks::testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  FakeSupport panel;
  QList<QUrl> opened;
  bool browserOpens = true;  // whether the system browser takes what it is handed
  QStringList banners;  // the dialogs service's "banner: " log lines, without the prefix
  widgets::Dialogs dialogs{nav, [this](const QUrl& u) {
    opened << u;
    return browserOpens;
  }};
  std::unique_ptr<sc::Container> container;
  tk::test::Tester t;

  explicit PageRig(tk::Size size = {1100, 720}, std::vector<sc::Override> extra = {}) : t(size) {
    std::vector<sc::Override> o{sc::overrideWithValue(supportPanelProvider, static_cast<SupportPanel*>(&panel)),
                                sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs))};
    for (auto& e : extra) o.push_back(std::move(e));
    container = std::make_unique<sc::Container>(std::move(o));
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    commonPrint().setSink([this](LogLevel, const QString& line) {
      const qsizetype at = line.indexOf(QStringLiteral("banner: "));
      if (at >= 0) banners << line.mid(at + 8);
    });
  }
  ~PageRig() { commonPrint().setSink({}); }
  // Right to left around the navigator, pages and dialogs alike (the English texts kept).
  bool rightToLeft = false;
  void show(tk::ViewPtr page, tessel::Brightness b = tessel::Brightness::light, bool glass = false) {
    const bool rtl = rightToLeft;
    t.pumpView(tk::mk<tk::ProviderScope>(
        ks::testing::kitRoot(
            page, nav, b, {},
            [rtl](tk::ViewPtr child) {
              tk::ViewPtr v = ks::testing::viewScoped(std::move(child));
              if (rtl)
                v = tk::mk<tk::Localizations>(QLocale(QLocale::English),
                                              std::vector<tk::DelegatePtr>{std::make_shared<ks::testing::AppMessagesDelegate>(),
                                                                           tessel::uiLocalizationsDelegate(ks::kitLabelsFor),
                                                                           std::make_shared<RightToLeft>()},
                                              v);
              return v;
            },
            QLocale(QLocale::English), glass),
        container.get()));
    settle();
  }
  // Runs the loop's ready work and about half a second of frames (spinners never settle).
  void settle() {
    t.loop().checkpoint();
    for (int i = 0; i < 30; ++i) t.pump(tk::Duration(std::chrono::milliseconds(16)));
    t.loop().checkpoint();
    t.pump();
  }
  void advance(int ms) {
    t.pump(tk::Duration(std::chrono::milliseconds(ms)));
    t.loop().checkpoint();
    t.pump();
  }
  // Taps the first of several matches.
  void tapFirst(const tk::test::Finder& f) {
    auto found = t.elements(f);
    if (found.empty()) {
      ADD_FAILURE() << "nothing to tap";
      return;
    }
    t.tapAt(globalCenter(found.front()));
  }
  tk::Offset globalCenter(tk::Element* e) {
    return t.globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center();
  }
  // The semantics node labelled `label` (dumping the tree first builds it), or null.
  tk::SemanticsNode* node(const QString& label) {
    t.dumpSemanticsTree();
    tk::SemanticsOwner* owner = t.binding().semantics();
    return owner ? owner->findByLabel(label) : nullptr;
  }
  // The label of the nearest labelled semantics or tooltip around the focused control.
  QString focusedLabel() {
    tk::FocusNode* focus = tk::FocusManager::instance().primaryFocus();
    auto* e = focus ? dynamic_cast<tk::Element*>(focus->context) : nullptr;
    for (; e; e = e->parent()) {
      if (const auto* sem = dynamic_cast<const tk::Semantics*>(&e->view()); sem && !sem->config.label.isEmpty())
        return sem->config.label;
      if (const auto* tip = dynamic_cast<const tessel::Tooltip*>(&e->view())) return tip->message;
    }
    return {};
  }
  bool hasText(const QString& s, bool substring = false) { return t.exists(tk::test::byText(s, substring)); }
  QString save(const QString& name) {
    QDir().mkpath(ks::testing::galleryDir() + QStringLiteral("/support"));
    return ks::testing::saveToGallery(t.renderToImage(), QStringLiteral("support/") + name);
  }
};

}  // namespace ks::pages::testing
