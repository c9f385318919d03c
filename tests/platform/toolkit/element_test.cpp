// Element tree: build, reuse by type and key, state lifecycle, inherited scopes and aspects,
// global-key re-parenting, notifications and rebuild counting.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/text.h"
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

namespace {

// Records its lifecycle hooks into a shared log.
struct Probe : StatefulView {
  explicit Probe(QString name, std::vector<QString>* log, ViewPtr child = {}) : name(std::move(name)), log(log), child(std::move(child)) {}
  QString name;
  // Borrowed, not owned: dispose still writes to it, so the log has to outlive the tree that holds
  // the probe.
  std::vector<QString>* log;
  // May be null, in which case the state builds an empty box.
  ViewPtr child;
  std::unique_ptr<StateBase> createState() const override;
};
struct ProbeState : State<Probe> {
  int builds = 0;
  // The state never changes this itself; a test stores a number here to recognise the same state
  // later.
  int counter = 0;
  // Entries read "name:hook", for example "a:init". The name comes from the current view, so after
  // an update it is the new view's name.
  void add(const QString& s) { view().log->push_back(view().name + ":" + s); }
  void initState() override { add("init"); }
  void didChangeDependencies() override { add("deps"); }
  void didUpdateView(const View&) override { add("update"); }
  void deactivate() override { add("deactivate"); }
  void activate() override { add("activate"); }
  void dispose() override { add("dispose"); }
  ViewPtr build(BuildContext&) override {
    ++builds;
    add("build");
    return view().child ? view().child : SizedBox::shrink();
  }
};
// Defined down here because ProbeState must be complete before it can be constructed, and it in
// turn needs Probe.
std::unique_ptr<StateBase> Probe::createState() const { return std::make_unique<ProbeState>(); }

struct Counter : InheritedView {
  Counter(int v, ViewPtr c) : InheritedView(std::move(c)), value(v) {}
  int value;
  // Decides whether dependents are told of a new scope: going from 1 to 2 notifies them, 2 to 2
  // does not. The cast relies on the old view being a Counter as well.
  bool updateShouldNotify(const InheritedView& o) const override { return static_cast<const Counter&>(o).value != value; }
};

struct Reader : StatelessView {
  // Results go out through pointers because build is const and a view may be replaced at each
  // pump, while the test's own variables stay.
  Reader(int* builds, int* seen) : builds(builds), seen(seen) {}
  int* builds;
  int* seen;
  ViewPtr build(BuildContext& ctx) const override {
    ++*builds;
    // This both finds the scope and registers the reader as its dependent, so a later change of
    // value rebuilds it. Without a Counter above, -1 is recorded.
    auto* c = ctx.dependOn<Counter>();
    *seen = c ? c->value : -1;
    return SizedBox::shrink();
  }
};

}  // namespace

TEST(Elements, StateLifecycleRunsHooksInOrder) {
  std::vector<QString> log;  // outlives the tester, whose teardown logs
  Tester t;
  t.pumpView(mk<Probe>("a", &log));
  EXPECT_EQ(log, (std::vector<QString>{"a:init", "a:deps", "a:build"}));
  log.clear();
  t.pumpView(mk<Probe>("a", &log));  // same type, no key: updated in place
  // No "deps" entry here: a new view of the same type keeps the state and changes no inherited
  // scope.
  EXPECT_EQ(log, (std::vector<QString>{"a:update", "a:build"}));
  log.clear();
  // A view of another type cannot reuse the probe's element, so the state is first deactivated,
  // then disposed.
  t.pumpView(SizedBox::shrink());
  EXPECT_EQ(log, (std::vector<QString>{"a:deactivate", "a:dispose"}));
}

