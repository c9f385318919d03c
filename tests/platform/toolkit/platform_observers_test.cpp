// Platform observers: brightness, text scale, locales and the life-cycle reach observers and the
// media data; a font change lays text out again; the hero controller hears the navigator.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/hero.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/navigator.h"
#include "platform/toolkit/widgets/routes.h"
#include "platform/toolkit/widgets/text.h"
#include <QLocale>
#include <gtest/gtest.h>
#include <vector>

using namespace tk;
using tk::test::Tester;

namespace {

// Writes each callback down as one text in order of arrival, so a test can compare a whole
// sequence with one list.
struct Recorder : PlatformObserver {
  std::vector<QString> heard;
  PlatformDispatcher* d = nullptr;
  PlatformObserver* removeOnNext = nullptr;
  void note(QString s) {
    heard.push_back(std::move(s));
    // Runs inside the dispatcher's own notification, which is how a removal in mid-dispatch is
    // produced. The pointer is not reset, so every later callback asks for the removal again.
    if (removeOnNext && d) d->removeObserver(removeOnNext);
  }
  void didChangePlatformBrightness() override { note("brightness"); }
  void didChangeTextScaleFactor() override { note("scale"); }
  // Only the first locale is noted; for an empty list, value(0) gives a default QLocale instead of
  // reading out of range.
  void didChangeLocales(const QList<QLocale>& l) override { note("locales " + l.value(0).name()); }
  void didChangeAppLifecycleState(AppLifecycleState s) override { note("life " + toText(s)); }
  void didChangeFonts() override { note("fonts"); }
};

TEST(PlatformObservers, ChangesReachObserversOnceAndEqualValuesNobody) {
  PlatformDispatcher d;
  Recorder a, b;
  d.addObserver(&a);
  d.addObserver(&b);
  EXPECT_FALSE(d.lifecycleState().has_value());  // not yet reported
  d.setBrightness(PlatformBrightness::dark);
  d.setBrightness(PlatformBrightness::dark);
  d.setTextScaleFactor(1.5);
  d.setTextScaleFactor(-1);  // refused
  d.setLocales({QLocale("fr_FR")});
  // The state is accepted with or without its enum prefix. An unknown text returns false, and no
  // observer hears of it.
  EXPECT_TRUE(d.handleLifecycleMessage("AppLifecycleState.hidden"));
  EXPECT_TRUE(d.handleLifecycleMessage("resumed"));
  EXPECT_FALSE(d.handleLifecycleMessage("asleep"));
  d.notifyFontsChanged();
  // Nine calls leave six entries: the repeated dark, the scale of -1 and the text "asleep" add
  // nothing.
  std::vector<QString> want{"brightness", "scale", "locales fr_FR", "life hidden", "life resumed", "fonts"};
  EXPECT_EQ(a.heard, want);
  EXPECT_EQ(b.heard, want);
  EXPECT_EQ(d.lifecycleState(), AppLifecycleState::resumed);
  // An observer removed during a dispatch is not called for it.
  a.d = &d;
  // a was added before b, so it is called while b's turn is still to come. It then holds seven
  // entries and b stays at six.
  a.removeOnNext = &b;
  d.setBrightness(PlatformBrightness::light);
  EXPECT_EQ(a.heard.size(), want.size() + 1);
  EXPECT_EQ(b.heard.size(), want.size());
}

TEST(PlatformObservers, LifecycleTextsRoundTrip) {
  // The states are listed by hand, so one added to the enum is covered only when it is added here
  // too.
  for (auto s : {AppLifecycleState::resumed, AppLifecycleState::inactive, AppLifecycleState::hidden,
                 AppLifecycleState::paused, AppLifecycleState::detached})
    EXPECT_EQ(lifecycleStateFromText(toText(s)), s);
}

// Reads the brightness and text scale aspects of the media data.
struct MediaReader : StatelessView {
  // Points at the test's own counter, because build() is const and the view cannot count in a
  // plain member.
  int* builds;
  explicit MediaReader(int* b) : builds(b) {}
  ViewPtr build(BuildContext& ctx) const override {
    ++*builds;
    bool dark = MediaQuery::brightnessOf(ctx) == MediaQueryData::Brightness::dark;
    double scale = MediaQuery::textScalerOf(ctx).textScaleFactor();
    // QString::number drops a trailing zero fraction, so a scale of 2.0 shows as "2" and 1.5 as
    // "1.5".
    return mk<Text>(QString(dark ? "dark" : "light") + " " + QString::number(scale));
  }
};

TEST(PlatformObservers, BrightnessAndTextScaleFlowIntoTheMediaData) {
  Tester t;
  int builds = 0;
  t.pumpView(mk<MediaReader>(&builds));
  EXPECT_TRUE(t.exists(test::byText("light 1")));
  t.binding().platform().setBrightness(PlatformBrightness::dark);
  t.pump();
  EXPECT_TRUE(t.exists(test::byText("dark 1")));
  t.binding().platform().setTextScaleFactor(2.0);
  t.pump();
  EXPECT_TRUE(t.exists(test::byText("dark 2")));
  int before = builds;
  t.binding().platform().setLocales({QLocale("ja_JP")});  // not read here: no rebuild
  t.pump();
  EXPECT_EQ(builds, before);
  // The tester's settings go the same way, so observers hear them too.
  Recorder r;
  // Added only now, so the recorder misses the changes above and its list starts with the tester's
  // own settings.
  t.binding().platform().addObserver(&r);
  // Both settings differ from the current dark and 2; an equal value would not be announced, and
  // the list below would come up short.
  t.setBrightness(MediaQueryData::Brightness::light);
  t.setTextScale(1.5);
  t.pump();
  EXPECT_EQ(r.heard, (std::vector<QString>{"brightness", "scale"}));
  EXPECT_TRUE(t.exists(test::byText("light 1.5")));
  // The dispatcher was given the address of a local that is destroyed before the tester, so it has
  // to be taken out first.
  t.binding().platform().removeObserver(&r);
}

TEST(PlatformObservers, AFontChangeLaysTextOutAgain) {
  Tester t;
  t.pumpView(mk<Text>("Measured once"));
  // A further frame with nothing changed sets the baseline of zero layouts, so those counted later
  // come from the font notice alone.
  t.pump();
  EXPECT_EQ(t.binding().lastFrameStats().layouts, 0);
  t.binding().platform().notifyFontsChanged();
  t.pump();
  EXPECT_GT(t.binding().lastFrameStats().layouts, 0);
}

TEST(Hero, TheControllerHearsTheNavigatorAndFliesNothing) {
  Tester t;
  HeroController hero;
  auto key = globalKey<NavigatorState>();
  auto nav = mk<Navigator>();
  nav->key = key;
  // This entry is what lets the controller hear pushes and pops; the scope further down only makes
  // it available to lookups.
  nav->observers.push_back(&hero);
  nav->onGenerateRoute = [](const RouteSettings& s) -> RoutePtr {
    return std::make_shared<PageRouteBuilder>(
        [name = s.name](BuildContext&, Animation*, Animation*) -> ViewPtr { return mk<Text>("page " + name); }, s);
  };
  HeroController* found = nullptr;
  // The lookup needs a context below the scope, so a builder makes it there and then hands back
  // the navigator prepared above.
  auto probe = mk<Builder>([&found, nav](BuildContext& ctx) -> ViewPtr {
    found = HeroControllerScope::of(ctx);
    return nav;
  });
  t.pumpView(mk<HeroControllerScope>(&hero, probe));
  EXPECT_EQ(found, &hero);
  // Showing the first route may already have been counted, so the test measures from here: one
  // push and one pop make two more.
  int initial = hero.transitionsHeard();
  key->currentState()->pushNamed("/next");
  // Lets the push transition finish before the pop starts, so the two are heard as separate
  // transitions.
  t.pumpAndSettle();
  key->currentState()->pop();
  t.pumpAndSettle();
  EXPECT_EQ(hero.transitionsHeard(), initial + 2);
  EXPECT_EQ(hero.flightsStarted(), 0);
  hero.dispose();
  EXPECT_TRUE(hero.disposed());
}

}  // namespace
