// The extension page over a real database: the script choice (None alone without scripts, a
// deleted script shown as None, None clearing it), the way to the scripts page through the page
// links, and "Apply now" never shown for a profile that is not the current one.
#include "profiles_rig.h"
#include "verdane/providers/core_state.h"
#include "verdane/ui/scaffold.h"
#include "verdane/views/profiles/extend/extend_view.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

using tk::test::byText;

Profile withScript(std::optional<int64_t> scriptId) {
  Profile p = Profile::normal(1, QStringLiteral("Home"));
  p.scriptId = scriptId;
  p.order = 0;
  return p;
}

Script script(int64_t id, const char* label) {
  Script s;
  s.id = id;
  s.label = QString::fromUtf8(label);
  s.lastUpdateTime = QDateTime::currentDateTime();
  s.order = id;
  return s;
}

std::vector<sc::Override> pageOverrides(int* scriptsOpened) {
  auto links = std::make_shared<ui::PageLinks>();
  links->scripts = [scriptsOpened]() -> tk::ViewPtr {
    ++*scriptsOpened;
    return ui::baseScaffold(QStringLiteral("Scripts screen"), tk::SizedBox::expand());
  };
  return {sc::overrideWithValue(ui::pageLinksProvider, ui::PageLinksPtr(links)),
          sc::overrideWithValue(clashConfigProvider(1), ClashConfig{})};
}

std::optional<int64_t> storedScript(views::testing::DbRig& r) {
  return r.onDb([](db::Database& d) { return d.profilesDao().query().value(0).scriptId; });
}

TEST(ExtendPage, ScriptChoiceAndTheWayToTheScriptsPage) {
  int opened = 0;
  struct Case {
    const char* name;
    std::optional<int64_t> stored;
    QList<Script> scripts;
    const char* shown;
  } cases[] = {
      {"no scripts", std::nullopt, {}, "None"},
      {"chosen", 7, {script(7, "Rewrite"), script(8, "Other")}, "Rewrite"},
      {"deleted", 9, {script(7, "Rewrite")}, "None"},
  };
  for (const Case& c : cases) {
    views::testing::DbRig r({800, 700}, [&c](db::Database& d) {
      d.profilesDao().put(withScript(c.stored));
      for (const Script& s : c.scripts) d.scriptsDao().put(s);
    }, pageOverrides(&opened));
    r.show(tk::mk<ExtendView>(1));
    EXPECT_TRUE(r.t.exists(byText("Extend"))) << c.name;
    EXPECT_TRUE(r.t.exists(byText("Extend script"))) << c.name;
    EXPECT_TRUE(r.t.exists(byText(c.shown))) << c.name;
    EXPECT_FALSE(r.t.exists(byText("Apply now"))) << c.name;  // not the current profile
    EXPECT_EQ(storedScript(r), c.stored) << c.name;           // a stale id stays until chosen again
    r.save(QStringLiteral("extend-") + c.name);
  }

  // Choosing None clears the stored id; the open row reaches the scripts page through the links.
  views::testing::DbRig r({800, 700}, [](db::Database& d) {
    d.profilesDao().put(withScript(7));
    d.scriptsDao().put(script(7, "Rewrite"));
  }, pageOverrides(&opened));
  r.show(tk::mk<ExtendView>(1));
  r.t.tap(byText("Rewrite"));
  r.settle();
  auto nones = r.t.elements(byText("None"));
  ASSERT_FALSE(nones.empty());
  tk::Element* none = nones.back();
  r.t.tap(tk::test::byPredicate([none](tk::Element* e) { return e == none; }));
  r.settle();
  EXPECT_EQ(storedScript(r), std::nullopt);
  r.t.tap(byText("Go to script configuration"));
  r.settle();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(r.t.exists(byText("Scripts screen")));
}

// The added rules stand in a titled section of their own under the script section: the header
// keeps a section's top space, and its note sits under the title as the header's subtitle.
TEST(ExtendPage, TheAddedRulesHeaderStandsApartFromTheScriptSection) {
  int opened = 0;
  for (const views::testing::PageLook look : {views::testing::PageLook{tessel::Brightness::light, false},
                                              views::testing::PageLook{tessel::Brightness::dark, false},
                                              views::testing::PageLook{tessel::Brightness::light, true},
                                              views::testing::PageLook{tessel::Brightness::dark, true}}) {
    SCOPED_TRACE(look.suffix().toStdString());
    views::testing::DbRig r({800, 700}, [](db::Database& d) { d.profilesDao().put(withScript(std::nullopt)); },
                            pageOverrides(&opened));
    r.show(tk::mk<ExtendView>(1), look);
    const tk::Rect above = r.t.globalRect(byText("Go to script configuration"));
    const tk::Rect title = r.t.globalRect(byText("Added rules"));
    const tk::Rect note = r.t.globalRect(byText("Inserted after the script runs, ahead of the profile's rules"));
    EXPECT_GE(title.top - above.bottom, 35) << "the header lost its section space";
    EXPECT_NEAR(note.top - title.bottom, 2, 1) << "the note is the header's subtitle";
    EXPECT_DOUBLE_EQ(note.left, title.left);
    r.save(QStringLiteral("extend-added-rules") + look.suffix());
  }
}

}  // namespace
}  // namespace ks::views
