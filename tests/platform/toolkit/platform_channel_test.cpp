// Platform channels: the JSON method-call codec, the messenger, method channels and the
// clipboard's handler on QClipboard.
#include "platform/toolkit/services/clipboard_channel.h"
#include "platform/toolkit/services/platform_channel.h"
#include "platform/toolkit/testing/tester.h"
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace tk;

namespace {

// Runs a task on the tester's loop to its end.
template <class T>
T run(test::Tester& t, QCoro::Task<T> task) {
  // Starts the task as a future that can be polled, since it may need several turns of the loop
  // before it has a result.
  auto f = rt::toFuture(std::move(task));
  // Each round drains the loop and then makes a checkpoint. The limit of 100 rounds turns a task
  // that never finishes into a failed expectation instead of a hanging test.
  for (int i = 0; i < 100 && !f.isDone(); ++i) t.loop().runUntilIdle(), t.loop().checkpoint();
  EXPECT_TRUE(f.isDone());
  return f.get();
}

TEST(JsonMethodCodec, CallsAndEnvelopesRoundTrip) {
  // The object's text holds a quote, a backslash, a newline and a non-ASCII letter, so escaping is
  // tried in both directions.
  const ks::Json values[] = {nullptr, "text/plain", ks::Json::object({{"text", "a\"b\\\n\u00e9"}}), ks::Json::array({1, 2.5, true}),
                             ks::Json::object()};
  for (const ks::Json& v : values) {
    SCOPED_TRACE(v.dump());
    MethodCall call = JsonMethodCodec::decodeMethodCall(JsonMethodCodec::encodeMethodCall({"Some.method", v}));
    EXPECT_EQ(call.method, "Some.method");
    EXPECT_EQ(call.arguments, v);
    // The array value has three elements, as many as an error has parts (code, message, details),
    // and must still come back as a result.
    EXPECT_EQ(JsonMethodCodec::decodeEnvelope(JsonMethodCodec::encodeSuccessEnvelope(v)), v);
  }
  // Pins the exact bytes: the method comes before the arguments, and null arguments are written
  // out rather than left off.
  EXPECT_EQ(JsonMethodCodec::encodeMethodCall({"M", nullptr}), QByteArray(R"({"method":"M","args":null})"));
}

TEST(JsonMethodCodec, ErrorsAndMalformedBytes) {
  try {
    // Decoding an error envelope throws instead of returning, so the next line is reached only
    // when the error was lost.
    JsonMethodCodec::decodeEnvelope(JsonMethodCodec::encodeErrorEnvelope("busy", "held open", ks::Json::object({{"n", 1}})));
    ADD_FAILURE() << "no exception";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "busy");
    EXPECT_EQ(e.message(), "held open");
    EXPECT_EQ(e.details(), ks::Json::object({{"n", 1}}));
  }
  // Neither envelope: a format error, not a result.
  for (const char* bad : {"", "{}", "[]", "[1,2]", "[1,2,3,4]", "not json", R"({"method":1})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(JsonMethodCodec::decodeEnvelope(bad), ks::FormatError);
  }
  // A call must be an object whose method is a string. These are an array, an object without a
  // method, a numeric method and text that is not JSON.
  for (const char* bad : {"[]", R"({"args":1})", R"({"method":7})", "x"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(JsonMethodCodec::decodeMethodCall(bad), ks::FormatError);
  }
  // An absent reply means that nobody answered, which is kept apart from the malformed bytes above
  // by its own exception type.
  EXPECT_THROW(JsonMethodCodec::decodeReply(std::nullopt, "some/channel"), MissingPluginException);
}

TEST(MethodChannel, HandlersAnswerFailOrLeaveCallsUnanswered) {
  test::Tester t;
  PlatformMessenger messenger;  // its own, without the system handlers
  MethodChannel channel("test/channel", messenger);
  // Without a handler nothing answers.
  EXPECT_FALSE(run(t, messenger.send("test/channel", "{}")).has_value());
  EXPECT_THROW(run(t, channel.invokeMethod("Any.method")), MissingPluginException);

  channel.setMethodCallHandler([](MethodCall call) -> QCoro::Task<ks::Json> {
    // Suspends before answering, so the reply is not ready when the send returns and run() has to
    // turn the loop to get it.
    co_await rt::nextTurn();  // a platform answers later
    if (call.method == "Echo.back") co_return call.arguments;
    if (call.method == "Fail.platform") throw PlatformException("denied", "not now", 42);
    if (call.method == "Fail.other") throw std::runtime_error("broken");
    throw MissingPluginException(call.method);
  });
  EXPECT_EQ(run(t, channel.invokeMethod("Echo.back", ks::Json::array({1, "x"}))), ks::Json::array({1, "x"}));
  try {
    run(t, channel.invokeMethod("Fail.platform"));
    ADD_FAILURE() << "no exception";
  } catch (const PlatformException& e) {
    EXPECT_EQ(e.code(), "denied");
    EXPECT_EQ(e.details(), ks::Json(42));
  }
  try {
    run(t, channel.invokeMethod("Fail.other"));
    ADD_FAILURE() << "no exception";
  } catch (const PlatformException& e) {
    // An exception of a foreign type still crosses the channel: it arrives under the general code
    // "error" with its what() text as the message.
    EXPECT_EQ(e.code(), "error");
    EXPECT_EQ(e.message(), "broken");
  }
  // The handler's MissingPluginException becomes an empty reply, the same as when no handler is
  // set, and not an error envelope.
  EXPECT_FALSE(run(t, messenger.send("test/channel", JsonMethodCodec::encodeMethodCall({"Not.there", nullptr}))).has_value());
  // A message that is no method call is answered with an error, not dropped.
  EXPECT_THROW(JsonMethodCodec::decodeReply(run(t, messenger.send("test/channel", "junk")), "test/channel"), PlatformException);

  // Setting an empty handler takes the registration out of the messenger.
  channel.setMethodCallHandler({});
  EXPECT_FALSE(messenger.hasHandler("test/channel"));
}

TEST(ClipboardHandler, SetsAndGetsTheSystemClipboard) {
  test::Tester t;
  PlatformMessenger messenger;
  installClipboardHandler(messenger);
  MethodChannel channel(kPlatformChannel, messenger);
  // The clipboard outlives this test's messenger, so text left on it from before would spoil the
  // null expected next.
  QGuiApplication::clipboard()->clear();
  EXPECT_EQ(run(t, channel.invokeMethod("Clipboard.getData", "text/plain")), ks::Json(nullptr));

  // The long text is 65536 characters of three UTF-8 bytes each, 196608 bytes in all, and the last
  // one needs JSON escapes.
  const QString texts[] = {QStringLiteral("short"), QString(65536, QChar(0xD55C)), QStringLiteral("line\nbreak \"quoted\"")};
  for (const QString& text : texts) {
    SCOPED_TRACE(text.left(20).toStdString());
    EXPECT_EQ(run(t, channel.invokeMethod("Clipboard.setData", ks::Json::object({{"text", ks::toStd(text)}}))), ks::Json(nullptr));
    // Reads QClipboard directly, so a mistake shared by the set and get handlers cannot cancel
    // itself out.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    ks::Json got = run(t, channel.invokeMethod("Clipboard.getData", "text/plain"));
    ASSERT_TRUE(got.is_object());
    EXPECT_EQ(ks::toQ(got["text"].get<std::string>()), text);
  }
  // A write without a text is an error envelope; an unknown clipboard method is left unanswered.
  EXPECT_THROW(run(t, channel.invokeMethod("Clipboard.setData", ks::Json::object())), PlatformException);
  EXPECT_THROW(run(t, channel.invokeMethod("Clipboard.hasStrings")), MissingPluginException);
  // The process-wide messenger starts with this handler.
  EXPECT_TRUE(PlatformMessenger::instance().hasHandler(kPlatformChannel));
}

}  // namespace
