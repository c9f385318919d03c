// The window header: a 32-pixel bar over the top of the content with four labelled caption
// buttons whose glyphs and tooltips follow the window's state, the close button in the error
// colours while hovered, the drag area moving and maximising the window, and an opaque bar in
// the mobile view.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "tests/verdane/providers/fake_system_ports.h"
#include "tests/verdane/ui/app_harness.h"
#include "tessel_ui/surfaces/surface.h"
#include "verdane/manager/window_header.h"
#include "verdane/manager/init_error_app.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "tests/support/log_capture.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/runtime_state.h"
#include <gtest/gtest.h>

using namespace ks;
using kstest::FakePorts;
using tk::test::Tester;
namespace test = tk::test;

namespace {

// The native window as the header sees it: answers from flags, calls recorded, signals sent by the test.
struct FakeCaptionWindow {
  bool onTop = false, maximized = false, fullScreen = false;
  std::optional<QString> refuse;  // every call fails with this text
  QStringList calls;
  rt::StreamController<hostlink::WindowSignal> events{true};

  WindowCaptionPort port() {
    WindowCaptionPort p;
    auto answer = [this](const bool* v) { return [v]() -> QCoro::Task<bool> { co_return *v; }; };
    p.isAlwaysOnTop = answer(&onTop);
    p.isMaximized = answer(&maximized);
    p.isFullScreen = answer(&fullScreen);
    auto record = [this](QString name) {
      return [this, name]() -> QCoro::Task<void> {
        calls << name;
        if (refuse) throw AppException(QStringLiteral("window"), *refuse);
        co_return;
      };
    };
    p.setAlwaysOnTop = [this](bool v) -> QCoro::Task<void> {
      calls << QStringLiteral("setAlwaysOnTop %1").arg(v);
      if (refuse) throw AppException(QStringLiteral("window"), *refuse);
      onTop = v;
      co_return;
    };
    p.setFullScreen = [this](bool v) -> QCoro::Task<void> {
      calls << QStringLiteral("setFullScreen %1").arg(v);
      co_return;
    };
    p.maximize = record("maximize");
    p.unmaximize = record("unmaximize");
    p.minimize = record("minimize");
    p.startDragging = record("startDragging");
    p.windowSignals = std::make_shared<desktop::WindowSignalHub>([this] { return events.stream(); });
    return p;
  }
};

class WindowHeaderTest : public ::testing::Test {
 protected:
  void show(tessel::Brightness brightness = tessel::Brightness::light, tk::Size size = {900, 300}) {
    container = std::make_unique<sc::Container>(
        std::vector<sc::Override>{sc::overrideWithValue(systemPortsProvider, static_cast<SystemPorts*>(&ports))});
    keep = container->listen(appSettingProvider, [](const auto&, const auto&) {});
    container->notifier(viewSizeProvider)->setValue(ViewSize{size.width, size.height});
    t.setSize(size);
    const auto port = window.port();
    // A page in a colour of its own, so that the picture shows where the content starts.
    auto page = tk::mk<tk::ColoredBox>(tk::Color::fromARGB32(0xFF2E7D32));
    auto root = ks::testing::kitRoot(page, std::make_shared<tk::GlobalKey<tk::NavigatorState>>(), brightness, {},
                                 [port](tk::ViewPtr child) { return tk::mk<WindowHeaderContainer>(std::move(child), port); });
    t.pumpView(tk::mk<tk::ProviderScope>(root, container.get()));
    settle();
  }
  void settle() {
    for (int i = 0; i < 4; ++i) {
      t.loop().runUntilIdle();
      t.pumpAndSettle();
    }
  }
  tk::Rect button(const QString& label) { return t.globalRect(test::bySemanticsLabel(label)); }
  const tessel::ColorScheme& scheme(tessel::Brightness b) { return *ks::testing::pinnedTheme(b)->colorScheme(); }

