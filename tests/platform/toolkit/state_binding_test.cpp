// Consumers rebuild when what they watched changes; scopes with overrides attach to the tree.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/text.h"
#include <gtest/gtest.h>

using namespace tk;
using tk::test::Tester;

namespace {
// build() supplies the first state, 0. Changes go through setState(), which is how the consumers
// watching the provider come to hear of them.
class Counter : public sc::Notifier<int> {
 public:
  int build(sc::Ref) override { return 0; }
  void increment() { setState(state() + 1); }
};
inline constexpr sc::NotifierProvider<Counter> counterProvider{"counterProvider", sc::keepAlive};
// Same notifier type but a state of its own, so a change here must leave watchers of the first
// provider alone.
inline constexpr sc::NotifierProvider<Counter> otherProvider{"otherProvider", sc::keepAlive};

// Counts its builds through a pointer because build() is const and each pump is given a new view;
// the count belongs to the test.
struct CounterText : ConsumerView {
  int* builds;
  explicit CounterText(int* b) : builds(b) {}
  ViewPtr build(BuildContext&, WatchRef& ref) const override {
    ++*builds;
    return mk<Text>("count " + QString::number(ref.watch(counterProvider)));
  }
};
}  // namespace

TEST(StateBinding, ConsumersRebuildOnlyWhenWatchedProvidersChange) {
  sc::Container root;  // outlives the tester, whose teardown drops the consumers' sessions
  Tester t({200, 100});
  int builds = 0;
  // The scope is handed the test's own container, so the test can change a notifier from outside
  // the tree and the consumer sees it.
  t.pumpView(mk<ProviderScope>(mk<Column>(Views{mk<CounterText>(&builds)}), &root));
  EXPECT_TRUE(t.exists(test::byText("count 0")));
  root.notifier(counterProvider)->increment();
  // Lets work queued by the change run before the frame is pumped, so that the consumer is already
  // due for a rebuild.
  t.loop().checkpoint();
  t.pump();
  EXPECT_TRUE(t.exists(test::byText("count 1")));
  // One build for the first frame and one for the change.
  EXPECT_EQ(builds, 2);
  root.notifier(otherProvider)->increment();  // not watched
  t.loop().checkpoint();
  t.pump();
  EXPECT_EQ(builds, 2);
  // The build count covers the consumer alone; the frame's statistics show that nothing else was
  // rebuilt either.
  EXPECT_EQ(t.binding().lastFrameStats().rebuilds, 0);
}

TEST(StateBinding, SubtreeOverridesLiveWithTheirScope) {
  sc::Container root;  // outlives the tester, whose teardown drops the consumers' sessions
  Tester t({200, 100});
  int builds = 0;
  // Given overrides and no container, this scope answers 7 for the counter beneath it, while the
  // text outside it still reads 0 from the root.
  auto inner = mk<ProviderScope>(mk<CounterText>(&builds), std::vector<sc::Override>{sc::overrideWithValue(counterProvider, 7)});
  t.pumpView(mk<ProviderScope>(mk<Column>(Views{mk<CounterText>(&builds), inner}), &root));
  EXPECT_TRUE(t.exists(test::byText("count 0")));
  EXPECT_TRUE(t.exists(test::byText("count 7")));
  // Removing the scope disposes its container; the root one keeps working.
  t.pumpView(mk<ProviderScope>(mk<Column>(Views{mk<CounterText>(&builds)}), &root));
  EXPECT_FALSE(t.exists(test::byText("count 7")));
  // Done after the inner scope is gone, to show that its disposal left the root's notifier and its
  // watcher connected.
  root.notifier(counterProvider)->increment();
  t.loop().checkpoint();
  t.pump();
  EXPECT_TRUE(t.exists(test::byText("count 1")));
}

// The failed lookup does not escape from pumpView(); the tester collects it, and the message names
// the cause.
TEST(StateBinding, ConsumerWithoutAScopeIsReported) {
  Tester t({100, 100});
  t.pumpView(mk<Consumer>([](BuildContext&, WatchRef& ref) -> ViewPtr { return mk<Text>(QString::number(ref.watch(counterProvider))); }));
  auto errors = t.takeErrors();
  // Has to stop the test on a mismatch, because the next line reads the first entry.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].message.contains("No ProviderScope"));
}
