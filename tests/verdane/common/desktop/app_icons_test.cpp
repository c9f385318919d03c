/*
 * Checks how AppIconSource turns icon keys into images, on virtual time and with a scripted
 * loader. Each test hands FakeRenderer::loader() to the source, asks for icons and lets valueOf
 * advance the loop until the futures end. The renderer's list of keys and its peak count then tell
 * how often, in what order and how many at a time the source rendered. The loader keeps a pointer
 * to its renderer, so the renderer is declared before the source and outlives it.
 */
#include "verdane/common/desktop/app_icons.h"
#include "tests/support/log_capture.h"
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::desktop;

namespace {

// Renders icon files after 50 ms of virtual time; "broken" fails, "plain" has no icon, "torn"
// writes a file that is no image.
struct FakeRenderer {
  QTemporaryDir dir;
  QStringList renders;
  int running = 0, maxRunning = 0;
  std::function<void(const QString&)> onDone;  // just before a render returns
  AppIconSource::LoadIconFile loader() {
    return [this](const QString& key) -> QCoro::Task<std::optional<QString>> {
      renders << key;
      // Counted before the sleep and released after it, so renders that overlap in virtual time
      // show up in the peak.
      maxRunning = std::max(maxRunning, ++running);
      co_await rt::sleep(50);
      --running;
      if (onDone) onDone(key);
      if (key == "broken") throw std::runtime_error("no icon resource");
      if (key == "plain") co_return std::nullopt;
      // The loader itself succeeds here; the failure comes only when the source reads the file.
      if (key == "torn") {
        QString path = dir.filePath("torn.png");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("not an image");
        co_return path;
      }
      QImage image(4, 4, QImage::Format_ARGB32);
      // The default icon, asked for with the empty key, is gray and so differs from the blue ones.
      image.fill(key.isEmpty() ? Qt::gray : Qt::blue);
      QString path = dir.filePath(QString::number(qHash(key)) + ".png");
      image.save(path);
      co_return path;
    };
  }
};

IconImage valueOf(rt::TestLoop& loop, const rt::Future<IconImage>& f) {
  // At most 100 steps of 10 ms, one virtual second, while a single render takes 50 ms.
  for (int i = 0; i < 100 && !f.isDone(); ++i) loop.advance(10);
  EXPECT_TRUE(f.isDone());
  return f.get();
}

TEST(AppIcons, LoadsAreSharedCachedAndFallBackToTheDefault) {
  rt::TestLoop loop;
  kstest::LogCapture logs;
  FakeRenderer renderer;
  AppIconSource source(renderer.loader());
  auto a = source.getPackageIcon("/usr/bin/app");
  // Asked before the loop advances, so the first request is still under way and both must share
  // one render.
  auto b = source.getPackageIcon("/usr/bin/app");
  IconImage app = valueOf(loop, a);
  ASSERT_TRUE(app);
  EXPECT_EQ(valueOf(loop, b), app);
  EXPECT_EQ(renderer.renders.count("/usr/bin/app"), 1);

  IconImage defaultIcon = valueOf(loop, source.getPackageIcon(""));
  ASSERT_TRUE(defaultIcon);
  for (const char* key : {"broken", "plain", "torn"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(valueOf(loop, source.getPackageIcon(key)), defaultIcon);
    EXPECT_EQ(valueOf(loop, source.getOwnPackageIcon(key)), nullptr);
    // Two levels: the outer value says the key has been answered, the null image inside that it
    // has no icon of its own. A key never asked for has no outer value.
    ASSERT_TRUE(source.getCachedOwnPackageIcon(key));
    EXPECT_EQ(*source.getCachedOwnPackageIcon(key), nullptr);
    EXPECT_EQ(valueOf(loop, source.getPackageIcon(key)), defaultIcon);
    EXPECT_EQ(renderer.renders.count(key), 1) << "a failed render is not retried";
  }
  EXPECT_TRUE(logs.has("app icon broken: no icon resource"));
  EXPECT_TRUE(logs.has("app icon torn: ")) << "an unreadable icon file is a logged failure";
  EXPECT_FALSE(logs.has("app icon plain")) << "no icon is no failure";
  EXPECT_EQ(valueOf(loop, source.getOwnPackageIcon("/usr/bin/app")), app);
  int before = renderer.renders.size();
  EXPECT_EQ(valueOf(loop, source.getOwnPackageIcon("")), nullptr);
  EXPECT_EQ(renderer.renders.size(), before) << "the empty key makes no render";
  EXPECT_FALSE(source.getCachedOwnPackageIcon("/never/asked"));
}

TEST(AppIcons, AtMostEightRendersRunAtOnce) {
  rt::TestLoop loop;
  FakeRenderer renderer;
  AppIconSource source(renderer.loader());
  std::vector<rt::Future<IconImage>> all;
  for (int i = 0; i < 20; ++i) all.push_back(source.getPackageIcon(QStringLiteral("/bin/p%1").arg(i)));
  for (auto& f : all) EXPECT_TRUE(valueOf(loop, f));
  // Equality also proves that the limit is reached, so the 20 requests must outnumber kMaxRenders.
  EXPECT_EQ(renderer.maxRunning, AppIconSource::kMaxRenders);
  EXPECT_EQ(renderer.renders.size(), 20);
}

// A request that arrives while renders wait queues behind them, even in the moment a finished
// render frees its slot, so the limit holds and the waiters keep their turn.
TEST(AppIcons, ANewcomerNeverOvertakesAWaitingRender) {
  rt::TestLoop loop;
  FakeRenderer renderer;
  AppIconSource source(renderer.loader());
  std::optional<rt::Future<IconImage>> late;
  renderer.onDone = [&](const QString& key) {
    // The microtask puts the new request right after the render's last step, about when its slot
    // is handed on, while later keys still wait.
    if (key == "/bin/p0") rt::microtask([&] { late = source.getPackageIcon("/bin/late"); });
  };
  std::vector<rt::Future<IconImage>> all;
  for (int i = 0; i < 10; ++i) all.push_back(source.getPackageIcon(QStringLiteral("/bin/p%1").arg(i)));
  for (auto& f : all) EXPECT_TRUE(valueOf(loop, f));
  ASSERT_TRUE(late);
  EXPECT_TRUE(valueOf(loop, *late));
  EXPECT_EQ(renderer.maxRunning, AppIconSource::kMaxRenders);
  // Being last in the start order shows that the waiting keys went first.
  EXPECT_EQ(renderer.renders.last(), QStringLiteral("/bin/late"));
}

}  // namespace