  FakeCaptionWindow window;
  FakePorts ports;
  std::unique_ptr<sc::Container> container;
  sc::Subscription keep;
  Tester t{{900, 300}};
};

}  // namespace

TEST_F(WindowHeaderTest, TheBarLiesOverTheTopAndTheButtonsAre46By32AtTheRightEdge) {
  show();
  const QImage shot = t.renderToImage();
  ks::testing::saveToGallery(shot, "window-header-light");
  const auto& s = scheme(tessel::Brightness::light);
  // The bar: the chrome colour over its left part; the page starts right below it.
  EXPECT_GT(test::fractionMatching(shot, tk::Rect::fromLTWH(0, 4, 500, 24), tessel::chromeSurfaceOf(s)), 0.95);
  EXPECT_GT(test::fractionMatching(shot, tk::Rect::fromLTWH(0, 33, 900, 200), tk::Color::fromARGB32(0xFF2E7D32)), 0.99);

  // Left to right at the right edge, each exactly 46 x 32, full height.
  const QStringList labels{"Pin window", "Minimize", "Maximize", "Close"};
  double x = 900 - 4 * 46;
  for (const QString& label : labels) {
    const tk::Rect r = button(label);
    EXPECT_DOUBLE_EQ(r.left, x) << label.toStdString();
    EXPECT_DOUBLE_EQ(r.top, 0) << label.toStdString();
    EXPECT_DOUBLE_EQ(r.width(), 46) << label.toStdString();
    EXPECT_DOUBLE_EQ(r.height(), 32) << label.toStdString();
    x += 46;
  }
  const QString tree = t.dumpSemanticsTree();
  EXPECT_GE(tree.count("button"), 4) << tree.toStdString();
}

