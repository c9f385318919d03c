// The tools page's own pages in the home shell across window widths, with the app's real pages
// over a real database: the theme page, the general page, and the proxy editor opened from
// advanced configuration > proxies with a name and a server typed, each opened wide or narrow;
// the window then crosses to the other layout and back. Every page stays where the user is,
// built once, the typed text with it; pictures after each crossing.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/padding.h"
#include "tessel_ui/theme/context.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tessel_ui/shell/navigation_sidebar.h"
#include "tessel_ui/shell/route_queries.h"
#include "tests/verdane/views/profiles/editor_rig.h"
#include "verdane/app/app_pages.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/custom_data.h"
#include "verdane/providers/lists_custom.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/ui/home_shell.h"
#include "verdane/ui/page_links.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/config/general/advanced_config.h"
#include "verdane/views/config/general/general_view.h"
#include "verdane/views/profiles/proxies/custom_proxies_view.h"
#include "verdane/views/profiles/proxies/custom_proxy_editor.h"
#include "verdane/views/tools/theme_view.h"
#include "verdane/views/tools/tools_view.h"
#include "verdane/widgets/dialogs.h"
#include "verdane/widgets/list_item.h"
#include "verdane/widgets/preview_choice.h"

#include "../ui/app_harness.h"
#include "../ui/fake_panel.h"
#include "../views/tools/pages_rig.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

using tk::test::byText;

const tk::Size kWide{1200, 850};
const tk::Size kNarrow{560, 800};

// Home and My Profile; the account page is its settings row, which opens the tools page.
class ProfileTable final : public NavigationTable {
 public:
  NavigationItem item(PageLabel label, const QList<NavigationItemMode>& modes) const override {
    auto it = made_.find(label);
    if (it == made_.end()) {
      ui::PageBuilder page = [label](tk::BuildContext&) -> tk::ViewPtr {
        if (label != PageLabel::profile) return placeholderPage(pageLabelTitle(label));
        auto settings = widgets::ListItem::open(tk::mk<tk::Text>(QStringLiteral("Settings")),
                                                [](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<views::ToolsView>(); });
        tk::ViewPtr section = widgets::generateSection({settings});
        auto body = tk::ListView::children({tk::mk<tk::Builder>([section](tk::BuildContext& bc) -> tk::ViewPtr {
          auto column = tk::mk<tk::Column>(tk::Views{section});
          column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
          column->mainAxisSize = tk::MainAxisSize::min;
          return tk::mk<tk::Padding>(widgets::pageInsets(bc, tessel::BuildContextExtension::sectionsTopPadding(bc), 20), column);
        })});
        return ui::baseScaffold(QStringLiteral("Account"), body);
      };
      it = made_.emplace(label, ui::makeNavigationItem(label, {}, destinationGlyph(label), page)).first;
    }
    NavigationItem out = it->second;
    // Only the two destinations: the tools page starts with its settings rows.
    if (label == PageLabel::dashboard || label == PageLabel::profile) out.modes = modes;
    else out.modes = {};
    return out;
  }

 private:
  mutable std::map<PageLabel, NavigationItem> made_;
};

struct WidthsRig {
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> database;
  testing::NavigatorKey nav = tk::globalKey<tk::NavigatorState>("root");
  widgets::Dialogs dialogs{nav, [](const QUrl&) {}};
  GlobalState global;
  ProfileTable table;
  testing::FakePanel panel;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> kept;
  std::unique_ptr<tk::test::Tester> t;

