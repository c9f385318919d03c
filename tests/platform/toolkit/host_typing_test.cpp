// Keys the views leave to the text input: the host types them into the attached editable, and
// keys an input method sends to the focus object reach the window.
#include "platform/toolkit/host/host_window.h"
#include "platform/toolkit/services/text_input.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace tk;

namespace {

// An editable that only keeps its value and the actions it was asked for.
struct RecordingClient : TextInputClient {
  TextEditingValue value;
  std::vector<TextInputAction> actions;
  TextEditingValue currentTextEditingValue() const override { return value; }
  void updateEditingValue(const TextEditingValue& v) override { value = v; }
  void performAction(TextInputAction a) override { actions.push_back(a); }
};

TEST(HostTyping, UnhandledKeysAreTypedIntoTheAttachedEditable) {
  test::ensureApplication();
  Binding binding;
  binding.attachRootView(SizedBox::shrink());
  HostWindow window(binding);
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    TextInputAction action;
    QString typed;  // what the editable holds afterwards
    std::vector<TextInputAction> actions;
  };
  const Case cases[] = {
      {"a letter", Qt::Key_A, {}, "a", TextInputAction::newline, "a", {}},
      {"a shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", TextInputAction::newline, "A", {}},
      {"a Hangul syllable", 0, {}, QStringLiteral("\uD55C"), TextInputAction::newline, QStringLiteral("\uD55C"), {}},
      {"outside the basic plane", 0, {}, QStringLiteral("\U0001F600"), TextInputAction::newline, QStringLiteral("\U0001F600"), {}},
      {"a command is no text", Qt::Key_A, Qt::ControlModifier, "\x01", TextInputAction::newline, "", {}},
      {"AltGr is text", Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, "@", TextInputAction::newline, "@", {}},
      {"Meta is no text", Qt::Key_A, Qt::MetaModifier, "a", TextInputAction::newline, "", {}},
      {"a control character is no text", Qt::Key_Escape, {}, "\x1b", TextInputAction::newline, "", {}},
      {"Enter in a multi-line input", Qt::Key_Return, {}, "\r", TextInputAction::newline, "\n", {}},
      {"Enter elsewhere is the action", Qt::Key_Return, {}, "\r", TextInputAction::done, "", {TextInputAction::done}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingClient client;
    TextInputConfiguration config;
    config.inputAction = c.action;
    TextInputProxy::instance()->attach(&client, config);
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_EQ(client.value.text, c.typed);
    EXPECT_EQ(client.actions, c.actions);
    TextInputProxy::instance()->detach(&client);
  }
}

TEST(HostTyping, KeysSentToTheFocusObjectReachTheWindow) {
  test::ensureApplication();
  Binding binding;
  binding.attachRootView(SizedBox::shrink());
  HostWindow window(binding);
  RecordingClient client;
  TextInputProxy::instance()->attach(&client, {});
  QKeyEvent press(QEvent::KeyPress, Qt::Key_B, {}, "b");
  QCoreApplication::sendEvent(TextInputProxy::instance(), &press);  // as an input method hands a key back
  EXPECT_EQ(client.value.text, "b");
  TextInputProxy::instance()->detach(&client);
  // Without a window nothing takes them, and nothing breaks.
  {
    HostWindow other(binding);
  }
  QKeyEvent again(QEvent::KeyPress, Qt::Key_C, {}, "c");
  EXPECT_FALSE(QCoreApplication::sendEvent(TextInputProxy::instance(), &again));
}

}  // namespace
