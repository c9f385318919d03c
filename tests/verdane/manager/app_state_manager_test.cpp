// The app state manager and the safe-mode ribbon: the shown flag follows the lifecycle, group and
// icon-set icons are warmed when they change, and every screen carries the ribbon, at the top end
// corner, exactly while safe mode is on.
#include "tests/support/gallery.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "tests/support/stored_icon_set.h"
#include "verdane/database/app_database.h"
#include "verdane/manager/app_state_manager.h"
#include "verdane/models/app/settings/vpn_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/lists_stored.h"
#include "verdane/providers/runtime_state.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace ks;
using tk::test::Tester;

namespace {

// Plain opaque white, so a reddish pixel in the ribbon test cannot come from the page.
tk::ViewPtr page() { return tk::SizedBox::expand(tk::mk<tk::ColoredBox>(tk::Color::fromARGB32(0xFFFFFFFF))); }

TEST(AppStateManager, TheShownFlagFollowsTheLifecycle) {
  sc::Container root;
  Tester t({400, 300});
  t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<AppStateManager>(page()), &root));
  t.loop().runUntilIdle();
  EXPECT_TRUE(root.read(appVisibleProvider));
  // The flag starts true, and the rows alternate so that each step has to change it. inactive
  // still counts as shown; hidden and paused do not.
  struct Case {
    tk::AppLifecycleState state;
    bool shown;
  } cases[] = {{tk::AppLifecycleState::hidden, false}, {tk::AppLifecycleState::resumed, true},
               {tk::AppLifecycleState::paused, false}, {tk::AppLifecycleState::inactive, true}};
  for (const Case& c : cases) {
    t.binding().platform().setLifecycleState(c.state);
    t.pump();
    t.loop().runUntilIdle();
    EXPECT_EQ(root.read(appVisibleProvider), c.shown) << tk::toText(c.state).toStdString();
  }
}

TEST(AppStateManager, GroupAndIconSetIconsAreWarmedWhenTheyChange) {
  QList<QStringList> warmed;
  IconPrecachePort port{[&](const QStringList& icons) { warmed << icons; }};
  IconSet set;
  set.id = 1;
  set.icons = {IconSetIcon{QStringLiteral("cover"), QStringLiteral("https://icons.example/cover.png")}};
  // The override holds the address of port, so port must outlive root; it does by being declared
  // first.
  sc::Container root({sc::overrideWithValue(iconPrecachePortProvider, &port),
                      sc::overrideWithValue(iconSetsProvider, QList<IconSet>{set, IconSet{}})});
  Tester t({400, 300});
  t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<AppStateManager>(page()), &root));
  t.loop().runUntilIdle();
  EXPECT_EQ(warmed, QList<QStringList>({{"https://icons.example/cover.png"}})) << "no groups yet; a set without icons adds none";

  warmed.clear();
  Group a, b, c;
  a.name = "A";
  a.icon = "https://icons.example/a.png";
  b.name = "B";  // no icon
  c.name = "C";
  c.icon = "data:image/png;base64,AAAA";
  root.notifier(groupsProvider)->setState({a, b, c});
  t.loop().runUntilIdle();
  // Setting equal groups must not warm again: the expected value holds one list, with the icons of
  // A and C in group order and nothing for B.
  root.notifier(groupsProvider)->setState({a, b, c});  // the same groups again
  t.loop().runUntilIdle();
  EXPECT_EQ(warmed, QList<QStringList>({{"https://icons.example/a.png", "data:image/png;base64,AAAA"}}));
}

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A start over an icon set stored before: the set is read (its cover is warmed) and neither the
// database's file nor its log is written.
TEST(AppStateManager, AStartOverAStoredIconSetReadsItAndWritesNothing) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("database.sqlite"));
  ASSERT_GT(kstest::storeIconSet(file, 60000, QStringLiteral("https://icons.example/cover.png")), 4 << 20);
  const QByteArray stored = contentOf(file);
  QList<QStringList> warmed;
  IconPrecachePort port{[&](const QStringList& icons) { warmed << icons; }};
  db::AppDatabase database([file] { return file; });
  {
    sc::Container root({sc::overrideWithValue(iconPrecachePortProvider, &port), sc::overrideWithValue(appDatabaseProvider, &database)});
    Tester t({400, 300});
    t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<AppStateManager>(page()), &root));
    QElapsedTimer waited;
    waited.start();
    // Both Qt's event loop and the tester's own loop are turned until the icons arrive. Running
    // out of the 20 seconds does not fail by itself; the comparison after the loop then does.
    while (warmed.isEmpty() && waited.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      t.loop().runUntilIdle();
      QThread::msleep(1);
    }
    EXPECT_EQ(warmed, QList<QStringList>({{"https://icons.example/cover.png"}}));
    // Fatal, because the next line dereferences valueOrNone().
    ASSERT_TRUE(root.read(iconSetsProvider).hasValue());
    EXPECT_EQ(root.read(iconSetsProvider).valueOrNone()->first().icons.size(), 60000);
    // Swaps in a bare page, which takes the manager and its scope out of the tree while root still
    // exists.
    t.pumpView(page());
  }
  // Looked at before close(), because SQLite may move the log into the main file and delete it
  // when the last connection closes. A missing log has size 0 and passes.
  EXPECT_EQ(QFileInfo(file + QStringLiteral("-wal")).size(), 0) << "the start wrote to the database's log";
  database.close().waitForFinished();
  // Compared after close(), when changes left in the log would have reached the file. EXPECT_TRUE
  // keeps megabytes of content out of the failure text, which EXPECT_EQ would print.
  EXPECT_TRUE(contentOf(file) == stored) << "the start wrote to the database's file";
}

// Reddish pixels in a box of the picture.
int reddish(const QImage& img, QRect box) {
  int n = 0;
  // QRect::bottom() and right() are the last row and column inside the box, hence <=. QRect(330,
  // 0, 70, 70) spans x 330 to 399, the last column of a picture 400 pixels wide.
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c(img.pixel(x, y));
      // Red has to lead both other channels by more than 40: (200, 60, 60) counts, while white and
      // greys have equal channels and do not.
      if (c.red() > c.green() + 40 && c.red() > c.blue() + 40) ++n;
    }
  return n;
}

TEST(AppEnvManager, SafeModeMarksTheTopEndCornerOnly) {
  for (bool safe : {false, true}) {
    SCOPED_TRACE(safe ? "safe mode" : "normal");
    sc::Container root({sc::overrideWithValue(safeModeProvider, safe)});
    Tester t({400, 300});
    t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<AppEnvManager>(page()), &root));
    const QImage img = t.renderToImage();
    if (safe) img.save(QDir(kstest::galleryRoot()).filePath("kestrova-safe-mode-ribbon.png"));  // for a look by eye
    EXPECT_EQ(t.exists(tk::test::bySemanticsLabel(QStringLiteral("SAFE MODE"))), safe);
    // One check for both modes: with safe mode on, more than 300 of the box's 4900 pixels must be
    // reddish; without it, at most 300.
    EXPECT_EQ(reddish(img, QRect(330, 0, 70, 70)) > 300, safe);
    EXPECT_EQ(reddish(img, QRect(0, 0, 330, 300)), 0) << "nothing beside the corner";
  }
}

}  // namespace