TEST_F(WindowHeaderTest, GlyphsAndTooltipsFollowTheWindowsState) {
  struct Case {
    const char* name;
    bool onTop, maximized, fullScreen;
    std::vector<hostlink::WindowSignal> sent;
    QString pin, restore;
  };
  using S = hostlink::WindowSignal;
  const std::vector<Case> cases = {
      {"normal", false, false, false, {}, "Pin window", "Maximize"},
      {"pinned at creation", true, false, false, {}, "Unpin window", "Maximize"},
      {"maximised at creation", false, true, false, {}, "Pin window", "Restore down"},
      {"full screen wins over maximised", false, true, true, {}, "Pin window", "Exit full screen"},
      {"maximised later", false, false, false, {S::maximize}, "Pin window", "Restore down"},
      {"full screen later, then left", false, false, false, {S::enterFullScreen, S::leaveFullScreen}, "Pin window",
       "Maximize"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window = FakeCaptionWindow();
    window.onTop = c.onTop, window.maximized = c.maximized, window.fullScreen = c.fullScreen;
    show();
    for (auto s : c.sent) window.events.add(s);
    settle();
    EXPECT_TRUE(t.exists(test::bySemanticsLabel(c.pin)));
    EXPECT_TRUE(t.exists(test::bySemanticsLabel(c.restore)));
    EXPECT_TRUE(t.exists(test::bySemanticsLabel("Minimize")));
    EXPECT_TRUE(t.exists(test::bySemanticsLabel("Close")));
    ks::testing::saveToGallery(t.renderToImage(), QStringLiteral("window-header-%1").arg(QString(c.name).replace(' ', '-')));
    t.pumpView(tk::SizedBox::shrink());
    container.reset();
  }
}

TEST_F(WindowHeaderTest, TheButtonsAndTheDragAreaDriveTheWindow) {
  show();
  t.tap(test::bySemanticsLabel("Pin window"));
  settle();
  EXPECT_TRUE(window.onTop);
  EXPECT_TRUE(t.exists(test::bySemanticsLabel("Unpin window"))) << "the toggle reads the pin back";

  t.tap(test::bySemanticsLabel("Minimize"));
  settle();
  EXPECT_EQ(window.calls.last(), "minimize");

  t.tap(test::bySemanticsLabel("Maximize"));
  settle();
  EXPECT_EQ(window.calls.last(), "maximize");
  window.maximized = true;
  window.events.add(hostlink::WindowSignal::maximize);
  settle();
  t.tap(test::bySemanticsLabel("Restore down"));
  settle();
  EXPECT_EQ(window.calls.last(), "unmaximize");

  // In full screen a double click on the bar leaves full screen rather than maximising.
  window.fullScreen = true;
  window.calls.clear();
  const tk::Offset onBar{200, 16};
  t.tapAt(onBar);
  t.loop().advance(50);
  t.tapAt(onBar);
  settle();
  t.loop().advance(500);
  settle();
  EXPECT_EQ(window.calls, QStringList{"setFullScreen 0"});

  // Pressing and moving on the bar hands the move to the system.
  window.calls.clear();
  t.dragFrom(onBar, {60, 20}, tk::PointerDeviceKind::mouse);
  settle();
  EXPECT_EQ(window.calls, QStringList{"startDragging"});

  // Close runs the close road: with minimise-on-exit off it exits.
  AppSettingProps settings = container->read(appSettingProvider);
  settings.minimizeOnExit = false;
  container->notifier(appSettingProvider)->setValue(settings);
  t.tap(test::bySemanticsLabel("Close"));
  settle();
  t.loop().advance(10'000);
  settle();
  EXPECT_EQ(ports.forceExits, 1) << ports.events.join(", ").toStdString();
}

// A window function that fails goes on out of its button to the app's error report (the line
// "exception: … stack: …"), for each kind of button, and the buttons show the state as it was.
TEST_F(WindowHeaderTest, AWindowFunctionsFailureReachesTheAppsErrorReport) {
  show();
  kstest::LogCapture warnings(LogLevel::warning);
  const tk::ErrorReporter::Handler previous = tk::ErrorReporter::setHandler({});
  installToolkitErrorLog();
  window.refuse = QStringLiteral("refused by the window system");
  const char* buttons[] = {"Minimize", "Maximize", "Pin window"};
  for (const char* label : buttons) {
    SCOPED_TRACE(label);
    warnings.lines.clear();
    t.tap(test::bySemanticsLabel(label));
    settle();
    ASSERT_EQ(warnings.lines.size(), 1) << warnings.lines.join('\n').toStdString();
    EXPECT_TRUE(warnings.lines[0].startsWith(QStringLiteral("[APP] exception: refused by the window system stack: ")))
        << warnings.lines[0].toStdString();
  }
  EXPECT_FALSE(window.onTop);
  EXPECT_TRUE(t.exists(test::bySemanticsLabel("Pin window"))) << "a failed pin changed the caption state";
  EXPECT_TRUE(t.exists(test::bySemanticsLabel("Maximize")));
  tk::ErrorReporter::setHandler(previous);
  rt::setUncaughtErrorSink({});
}

TEST_F(WindowHeaderTest, TheCloseButtonTurnsToTheErrorColoursWhileHovered) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    SCOPED_TRACE(b == tessel::Brightness::dark ? "dark" : "light");
    show(b);
    const auto& s = scheme(b);
    const tk::Rect close = button("Close");
    QImage shot = t.renderToImage();
    EXPECT_LT(test::fractionMatching(shot, close.deflate(4), s.error), 0.05) << "not red before the hover";
    t.hover(close.center());
    settle();
    shot = t.renderToImage();
    ks::testing::saveToGallery(shot, b == tessel::Brightness::dark ? "window-header-dark-close-hovered"
                                                               : "window-header-light-close-hovered");
    // The error fill behind an onError cross.
    EXPECT_GT(test::fractionMatching(shot, close.deflate(2), s.error), 0.8);
    int glyph = 0;
    double nearest = 10;
    for (int y = int(close.top) + 8; y < int(close.bottom) - 8; ++y)
      for (int x = int(close.left) + 14; x < int(close.right) - 14; ++x)
      {
        // The thin cross blends with the fill: count what stands out of it, and how near onError it gets.
        const tk::Color p = test::pixelAt(shot, tk::Offset(x, y));
        auto distance = [&p](const tk::Color& c) {
          return std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b);
        };
        glyph += distance(s.error) > 0.3;
        nearest = std::min(nearest, distance(s.onError));
      }
    EXPECT_GT(glyph, 6) << "the cross is drawn";
    const double fillToGlyph = std::abs(s.error.r - s.onError.r) + std::abs(s.error.g - s.onError.g) +
                               std::abs(s.error.b - s.onError.b);
    EXPECT_LT(nearest, fillToGlyph / 2) << "the cross is drawn in onError";
    // Its neighbour keeps the bar's colours.
    EXPECT_LT(test::fractionMatching(shot, button("Maximize").deflate(4), s.error), 0.05);
    t.hover({10, 200});
    settle();
    t.pumpView(tk::SizedBox::shrink());
    container.reset();
  }
}