  explicit WidthsRig(tk::Size size) {
    panel.signedInNow = true;
    const QString file = dir.filePath(QStringLiteral("database.sqlite"));
    database = std::make_unique<db::AppDatabase>([file] { return file; });
    auto links = std::make_shared<ui::PageLinks>();
    links->advancedConfig = [] { return tk::mk<views::AdvancedConfigView>(); };
    links->customProxies = [] { return tk::mk<views::CustomProxiesView>(); };
    links->generalSettings = [] { return tk::mk<views::GeneralView>(); };
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(navigationTableProvider, static_cast<const NavigationTable*>(&table)),
        sc::overrideWithValue(accountPanelProvider, static_cast<AccountPanel*>(&panel)),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        sc::overrideWithValue(appDatabaseProvider, database.get()),
        sc::overrideWithValue(globalStateProvider, &global),
        sc::overrideWithValue(ui::pageLinksProvider, ui::PageLinksPtr(links))});
    global.setContainer(container.get());
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    // What the app's root keeps alive, and the lists the proxies page reads.
    kept = testing::settingsCellsKept(*container);
    kept.push_back(container->listen(customProxiesProvider, [](const auto&, const auto&) {}));
    kept.push_back(container->listen(customGroupNamesProvider, [](const auto&, const auto&) {}));
    kept.push_back(container->listen(customProxyListIssuesProvider, [](const auto&, const auto&) {}));
    t = std::make_unique<tk::test::Tester>(size);
    tessel::TesselAppSettings kit = testing::kitSettings(nav);
    kit.builder = [](tk::BuildContext&, tk::ViewPtr child) { return testing::viewScoped(std::move(child)); };
    kit.home = tk::mk<ui::HomePage>();
    kit.pageRoute = &ui::homeRouteFor;
    t->pumpView(tk::mk<tk::ProviderScope>(tk::mk<tessel::TesselApp>(std::move(kit)), container.get()));
    settle();
  }
  ~WidthsRig() {
    kept.clear();
    t->pumpView(tk::SizedBox::expand());
    t.reset();
    container.reset();
    database->close().waitForFinished();
  }
  void settle() { views::testing::settleWithDatabase(*t); }
  void resize(tk::Size size) {
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    t->setSize(size);
    settle();
  }
  bool shows(const QString& text) { return t->exists(byText(text)); }
  void tapText(const QString& text) {
    auto found = t->elements(byText(text));
    ASSERT_FALSE(found.empty()) << text.toStdString();
    tk::Element* e = found.back();
    t->tapAt(t->globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; })).center());
    settle();
  }
  std::vector<tk::Element*> fields() { return t->elements(tk::test::byType<tk::EditableText>()); }
  static QString textOf(tk::Element* field) { return static_cast<const tk::EditableText&>(field->view()).controller->text(); }
  // The field beside the row titled `title`.
  tk::Element* fieldIn(const QString& title) {
    auto titles = t->elements(byText(title));
    if (titles.empty()) return nullptr;
    tk::Element* first = titles.front();
    const tk::Rect row = t->globalRect(tk::test::byPredicate([first](tk::Element* x) { return x == first; }));
    for (tk::Element* e : fields()) {
      const tk::Rect r = t->globalRect(tk::test::byPredicate([e](tk::Element* x) { return x == e; }));
      if (std::abs(r.center().dy - row.center().dy) < 16) return e;
    }
    return nullptr;
  }
  void type(tk::Element* field, const QString& text) {
    t->enterText(tk::test::byPredicate([field](tk::Element* e) { return e == field; }), text);
    settle();
  }
  size_t rootPages() { return nav->currentState()->history().size(); }
  void picture(const QString& name) { testing::saveToGallery(t->renderToImage(), "app_widths_" + name); }
};

// One road: how it opens its page from the tools page, and what on it must stay.
struct Road {
  const char* name;
  size_t sheets;  // sheets it leaves open, over the whole window at either width
  std::function<void(WidthsRig&)> open;
  std::function<std::vector<tk::Element*>(WidthsRig&)> kept;  // elements that must stay the same
  std::function<void(WidthsRig&)> check;                      // the page and its state still there
};