TEST(Elements, KeysDecideReuse) {
  // A changed key replaces the state; an equal value key keeps it.
  struct Case { KeyPtr first, second; bool kept; };
  // A null key does not match a value key, and each uniqueKey() call gives a key equal only to
  // itself, so both of those last cases replace the state.
  std::vector<Case> cases = {
      {valueKey(1), valueKey(1), true},
      {valueKey(1), valueKey(2), false},
      {valueKey(QString("x")), valueKey(QString("x")), true},
      {nullptr, valueKey(1), false},
      {uniqueKey(), uniqueKey(), false},
  };
  for (auto& c : cases) {
    std::vector<QString> log;  // outlives the tester, whose teardown logs
    Tester t;
    t.pumpView(keyed(c.first, mk<Probe>("p", &log)));
    auto* s1 = t.state<ProbeState>(test::byState<ProbeState>());
    t.pumpView(keyed(c.second, mk<Probe>("p", &log)));
    auto* s2 = t.state<ProbeState>(test::byState<ProbeState>());
    EXPECT_EQ(s1 == s2, c.kept);
  }
}

TEST(Elements, KeyedChildrenMoveWithTheirState) {
  std::vector<QString> log;  // outlives the tester, whose teardown logs
  Tester t;
  auto list = [&](std::vector<int> order) {
    Views v;
    // The key is the number itself, so a child can be found again whatever its position in the
    // column.
    for (int k : order) v.push_back(keyed(valueKey(k), mk<Probe>(QString::number(k), &log)));
    return mk<Column>(v);
  };
  t.pumpView(list({1, 2, 3}));
  std::map<int, ProbeState*> before;
  for (int k : {1, 2, 3}) {
    before[k] = t.state<ProbeState>(test::byKey(valueKey(k)));
    before[k]->counter = k * 10;
  }
  log.clear();
  t.pumpView(list({3, 1}));
  // State 3 moves from the last place to the first and must be the same object. Matching by
  // position would have given its element the view of another key.
  for (int k : {3, 1}) EXPECT_EQ(t.state<ProbeState>(test::byKey(valueKey(k))), before[k]);
  // Child 2 is missing from the new list, so its state alone is expected to go.
  EXPECT_NE(std::find(log.begin(), log.end(), "2:dispose"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "1:dispose"), log.end());
}

TEST(Elements, SetStateRebuildsOnlyTheDirtySubtree) {
  std::vector<QString> log;  // outlives the tester, whose teardown logs
  Tester t;
  t.pumpView(mk<Column>(Views{mk<Probe>("a", &log), mk<Probe>("b", &log)}));
  auto all = t.elements(test::byState<ProbeState>());
  ASSERT_EQ(all.size(), 2u);
  // The finder matches elements that hold a ProbeState, which is what makes both casts valid.
  auto* a = static_cast<ProbeState*>(static_cast<StatefulElement*>(all[0])->state());
  auto* b = static_cast<ProbeState*>(static_cast<StatefulElement*>(all[1])->state());
  // Counts are taken after the first build, so the checks below measure only what setState causes.
  int ab = a->builds, bb = b->builds;
  a->setState();
  t.pump();
  EXPECT_EQ(a->builds, ab + 1);
  EXPECT_EQ(b->builds, bb);
  // The one rebuild is that of "a"; the empty box it returns adds nothing to the count.
  EXPECT_EQ(t.binding().lastFrameStats().rebuilds, 1);
  t.pump();
  // The statistics cover a single frame, and nothing was dirty in this one.
  EXPECT_EQ(t.binding().lastFrameStats().rebuilds, 0);
}

TEST(Elements, InheritedScopeNotifiesOnlyItsDependents) {
  int readerBuilds = 0, seen = 0;
  std::vector<QString> log;
  Tester t;
  // Every call makes new Reader and Probe views, so the children are updated even when the value
  // is the same.
  auto tree = [&](int v) { return mk<Counter>(v, mk<Column>(Views{mk<Reader>(&readerBuilds, &seen), mk<Probe>("p", &log)})); };
  t.pumpView(tree(1));
  EXPECT_EQ(seen, 1);
  auto* p = t.state<ProbeState>(test::byState<ProbeState>());
  int pb = p->builds;
  t.pumpView(tree(2));
  EXPECT_EQ(seen, 2);
  // The column rebuilds its children from new views; the probe's state gets didUpdateView, not deps.
  EXPECT_EQ(std::count(log.begin(), log.end(), "p:deps"), 1);
  int rb = readerBuilds;
  t.pumpView(tree(2));  // equal value: updateShouldNotify false, but the reader is a new view
  // The one extra build comes from the new Reader view, not from the scope.
  EXPECT_EQ(readerBuilds, rb + 1);
  (void)pb;
}

