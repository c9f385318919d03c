// The raw input-method connection: deltas replay each input-method event; attach, close, rectangles.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/services/text_editing.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/services/text_input_connection.h"
#include "platform/toolkit/testing/tester.h"
#include <gtest/gtest.h>
#include <QInputMethodEvent>
#include <QTransform>
#include <functional>
#include <memory>
#include <vector>

using namespace tk;
using tk::test::Tester;

namespace {
// An editor that keeps its own value and records what the connection sent.
struct Editor : RawTextInputClient {
  TextEditingValue value;
  std::vector<std::vector<TextEditingDelta>> batches;
  int closed = 0;
  TextEditingValue currentTextEditingValue() const override { return value; }
  void updateEditingValue(const TextEditingValue& v) override { value = v; }
  void updateEditingValueWithDeltas(const std::vector<TextEditingDelta>& ds) override {
    batches.push_back(ds);
    for (const auto& d : ds) value = d.apply(value);
  }
  void connectionClosed() override { ++closed; }
};

using EventPtr = std::unique_ptr<QInputMethodEvent>;
using Event = std::function<EventPtr()>;

EventPtr preedit(const QString& text, int cursor) {
  return std::make_unique<QInputMethodEvent>(
      text, QList<QInputMethodEvent::Attribute>{QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor, 1)});
}
EventPtr commit(const QString& text, int from = 0, int length = 0) {
  auto e = std::make_unique<QInputMethodEvent>();
  e->setCommitString(text, from, length);
  return e;
}
}  // namespace

TEST(InputConnection, DeltasReplayEachInputMethodEvent) {
  Tester t;
  const std::vector<Event> events = {
      [] { return commit("let x"); },
      [] { return preedit("n", 1); },
      [] { return preedit("ni", 2); },
      [] { return commit("\xe4\xbd\xa0"); },  // the composition becomes one character
      [] { return commit("", -3, 3); },       // deletes " x" and the character before the caret
      [] { return preedit("ha", 2); },
      [] { return std::make_unique<QInputMethodEvent>(); },    // the composition is cancelled
      [] { return commit("y", -1, 1); },      // replaces the unit before the caret
  };
  TextEditingValue start{"", TextSelection::collapsed(0), {}};
  // The same events through a whole-value client give the values each delta batch must reach.
  std::vector<TextEditingValue> expected;
  {
    Editor whole;
    whole.value = start;
    auto c = TextInputConnection::attach(&whole, {});
    for (const auto& ev : events) {
      auto e = ev();
      TextInputProxy::instance()->handleInputMethodEvent(e.get());
      expected.push_back(whole.value);
    }
  }
  Editor deltas;
  deltas.value = start;
  TextInputConfiguration config;
  config.deltaModel = true;
  auto c = TextInputConnection::attach(&deltas, config);
  TextEditingValue before = start;
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    auto e = events[i]();
    TextInputProxy::instance()->handleInputMethodEvent(e.get());
    ASSERT_EQ(deltas.batches.size(), i + 1);
    // Each delta starts from the text the one before left, and ends where the event left the editor.
    TextEditingValue v = before;
    for (const auto& d : deltas.batches[i]) {
      EXPECT_EQ(d.oldText, v.text);
      v = d.apply(v);
      EXPECT_EQ(v.selection, d.selection);
      EXPECT_EQ(v.composing, d.composing);
    }
    EXPECT_EQ(v, expected[i]);
    EXPECT_EQ(deltas.value, expected[i]);
    // The connection keeps the state the input method works on in step.
    EXPECT_EQ(c->editingState(), expected[i]);
    before = v;
  }
  EXPECT_EQ(deltas.value.text, "ley");
  // A plain commit is one insertion; the commit that ends a composition replaces it.
  EXPECT_EQ(deltas.batches[0].back().kind, TextEditingDelta::Kind::insertion);
  EXPECT_EQ(deltas.batches[3].back().kind, TextEditingDelta::Kind::replacement);
  EXPECT_EQ(deltas.batches[4].back().kind, TextEditingDelta::Kind::deletion);
}

TEST(InputConnection, AttachesClosesAndAnswersRectanglesInWindowCoordinates) {
  Tester t;
  Editor a, b;
  a.value = {"abc", TextSelection::collapsed(3), {}};
  auto ca = TextInputConnection::attach(&a, {});
  EXPECT_TRUE(ca->attached());
  ca->setEditableSizeAndTransform({200, 20}, QTransform::fromTranslate(100, 50));
  ca->setCaretRect(Rect::fromLTWH(30, 2, 2, 16));
  EXPECT_EQ(TextInputProxy::instance()->query(Qt::ImCursorRectangle).toRectF(), QRectF(130, 52, 2, 16));
  EXPECT_EQ(TextInputProxy::instance()->query(Qt::ImSurroundingText).toString(), "abc");
  ca->setEditingState({"abcd", TextSelection::collapsed(4), {}});
  EXPECT_EQ(TextInputProxy::instance()->query(Qt::ImCursorPosition).toInt(), 4);
  // Another connection takes over: the first client is told, and is no longer attached.
  auto cb = TextInputConnection::attach(&b, {});
  EXPECT_EQ(a.closed, 1);
  EXPECT_FALSE(ca->attached());
  EXPECT_TRUE(cb->attached());
  // Closing by the client tells nobody and frees the proxy.
  cb->close();
  EXPECT_EQ(b.closed, 0);
  EXPECT_EQ(TextInputProxy::instance()->client(), nullptr);
  ca.reset();
  EXPECT_EQ(TextInputProxy::instance()->client(), nullptr);
}

namespace {
// Each keyboard type asks the input method for its own characters; decimals keep point and sign.
TEST(InputConnection, KeyboardTypesMapToTheirInputMethodHints) {
  struct Case { TextInputType type; Qt::InputMethodHint wanted; Qt::InputMethodHints absent; };
  const Case cases[] = {
      {TextInputType::number, Qt::ImhDigitsOnly, Qt::ImhFormattedNumbersOnly},
      {TextInputType::decimal, Qt::ImhFormattedNumbersOnly, Qt::ImhDigitsOnly},
      {TextInputType::phone, Qt::ImhDialableCharactersOnly, Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly},
      {TextInputType::email, Qt::ImhEmailCharactersOnly, Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly},
      {TextInputType::url, Qt::ImhUrlCharactersOnly, Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly},
      {TextInputType::multiline, Qt::ImhMultiLine, Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly},
  };
  for (const Case& c : cases) {
    TextInputConfiguration config;
    config.keyboardType = c.type;
    const Qt::InputMethodHints hints = config.qtHints();
    EXPECT_TRUE(hints.testFlag(c.wanted)) << int(c.type);
    EXPECT_FALSE(hints & c.absent) << int(c.type);
  }
}
}  // namespace