std::vector<Road> roads() {
  auto byView = [](auto type) {
    return [type](WidthsRig& r) { return r.t->elements(type); };
  };
  return {
      {"theme", 0, [](WidthsRig& r) { r.tapText(QStringLiteral("Theme")); }, byView(tk::test::byType<views::ThemeView>()),
       [](WidthsRig& r) { EXPECT_TRUE(r.t->exists(tk::test::byType<views::ThemeView>())); }},
      {"general", 0, [](WidthsRig& r) { r.tapText(QStringLiteral("General")); }, byView(tk::test::byType<views::GeneralView>()),
       [](WidthsRig& r) { EXPECT_TRUE(r.t->exists(tk::test::byType<views::GeneralView>())); }},
      {"proxy_editor", 1,
       [](WidthsRig& r) {
         r.tapText(QStringLiteral("Advanced configuration"));
         r.tapText(QStringLiteral("Proxies"));
         r.tapText(QStringLiteral("Add"));
         ASSERT_TRUE(r.shows(QStringLiteral("Add proxy")));
         tk::Element* name = r.fieldIn(QStringLiteral("Name"));
         ASSERT_TRUE(name);
         r.type(name, QStringLiteral("Edge"));
         tk::Element* server = r.fieldIn(QStringLiteral("Server"));
         ASSERT_TRUE(server);
         r.type(server, QStringLiteral("edge.example.com"));
       },
       [](WidthsRig& r) {
         std::vector<tk::Element*> out = r.t->elements(tk::test::byType<views::EditCustomProxyView>());
         for (auto* e : r.t->elements(tk::test::byType<views::CustomProxiesView>())) out.push_back(e);
         return out;
       },
       [](WidthsRig& r) {
         EXPECT_TRUE(r.shows(QStringLiteral("Add proxy")));
         EXPECT_TRUE(r.t->exists(tk::test::byType<views::CustomProxiesView>()));
         tk::Element* name = r.fieldIn(QStringLiteral("Name"));
         ASSERT_TRUE(name);
         EXPECT_EQ(WidthsRig::textOf(name), QStringLiteral("Edge"));
         tk::Element* server = r.fieldIn(QStringLiteral("Server"));
         ASSERT_TRUE(server);
         EXPECT_EQ(WidthsRig::textOf(server), QStringLiteral("edge.example.com"));
         EXPECT_FALSE(r.shows(QStringLiteral("Save the changes?")));
         // Its sheet lies over the pages it was opened from, not under them.
         auto editors = r.t->elements(tk::test::byType<views::EditCustomProxyView>());
         ASSERT_EQ(editors.size(), 1u);
         const std::vector<tk::ModalRoute*> carrying = tessel::routesCarrying(*editors[0]);
         ASSERT_FALSE(carrying.empty());
         EXPECT_EQ(carrying.back(), r.nav->currentState()->history().back()) << "the editor lies under a page";
       }},
  };
}

// Opened wide or narrow, then across to the other layout and back: the page is still shown where
// the user is (beside the rail wide, over the whole window narrow), built once, its text kept.
TEST(AppWidths, AToolsPageKeepsItsPlaceAndItsStateAcrossWidths) {
  for (bool startWide : {true, false}) {
    for (const Road& road : roads()) {
      const QString name = QString::fromLatin1(road.name) + (startWide ? "_wide" : "_narrow");
      SCOPED_TRACE(name.toStdString());
      const tk::Size first = startWide ? kWide : kNarrow, other = startWide ? kNarrow : kWide;
      WidthsRig r(first);
      r.container->notifier(currentPageLabelProvider)->setValue(PageLabel::profile);
      r.settle();
      r.picture(name + "_account");
      r.tapText(QStringLiteral("Settings"));
      ASSERT_TRUE(r.t->exists(tk::test::byType<views::ToolsView>()));
      road.open(r);
      if (HasFatalFailure()) return;
      r.picture(name + "_opened");
      std::vector<std::weak_ptr<const bool>> lives;
      for (tk::Element* e : road.kept(r)) lives.push_back(e->lifeToken());
      for (tk::Element* e : r.t->elements(tk::test::byType<views::ToolsView>())) lives.push_back(e->lifeToken());
      ASSERT_GE(lives.size(), 2u);
      // Wide, the pages stand beside the rail in the tab's navigator and only a sheet lies over
      // the whole window; narrow, the tools page and its pages are over the whole window too.
      auto expectPlace = [&r, &road](bool wide, const char* when) {
        SCOPED_TRACE(when);
        if (wide) {
          EXPECT_EQ(r.rootPages(), 1u + road.sheets) << "a page covers the rail";
          EXPECT_TRUE(r.t->exists(tk::test::byType<tessel::NavigationSidebar>()));
        } else {
          EXPECT_GT(r.rootPages(), 2u + road.sheets) << "the pages are not over the whole window";
        }
      };
      expectPlace(startWide, "opened");
      for (tk::Size size : {other, first}) {
        const bool wide = size.width > 600;
        r.resize(size);
        const QString when = QStringLiteral("%1_to_%2").arg(name, wide ? "wide" : "narrow");
        r.picture(when);
        SCOPED_TRACE(when.toStdString());
        road.check(r);
        EXPECT_TRUE(r.t->exists(tk::test::byType<views::ToolsView>())) << "the tools page is gone";
        expectPlace(wide, "crossed");
        for (size_t i = 0; i < lives.size(); ++i) EXPECT_FALSE(lives[i].expired()) << "a page was built anew (kept element " << i << ")";
      }
      EXPECT_TRUE(r.t->takeErrors().empty());
    }
  }
}

}  // namespace
}  // namespace ks