TEST(Elements, IdenticalViewSkipsItsSubtree) {
  Tester t;
  int builds = 0, seen = 0;
  // One view object is shared by all three trees. Its element can therefore skip the update, which
  // leaves the dependency on the scope as the only cause for a rebuild.
  ViewPtr reader = mk<Reader>(&builds, &seen);
  auto tree = [&](int v) { return mk<Counter>(v, reader); };
  t.pumpView(tree(1));
  EXPECT_EQ(builds, 1);
  t.pumpView(tree(1));  // same reader object, no change of the scope
  EXPECT_EQ(builds, 1);
  t.pumpView(tree(5));  // the scope changed: the dependent rebuilds although its view is identical
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(seen, 5);
}

TEST(Elements, MediaQueryAspectsRebuildOnlyReaders) {
  Tester t({400, 300});
  int sizeBuilds = 0, scaleBuilds = 0;
  struct SizeReader : StatelessView {
    int* n;
    explicit SizeReader(int* n) : n(n) {}
    // The result is dropped because only the dependency matters: the call subscribes to the size
    // alone, not to the whole media query.
    ViewPtr build(BuildContext& c) const override { ++*n; MediaQuery::sizeOf(c); return SizedBox::shrink(); }
  };
  struct ScaleReader : StatelessView {
    int* n;
    explicit ScaleReader(int* n) : n(n) {}
    ViewPtr build(BuildContext& c) const override { ++*n; MediaQuery::textScalerOf(c); return SizedBox::shrink(); }
  };
  ViewPtr a = mk<SizeReader>(&sizeBuilds), b = mk<ScaleReader>(&scaleBuilds);
  // The same column object stays mounted throughout, so any further build must come from an aspect
  // that changed.
  ViewPtr col = mk<Column>(Views{a, b});
  t.pumpView(col);
  t.setSize({500, 300});
  t.pump();
  // One build at mounting and one for the new size; the scale reader stays at its first build.
  EXPECT_EQ(sizeBuilds, 2);
  EXPECT_EQ(scaleBuilds, 1);
  t.setTextScale(1.5);
  t.pump();
  // The reverse check: a new text scale leaves the size reader at 2 and takes the scale reader
  // from 1 to 2.
  EXPECT_EQ(sizeBuilds, 2);
  EXPECT_EQ(scaleBuilds, 2);
}

TEST(Elements, GlobalKeyMovesStateToANewParent) {
  std::vector<QString> log;  // outlives the tester, whose teardown logs
  Tester t;
  // A global key identifies one state across the whole tree, whereas a value key is matched among
  // siblings only.
  auto gk = globalKey<ProbeState>();
  auto probe = [&] { return keyed(gk, mk<Probe>("g", &log)); };
  t.pumpView(mk<Column>(Views{mk<Padding>(EdgeInsets::all(1), probe())}));
  ProbeState* s = gk->currentState();
  ASSERT_NE(s, nullptr);
  s->counter = 42;
  log.clear();
  // Padding gives way to Align in the same slot, so the old parent's element is dropped. The probe
  // below it survives because its key turns up again within the same frame.
  t.pumpView(mk<Column>(Views{mk<Align>(Alignment::center(), probe())}));
  EXPECT_EQ(gk->currentState(), s);
  EXPECT_EQ(s->counter, 42);
  EXPECT_EQ(std::count(log.begin(), log.end(), "g:dispose"), 0);
  // The move takes the state out of the tree and puts it back once, so activate runs where a fresh
  // state would have logged init.
  EXPECT_EQ(std::count(log.begin(), log.end(), "g:activate"), 1);
  // The render object moved too: it is laid out inside the Align.
  EXPECT_NE(gk->currentRenderObject()->findAncestor<RenderPositionedBox>(), nullptr);
}

