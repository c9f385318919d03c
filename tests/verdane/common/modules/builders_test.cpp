#include "module_test_util.h"
#include "verdane/common/modules/mitm_builders.h"
#include <QCryptographicHash>

using namespace ks;

namespace {

TEST(RewriteLines, PatternsAndLines) {
  const QString url = QStringLiteral("https://a.example.com/p/a.b?x=1#f");
  EXPECT_EQ(mitmUrlPattern(url), QStringLiteral(R"(^https://a\.example\.com/p/a\.b(\?|$))"));
  EXPECT_EQ(mitmRejectLine(url), QStringLiteral(R"(^https://a\.example\.com/p/a\.b(\?|$) reject)"));
  EXPECT_EQ(mitmMapLocalLine("http://a/x", "", std::nullopt, 200), QStringLiteral(R"(^http://a/x(\?|$) data-type=text data="")"));
  EXPECT_EQ(mitmMapLocalLine("http://a/x", "text/html; charset=utf-8", QStringLiteral("x.html"), 404),
            QStringLiteral(R"(^http://a/x(\?|$) data-type=file data=x.html status-code=404 header="Content-Type:text/html; charset=utf-8")"));
  // The built line reads back through the module reader as the same map-local rule.
  const auto c = test::read(QStringLiteral("[Map Local]\n") + mitmMapLocalLine("http://a/x", "text/plain", QStringLiteral("x.txt"), 201),
                            {{"x.txt", "0123.txt"}});
  EXPECT_EQ(c.mapLocals, QStringList{R"(^http://a/x(\?|$) data-type="file" data="0123.txt" status-code="201" header="Content-Type:text/plain")"});
}

TEST(RewriteLines, AddLine) {
  EXPECT_EQ(mitmAddLine("#!name=x\n\n", "URL Rewrite", "a reject"), QStringLiteral("#!name=x\n\n[URL Rewrite]\na reject\n"));
  EXPECT_EQ(mitmAddLine("", "Map Local", "m"), QStringLiteral("[Map Local]\nm\n"));
  EXPECT_EQ(mitmAddLine("[map local]\nold\n\n\n[Script]\ns\n", "Map Local", "new"),
            QStringLiteral("[map local]\nold\nnew\n\n\n[Script]\ns\n"));
  EXPECT_EQ(mitmAddLine("[Map Local]\n\n[Script]\n", "Map Local", "new"), QStringLiteral("[Map Local]\nnew\n\n[Script]\n"));
  EXPECT_EQ(mitmAddLine("http:\n  mitm:\n    - a.com\n", "Map Local", "new"), std::nullopt);
}

TEST(RewriteLines, AttachmentNames) {
  EXPECT_EQ(mitmAttachmentName("https://a.com", {}), QStringLiteral("response"));
  EXPECT_EQ(mitmAttachmentName("https://a.com/x/.json", {}), QStringLiteral("response.json"));
  EXPECT_EQ(mitmAttachmentName("https://a.com/x/data.json?q", {"data.json"}), QStringLiteral("data-2.json"));
  EXPECT_EQ(mitmAttachmentName("https://a.com/x/data.json", {"data.json", "data-2.json"}), QStringLiteral("data-3.json"));
  EXPECT_EQ(mitmAttachmentName("https://a.com/%E4%BD%A0 x", {}), QStringLiteral("__x"));
  OrderedMap<QString, QString> r;
  r.insert("https://x/a.js", "1.js");
  r.insert("inline:abc.js", "2.js");
  r.insert("body.json", "3.json");
  r.insert("HTTP://x/b.js", "4.js");
  EXPECT_EQ(mitmAttachments(std::nullopt, r).keys(), std::vector<QString>{"body.json"});
  EXPECT_TRUE(mitmAttachments(QStringLiteral("https://m/x.sgmodule"), r).isEmpty());
}

TEST(RewriteLines, ResourceNames) {
  const QByteArray data("content");
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(32));
  EXPECT_EQ(mitmResourceName("https://x/a/Script.JS?v=1", data), digest + ".js");
  EXPECT_EQ(mitmResourceName("https://x/a/file.abcdefghi", data), digest);
  EXPECT_EQ(mitmResourceName("local/list.txt", data), digest + ".txt");
  EXPECT_EQ(mitmResourceName("https://x/other.js", data), digest + ".js");
}

}  // namespace
