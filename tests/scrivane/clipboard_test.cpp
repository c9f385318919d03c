// The clipboard channel: the direct path below 65536 units, the encoded method call from there
// on, reads waiting for the pending write, and failing or missing handlers.
#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/services/clipboard_channel.h"
#include "platform/toolkit/services/platform_channel.h"
#include "scrivane/clipboard.h"
#include "tests/scrivane/editor_fixture.h"
#include <QJsonDocument>
#include <QJsonObject>

using namespace scrivane;

namespace {

class ClipboardTest : public test::NativeTest {
 protected:
  void SetUp() override {
    fake = std::make_shared<tk::FakeClipboard>();
    tk::Clipboard::install(fake);
    // A handler over the fake that counts the calls and answers after a turn, like a platform.
    setClipboardChannel([this](QByteArray message) -> QCoro::Task<std::optional<QByteArray>> {
      const QJsonObject call = QJsonDocument::fromJson(message).object();
      methods.push_back(call.value("method").toString());
      co_await rt::nextTurn();
      if (!handlerPresent) co_return std::nullopt;
      if (failWith) co_return encodeClipboardError(QStringLiteral("boom"), QStringLiteral("handler failed"));
      if (call.value("method") == QStringLiteral("Clipboard.setData")) {
        fake->contents = call.value("args").toObject().value("text").toString();
        co_return encodeClipboardSuccess(QJsonValue());
      }
      if (!fake->contents) co_return encodeClipboardSuccess(QJsonValue());
      co_return encodeClipboardSuccess(QJsonObject{{"text", *fake->contents}});
    });
  }
  void TearDown() override {
    setClipboardChannel({});  // the toolkit's clipboard handler again
    tk::Clipboard::install(nullptr);
  }

  std::shared_ptr<tk::FakeClipboard> fake;
  std::vector<QString> methods;
  bool handlerPresent = true;
  bool failWith = false;
};

TEST_F(ClipboardTest, ShortTextsGoDirectLongOnesThroughTheChannel) {
  const QString shortText(65535, 'a'), longText(65536, 'b');
  EXPECT_TRUE(await(setClipboardText(shortText)));
  EXPECT_TRUE(methods.empty());
  EXPECT_EQ(fake->contents, shortText);
  EXPECT_TRUE(await(setClipboardText(longText)));
  EXPECT_EQ(methods, (std::vector<QString>{"Clipboard.setData"}));
  EXPECT_EQ(fake->contents, longText);
}

TEST_F(ClipboardTest, AReadWaitsForThePendingWrite) {
  const QString longText(200000, 'x');
  auto write = rt::toFuture(setClipboardText(longText));
  auto read = rt::toFuture(getClipboardText());
  EXPECT_TRUE(settle([&] { return write.isDone() && read.isDone(); }));
  EXPECT_TRUE(write.get());
  EXPECT_EQ(read.get(), std::optional<QString>(longText));  // a long reply, decoded in a worker
  EXPECT_EQ(methods, (std::vector<QString>{"Clipboard.setData", "Clipboard.getData"}));
}

TEST_F(ClipboardTest, AMissingHandlerFailsTheLongWriteOnly) {
  handlerPresent = false;
  auto failed = rt::toFuture(setClipboardText(QString(70000, 'x')));
  auto next = rt::toFuture(setClipboardText(QStringLiteral("short")));  // queued behind the failure
  EXPECT_TRUE(settle([&] { return failed.isDone() && next.isDone(); }));
  EXPECT_FALSE(failed.get());
  EXPECT_TRUE(next.get());
  EXPECT_EQ(fake->contents, QStringLiteral("short"));
  EXPECT_THROW(await(getClipboardText()), ks::AppException);
}

TEST_F(ClipboardTest, EmptyClipboardAndErrorEnvelopes) {
  EXPECT_EQ(await(getClipboardText()), std::nullopt);
  failWith = true;
  EXPECT_THROW(await(getClipboardText()), ks::AppException);
  EXPECT_FALSE(await(setClipboardText(QString(65536, 'e'))));
}

TEST_F(ClipboardTest, AFailingMethodHandlerFailsWritesAndRaisesItsErrorOnReads) {
  // A handler on the platform channel's method calls, failing as a platform clipboard can.
  std::vector<QString> calls;
  tk::MethodChannel(tk::kPlatformChannel).setMethodCallHandler([&](tk::MethodCall call) -> QCoro::Task<ks::Json> {
    calls.push_back(call.method);
    co_await rt::nextTurn();
    throw tk::PlatformException(QStringLiteral("clipboard_busy"), QStringLiteral("another program holds it"));
  });
  auto failed = rt::toFuture(setClipboardText(QString(65536, 'f')));
  auto next = rt::toFuture(setClipboardText(QStringLiteral("after")));
  EXPECT_TRUE(settle([&] { return failed.isDone() && next.isDone(); }));
  EXPECT_FALSE(failed.get());
  EXPECT_TRUE(next.get());  // the direct path, behind the failed write
  EXPECT_EQ(fake->contents, QStringLiteral("after"));
  try {
    await(getClipboardText());
    ADD_FAILURE() << "the read did not fail";
  } catch (const tk::PlatformException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("clipboard_busy"));
    EXPECT_EQ(e.message(), QStringLiteral("another program holds it"));
  }
  EXPECT_EQ(calls, (std::vector<QString>{"Clipboard.setData", "Clipboard.getData"}));
}

TEST_F(ClipboardTest, WithoutAClipboardTheToolkitRefusesWrites) {
  // This process has no GUI application, so QClipboard is not there: the toolkit's own handler
  // must say so rather than report the text as copied.
  setClipboardChannel({});
  EXPECT_FALSE(await(setClipboardText(QString(70000, 'n'))));
  EXPECT_EQ(await(getClipboardText()), std::nullopt);
  // The toolkit's direct path on the system clipboard says the same of short texts.
  tk::Clipboard::install(nullptr);
  EXPECT_FALSE(await(setClipboardText(QStringLiteral("short"))));
}

TEST_F(ClipboardTest, MethodCallsCarryTheTextAndTheMimeType) {
  std::vector<tk::MethodCall> seen;
  setClipboardChannel([&](QByteArray message) -> QCoro::Task<std::optional<QByteArray>> {
    seen.push_back(tk::JsonMethodCodec::decodeMethodCall(message));
    co_return tk::JsonMethodCodec::encodeSuccessEnvelope(nullptr);
  });
  const QString text = QString(65535, 'a') + QStringLiteral("\u00e9\"\n");  // past the limit, with escapes
  EXPECT_TRUE(await(setClipboardText(text)));
  EXPECT_EQ(await(getClipboardText()), std::nullopt);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, QStringLiteral("Clipboard.setData"));
  EXPECT_EQ(ks::toQ(seen[0].arguments["text"].get<std::string>()), text);
  EXPECT_EQ(seen[1].method, QStringLiteral("Clipboard.getData"));
  EXPECT_EQ(seen[1].arguments, ks::Json("text/plain"));
}

}  // namespace