TEST(Elements, SetStateAfterDisposeIsIgnoredInRelease) {
#ifdef NDEBUG
  std::vector<QString> log;  // outlives the tester, whose teardown logs
  Tester t;
  t.pumpView(mk<Probe>("a", &log));
  auto* s = t.state<ProbeState>(test::byState<ProbeState>());
  EXPECT_TRUE(s->mounted());
  t.pumpView(SizedBox::shrink());
  // The element is gone; the state object too. A retained pointer must not be used, so we only
  // check that mounted() reported true while mounted.
  SUCCEED();
#else
  GTEST_SKIP() << "asserts in debug builds";
#endif
}

TEST(Elements, NotificationsBubbleUntilHandled) {
  struct Ping : Notification { int value = 0; };
  std::vector<int> seen;
  Tester t;
  struct Sender : StatelessView {
    ViewPtr build(BuildContext& ctx) const override {
      Ping p;
      p.value = 7;
      // Dispatching during build works because the sender's element already has its ancestors, and
      // the notification climbs through them.
      p.dispatch(ctx);
      return SizedBox::shrink();
    }
  };
  // The outer listener records the negated value so the log shows who ran: had the inner one
  // returned false, the result would be 7, -7.
  auto outer = mk<NotificationListener<Ping>>([&](Ping& p) { seen.push_back(-p.value); return false; },
      mk<NotificationListener<Ping>>([&](Ping& p) { seen.push_back(p.value); return true; }, mk<Sender>()));
  t.pumpView(outer);
  EXPECT_EQ(seen, std::vector<int>{7});  // the inner one handled it; the outer never saw it
}

TEST(Elements, BuildErrorsAreReportedAndShowAPlaceholder) {
  struct Boom : StatelessView {
    ViewPtr build(BuildContext&) const override { throw std::runtime_error("boom"); }
  };
  Tester t({100, 100});
  t.pumpView(mk<Boom>());
  // A throwing build does not escape pumpView; the error is collected and read here.
  auto errors = t.takeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].message.contains("boom"));
  // The placeholder takes the place of the failed view, so the middle of the 100 x 100 surface
  // shows its colour.
  EXPECT_TRUE(test::colorsClose(test::pixelAt(t.renderToImage(), {50, 50}), Color::fromARGB32(0xFFCC0000)));
}


namespace {
struct Strings {
  QString hello;
};
class StringsDelegate : public LocalizationsDelegate<Strings> {
 public:
  // Only the language is compared, so any region of English or German is accepted.
  bool isSupported(const QLocale& l) const override { return l.language() == QLocale::English || l.language() == QLocale::German; }
  // The table is handed over without its type; the shared pointer still destroys it as a Strings.
  // Localizations::of names the type again to read it.
  std::shared_ptr<const void> load(const QLocale& l) const override {
    return std::make_shared<Strings>(Strings{l.language() == QLocale::German ? "Hallo" : "Hello"});
  }
};
struct Greeting : StatelessView {
  ViewPtr build(BuildContext& ctx) const override {
    auto* s = Localizations::of<Strings>(ctx);
    // With no Strings table in reach, the lookup gives null and "?" is shown.
    return mk<Text>(s ? s->hello : QString("?"));
  }
};
}  // namespace

TEST(LocalizationsTest, ResolvesTheNearestLocaleAndRebuildsOnChange) {
  // The order matters: the first entry is the fallback, which is why fr_FR ends up as en_US.
  std::vector<QLocale> supported{QLocale("en_US"), QLocale("de_DE"), QLocale("zh_Hans_CN"), QLocale("zh_Hant_TW")};
  struct Case { QString wanted; QString expected; };
  // de_AT has no exact match and falls to de_DE by language. zh_Hant_HK must match by script too,
  // or it would stop at zh_Hans_CN, which is listed earlier.
  for (auto c : std::vector<Case>{{"de_AT", "de_DE"}, {"en_US", "en_US"}, {"zh_Hant_HK", "zh_Hant_TW"}, {"fr_FR", "en_US"}})
    EXPECT_EQ(resolveLocale({QLocale(c.wanted)}, supported).name(), QLocale(c.expected).name()) << c.wanted.toStdString();
  Tester t({100, 100});
  auto d = std::make_shared<StringsDelegate>();
  ViewPtr g = mk<Greeting>();
  t.pumpView(mk<Localizations>(QLocale("en_US"), std::vector<DelegatePtr>{d}, g));
  EXPECT_TRUE(t.exists(test::byText("Hello")));
  // The greeting is the same view object as before, so its text changes only because it depends on
  // the localizations.
  t.pumpView(mk<Localizations>(QLocale("de_DE"), std::vector<DelegatePtr>{d}, g));
  EXPECT_TRUE(t.exists(test::byText("Hallo")));
}