// The pin's hover overlay is round: its corners keep the bar's colour, where a square button's
// overlay reaches its corners.
TEST_F(WindowHeaderTest, ThePinsHoverOverlayIsRound) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    SCOPED_TRACE(b == tessel::Brightness::dark ? "dark" : "light");
    show(b);
    struct Case {
      const char* label;
      bool round;
    };
    for (const Case& c : {Case{"Pin window", true}, Case{"Minimize", false}}) {
      const tk::Rect r = button(c.label);
      const tk::Color restingCorner = test::pixelAt(t.renderToImage(), tk::Offset(r.left + 2, r.top + 2));
      t.hover(r.center());
      settle();
      const QImage shot = t.renderToImage();
      ks::testing::saveToGallery(shot, QStringLiteral("window-header-%1-%2-hovered")
                                           .arg(b == tessel::Brightness::dark ? "dark" : "light", c.round ? "pin" : "minimize"));
      auto differs = [](const tk::Color& a, const tk::Color& z) {
        return std::abs(a.r - z.r) + std::abs(a.g - z.g) + std::abs(a.b - z.b) > 0.004;
      };
      const tk::Color corner = test::pixelAt(shot, tk::Offset(r.left + 2, r.top + 2));
      const tk::Color middle = test::pixelAt(shot, tk::Offset(r.center().dx, r.top + 4));
      EXPECT_TRUE(differs(middle, restingCorner)) << c.label << ": the overlay shows";
      EXPECT_EQ(differs(corner, restingCorner), !c.round) << c.label;
      t.hover({10, 200});
      settle();
    }
    t.pumpView(tk::SizedBox::shrink());
    container.reset();
  }
}

TEST_F(WindowHeaderTest, ABlurShowsTheBackdropThroughExceptInTheMobileView) {
  struct Case {
    const char* name;
    double width;
    bool translucent;
  };
  for (const Case c : {Case{"desktop with blur", 900, true}, Case{"mobile with blur", 420, false}}) {
    SCOPED_TRACE(c.name);
    show(tessel::Brightness::light, {c.width, 300});
    container->notifier(windowBlurProvider)->setValue(0.5);
    settle();
    const auto& s = scheme(tessel::Brightness::light);
    const QImage shot = t.renderToImage();
    ks::testing::saveToGallery(shot, QStringLiteral("window-header-%1").arg(QString(c.name).replace(' ', '-')));
    const tk::Color probe = test::pixelAt(shot, {40, 12});
    if (c.translucent) {
      // Half the chrome colour over a transparent surface: far from the opaque chrome.
      EXPECT_FALSE(test::colorsClose(probe, tessel::chromeSurfaceOf(s), 0.02));
    } else {
      EXPECT_TRUE(test::colorsClose(probe, tessel::chromeSurfaceOf(s), 0.02));
    }
    t.pumpView(tk::SizedBox::shrink());
    container.reset();
  }
}
