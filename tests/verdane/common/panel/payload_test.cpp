// The operator's payload forms and the DNS TXT joining of DNS-over-HTTPS replies.
#include "verdane/common/panel/dns_txt.h"
#include "verdane/common/panel/oss_config_codec.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::panel;

namespace {

const QString kDoc = QStringLiteral(R"({"hosts":["a.example"],"type":"v2board"})");

TEST(OssPayload, AcceptedFormsDecodeToTheSameMap) {
  const Json expected = Json::parse(toStd(kDoc));
  // The Base64 form, broken by a line break and indentation as a wrapped text would be; the
  // decoder has to skip white space inside the data.
  QString wrapped = QString::fromLatin1(kDoc.toUtf8().toBase64());
  wrapped.insert(8, QStringLiteral("\n  "));
  // The same document four ways: plain with blank lines around it, wrapped Base64, AES, and AES
  // with a leading space and a no-break space (U+00A0) inside.
  const QString forms[] = {QStringLiteral("\n\n") + kDoc + QStringLiteral("\n"), wrapped, encodeOssAesPayload(kDoc),
                           QStringLiteral(" ") + encodeOssAesPayload(kDoc).insert(10, QChar(0x00A0))};
  for (const QString& form : forms) EXPECT_EQ(parseOssRemoteJson(Json(toStd(form))), expected) << form.toStdString();
  // A value that is already an object passes through unchanged.
  EXPECT_EQ(parseOssRemoteJson(Json::parse(R"({"a":1})")), Json::parse(R"({"a":1})"));
}

TEST(OssPayload, RefusedForms) {
  const QByteArray key = ossAesKey();
  // An array is valid JSON but no settings map; the last entry is encoded with other arguments
  // than the defaults the reader expects.
  const QString refused[] = {QStringLiteral("[1,2]"), QStringLiteral("{not json"), QStringLiteral("   "), QString(),
                             encodeOssAesPayload(kDoc, "0123456789abcdef", "0123456789abcdef")};
  for (const QString& text : refused) EXPECT_EQ(parseOssRemoteJson(Json(toStd(text))), std::nullopt) << text.toStdString();
  // Decoding trims the text but does not judge it; the JSON check comes later, in
  // parseOssRemoteJson.
  EXPECT_EQ(decodeOssRemotePayload(QStringLiteral("  {not json ")), QStringLiteral("{not json"));
  // The last byte, 2, says how many bytes to cut, and each of them must hold that value: five
  // bytes become three. Below, 3 before 2 breaks the rule.
  EXPECT_EQ(pkcs7Unpad(QByteArray("abc\x02\x02")), QByteArray("abc"));
  EXPECT_EQ(pkcs7Unpad(QByteArray("abc\x03\x02")), std::nullopt);
  EXPECT_EQ(pkcs7Unpad(QByteArray()), std::nullopt);
  EXPECT_EQ(key.size(), 16);
}

TEST(DnsTxt, CharacterStringsAreJoinedPerRecordNotByStrippingSpaces) {
  EXPECT_EQ(joinTxtCharacterStrings(QStringLiteral(R"("eyJh" "IjoxfQ==")")), QStringLiteral("eyJhIjoxfQ=="));
  // A space inside one character string is data.
  EXPECT_EQ(joinTxtCharacterStrings(QStringLiteral(R"("{\"a\": \"b c\"}")")), QStringLiteral(R"({"a": "b c"})"));
  // Escapes are decimal: \065 is 65, "A". Read as octal it would be "5".
  EXPECT_EQ(joinTxtCharacterStrings(QStringLiteral(R"("\065\066")")), QStringLiteral("AB"));
  // A quote that never closes refuses the text, while text with no quotes at all is returned as it
  // is.
  EXPECT_EQ(joinTxtCharacterStrings(QStringLiteral(R"("open)")), std::nullopt);
  EXPECT_EQ(joinTxtCharacterStrings(QStringLiteral("bare")), QStringLiteral("bare"));
}

TEST(DnsTxt, RepliesGiveTheJoinedTextOfTheirTxtAnswers) {
  // Type 16 is TXT and type 5 is CNAME, which is skipped. Strings are joined within a record, then
  // across records: "ab" + "c" + "d".
  const Json two = Json::parse(R"({"Status":0,"Answer":[{"type":5,"data":"x."},{"type":16,"data":"\"ab\" \"c\""},{"type":16,"data":"\"d\""}]})");
  EXPECT_EQ(joinedTxtOfDohReply(two), QStringLiteral("abcd"));
  EXPECT_EQ(joinedTxtOfDohReply(Json::parse(R"({"Status":3,"Answer":[{"type":16,"data":"\"a\""}]})")), std::nullopt);
  EXPECT_EQ(joinedTxtOfDohReply(Json::parse(R"({"Status":0,"Answer":[{"type":5,"data":"x."}]})")), std::nullopt);
  // One TXT answer whose data is no string refuses the whole reply, although the first is
  // readable.
  EXPECT_EQ(joinedTxtOfDohReply(Json::parse(R"({"Status":0,"Answer":[{"type":16,"data":"\"a\""},{"type":16,"data":7}]})")), std::nullopt);
  EXPECT_EQ(joinedTxtOfDohReply(Json::parse(R"({"Status":0,"Answer":[]})")), std::nullopt);
}

TEST(DnsTxt, QueryUrlEncodesTheName) {
  // Unescaped, the "&type=A" in the name would become a query parameter of its own.
  EXPECT_EQ(dohTxtQueryUrl(cloudflareResolver(), QStringLiteral("https://cfg.example&type=A")).toString(QUrl::FullyEncoded),
            QStringLiteral("https://cloudflare-dns.com/dns-query?name=cfg.example%26type%3DA&type=TXT"));
}

}  // namespace