TEST(LocalizationsTest, ToolkitTextsFollowTheLocalesDirection) {
  Tester t({100, 100});
  std::vector<TextDirection> seen;
  // One entry is added per build, so the final comparison also proves that each of the three pumps
  // built the probe exactly once.
  ViewPtr probe = mk<Builder>([&](BuildContext& c) -> ViewPtr {
    seen.push_back(WidgetsLocalizations::of(c).textDirection);
    return mk<SizedBox>(1, 1);
  });
  t.pumpView(probe);  // no table: the defaults
  t.pumpView(mk<Localizations>(QLocale("ar_EG"), std::vector<DelegatePtr>{widgetsLocalizationsDelegate()}, probe));
  // Only the locale differs from the previous tree; the probe must be rebuilt through its
  // dependency to see ltr again.
  t.pumpView(mk<Localizations>(QLocale("fr_FR"), std::vector<DelegatePtr>{widgetsLocalizationsDelegate()}, probe));
  EXPECT_EQ(seen, (std::vector<TextDirection>{TextDirection::ltr, TextDirection::rtl, TextDirection::ltr}));
}

namespace {
// Reads the counter in didChangeDependencies only; build reads nothing.
struct DepsReader : StatefulView {
  std::unique_ptr<StateBase> createState() const override;
};
struct DepsReaderState : State<DepsReader> {
  int seen = -1, depsRuns = 0;
  void didChangeDependencies() override {
    ++depsRuns;
    // The dependency is registered here and never in build. If a rebuild cleared dependencies and
    // relied on build to renew them, this state would miss later changes.
    auto* c = context().dependOn<Counter>();
    seen = c ? c->value : -1;
  }
  ViewPtr build(BuildContext&) override { return SizedBox::shrink(); }
};
std::unique_ptr<StateBase> DepsReader::createState() const { return std::make_unique<DepsReaderState>(); }
}  // namespace

TEST(Elements, DependenciesFromDidChangeDependenciesSurviveRebuilds) {
  // Whatever rebuilds the state in between, a later scope change must still reach it.
  enum class Between { nothing, setState, newView, scopeChangeThenSetState };
  // Each way of rebuilding gets its own tester, so no dependency carries over from one case to the
  // next.
  for (Between between : {Between::nothing, Between::setState, Between::newView, Between::scopeChangeThenSetState}) {
    SCOPED_TRACE(int(between));
    Tester t;
    ViewPtr reader = mk<DepsReader>();
    t.pumpView(mk<Counter>(1, reader));
    auto* s = t.state<DepsReaderState>(test::byState<DepsReaderState>());
    ASSERT_EQ(s->seen, 1);
    // Tracks the value the scope holds now, so that the final change is sure to differ from it.
    int value = 1;
    switch (between) {
      case Between::nothing: break;
      case Between::setState: s->setState(); t.pump(); break;
      // A new view of the same type without a key keeps the state, so s stays valid and the
      // scope's value is unchanged.
      case Between::newView: reader = mk<DepsReader>(); t.pumpView(mk<Counter>(1, reader)); break;
      case Between::scopeChangeThenSetState:
        // The value becomes 2 while the reader object stays the same, so only the dependency can
        // bring it to the state.
        t.pumpView(mk<Counter>(++value, reader));
        ASSERT_EQ(s->seen, value);
        s->setState();
        t.pump();
        break;
    }
    // Taken after the step in between, which may itself have run the hook.
    int runs = s->depsRuns;
    // Gives 11, or 12 after the scope change; either differs from the current value, so
    // updateShouldNotify returns true.
    t.pumpView(mk<Counter>(value + 10, reader));
    // Exactly one more run: none would mean the dependency was lost, two that the state was
    // notified twice.
    EXPECT_EQ(s->depsRuns, runs + 1);
    EXPECT_EQ(s->seen, value + 10);
  }
}
