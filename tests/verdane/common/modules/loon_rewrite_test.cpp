/*
 * Checks the JSON edit helpers and the rewrite line translator by comparing the exact text they
 * return. The first tests split an argument line, convert paths and literals, and then build whole
 * jq programs of the same shapes. The translator tests each feed complete lines and take the
 * returned variant apart through two small helpers, one expecting a rewrite and the other a
 * failure. Since the output is compared as text, a change in quoting, grouping or field order
 * fails here even if the result would match the same traffic.
 */
#include "module_test_util.h"
#include "verdane/common/modules/loon_rewrite.h"

using namespace ks;

namespace {

// Blanks split arguments only outside quotes and brackets. The quotes stay on the argument, so "x
// y" comes back as one piece that a later step can still recognise as quoted text.
TEST(JsonEditArgs, SplitsOutsideStringsAndBrackets) {
  EXPECT_EQ(jsonEditArgs(QStringLiteral(R"(data.items {"a": 1} "x y")")),
            (QStringList{"data.items", R"({"a": 1})", R"("x y")"}));
  // Only the depth at the end counts: a closing bracket before its opening one still balances,
  // and the blank between them is inside the argument.
  EXPECT_EQ(jsonEditArgs(QStringLiteral("a ] [")), (QStringList{"a", "] ["}));
  // An open quote or a depth other than zero at the end refuses the whole line. The depth may be
  // off in either direction: "a {" ends above zero and "a ]]" below it.
  for (const char* bad : {R"(a "open)", "a {", "a [1", "a }", "a ]]"})
    EXPECT_EQ(jsonEditArgs(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(JsonEditPath, Converts) {
  // A leading dot is added only where there is none, so ".x" stays as it is. The key a-b is quoted
  // because jq would read the bare form as a subtraction. An empty path means the whole document,
  // and the empty step in "a..b" is dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"data.items[0].id", ".data.items[0].id"}, {"a-b.c", R"(."a-b".c)"}, {"[2]", ".[2]"},
      {".x", ".x"},                             {"", "."},                 {"a..b", ".a.b"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(jsonEditPath(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  // The converter throws on an index that is not a number, whereas jsonEditJq answers std::nullopt
  // for such a path.
  EXPECT_THROW(jsonEditPath(QStringLiteral("a[x]")), FormatError);
}

TEST(JsonEditLiteral, Converts) {
  // Text that is valid JSON is written back in compact form, so 12 and true keep their type. A
  // bare word becomes a JSON string. Single quotes are removed and escapes inside them resolved:
  // \x41 is the character A.
  const std::pair<const char*, const char*> cases[] = {{"abc", R"("abc")"},      {R"('it\'s')", R"("it's")"},
                                                       {R"('\x41')", R"("A")"},    {R"({"a": 1, "b": [1, 2]})", R"({"a":1,"b":[1,2]})"},
                                                       {"12", "12"},               {"true", "true"},
                                                       {R"("q")", R"("q")"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(jsonEditLiteral(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  // Nested too deep for a JSON value: taken as text.
  const QString deep = QString(600, u'[') + QString(600, u']');
  EXPECT_EQ(jsonEditLiteral(deep), u'"' + deep + u'"');
}

TEST(JsonEditJq, BuildsPrograms) {
  // The optional third argument adds a guard or makes it stricter. An add then writes only where
  // the value is null, so an existing value is kept.
  EXPECT_EQ(jsonEditJq("add", {"a.b", "1"}), QStringLiteral(".a.b = 1"));
  EXPECT_EQ(jsonEditJq("add", {"a.b", "1"}, true), QStringLiteral("if .a.b == null then .a.b = 1 else . end"));
  EXPECT_EQ(jsonEditJq("replace", {"a", "hello"}), QStringLiteral(R"(if .a != null then .a = "hello" else . end)"));
  // Without the flag a replace asks only for a value other than null. With it false is refused
  // too, so a field holding false would be replaced by the line above but not here.
  EXPECT_EQ(jsonEditJq("replace", {"a", "1"}, true),
            QStringLiteral("if (.a | . != null and . != false) then .a = 1 else . end"));
  EXPECT_EQ(jsonEditJq("del", {"a", "b[0]"}), QStringLiteral("del(.a, .b[0])"));
  // Guarded deletes need one condition per path, so the single del(.a, .b[0]) becomes two steps
  // joined by a pipe, the second working on the output of the first.
  EXPECT_EQ(jsonEditJq("del", {"a", "b[0]"}, true),
            QStringLiteral("if (.a | . != null and . != false) then del(.a) else . end | "
                           "if (.b[0] | . != null and . != false) then del(.b[0]) else . end"));
  // No program results from a path without its value, an empty list, a path that cannot be
  // converted or an unknown action name.
  EXPECT_EQ(jsonEditJq("add", {"a", "1", "b"}), std::nullopt);
  EXPECT_EQ(jsonEditJq("del", {}), std::nullopt);
  EXPECT_EQ(jsonEditJq("add", {"a[b]", "1"}), std::nullopt);
  EXPECT_EQ(jsonEditJq("move", {"a", "1"}), std::nullopt);
}

// Returns an empty rewrite when translation failed, after recording the failure with the line.
// EXPECT is needed here because the ASSERT macros can only be used in functions returning void.
LoonRewrite ok(const QString& line) {
  auto r = translateLoonRewrite(line);
  EXPECT_TRUE(std::holds_alternative<LoonRewrite>(r)) << line.toStdString();
  return std::holds_alternative<LoonRewrite>(r) ? std::get<LoonRewrite>(r) : LoonRewrite{};
}

// Gives std::nullopt for a line that did translate, so comparing the result with an expected
// failure catches both an unexpected success and the wrong kind of refusal.
std::optional<LoonRewriteFailure> failure(const char* line) {
  auto r = translateLoonRewrite(QString::fromUtf8(line));
  if (auto* f = std::get_if<LoonRewriteFailure>(&r)) return *f;
  return std::nullopt;
}

TEST(LoonTranslator, UrlReplaceWithCapture) {
  auto r = ok(QStringLiteral(R"(request if ${url} ~= /^https:\/\/a\.com\/(\d+)/ as m then url.replace("https://b.com/${m.1}"))"));
  EXPECT_EQ(r.urlRewrites, QStringList{R"(^https:\/\/a\.com\/(\d+) https://b.com/$1 header)"});
  // The method condition cannot go into the URL pattern, so it becomes a lookahead on the request
  // head, which begins with the method and a blank. That blank is also why the field is quoted.
  auto h = ok(QStringLiteral(
      R"(request if ${url} ~= /^https:\/\/a\.com\/(\d+)/ as m && ${request.method} == "POST" then url.replace("https://b.com/${m.1}"))"));
  EXPECT_EQ(h.urlRewrites,
            QStringList{R"x(^https:\/\/a\.com\/(\d+) "^(?=POST )" url-and-header header https://b.com/$1)x"});
}

TEST(LoonTranslator, UrlPatterns) {
  // Equality anchors both ends and escapes the dot and the question mark, so the address matches
  // literally and as a whole.
  EXPECT_EQ(ok(QStringLiteral(R"(request if ${url} == "https://a.com/x?y" then reject(404))")).mapLocals.front().pattern,
            QStringLiteral(R"(^https://a\.com/x\?y$)"));
  // Two conditions on the URL must hold together, so each turns into a lookahead from the start,
  // with [\s\S]*? letting it match anywhere. The i flag is scoped to its own regex and leaves /a/
  // case-sensitive.
  EXPECT_EQ(ok(QStringLiteral(R"(request if ${url} ~= /a/ && ${url} ~= /b/i then reject(404))")).mapLocals.front().pattern,
            QStringLiteral(R"(^(?=[\s\S]*?(?:a))(?=[\s\S]*?(?:(?i:b))))"));
  EXPECT_EQ(ok(QStringLiteral(R"(request if ${url} ~= /a/ || ${url} ~= /b/ then reject(404))")).mapLocals.front().pattern,
            QStringLiteral("(?:a)|(?:b)"));
}

TEST(LoonTranslator, HeadLookaheads) {
  auto h = ok(QStringLiteral(R"(request if ${url} ~= /a/ && ${request.header['User-Agent']} ~= /^Bot/i then reject(404))"));
  ASSERT_EQ(h.mapLocals.size(), 1);
  // The leading \r\n makes the name match a whole header name, not the tail of a longer one. The ^
  // of /^Bot/i disappears because the value already starts after the colon and blank.
  EXPECT_EQ(h.mapLocals[0].head, QStringLiteral(R"(^(?=[\s\S]*\r\n(?i:User-Agent): (?:(?i:Bot))[^\r\n]*\r\n))"));
  auto alt = ok(QStringLiteral(R"(request if ${url} ~= /a/ && (${request.method} == "GET" || ${request.method} == "HEAD") then reject(404))"));
  EXPECT_EQ(alt.mapLocals[0].head, QStringLiteral("^(?:(?=GET )|(?=HEAD ))"));
  auto status = ok(QStringLiteral(R"(response if ${url} ~= /a/ && ${response.status} ~= /^5/ then response.header.del("X"))"));
  // \S+ passes over the protocol version, and \d* completes the code that /^5/ only begins. A
  // status line with 503 matches, one with 200 does not.
  EXPECT_EQ(status.headerRewrites, QStringList{R"x(http-response a response-head "^(?=\S+ (?:5)\d*(?: |\r\n))" header-del X)x"});
}

TEST(LoonTranslator, RejectForms) {
  auto plain = ok(QStringLiteral(R"(request if ${url} ~= /a/ then reject(200))"));
  ASSERT_EQ(plain.mapLocals.size(), 1);
  EXPECT_EQ(plain.mapLocals[0].params.value("data-type"), QStringLiteral("text"));
  EXPECT_EQ(plain.mapLocals[0].params.value("data"), QString());
  EXPECT_EQ(plain.mapLocals[0].params.value("status-code"), QStringLiteral("200"));
  // With a condition on the head, reject(200) becomes a URL rewrite, while the 404 in the
  // lookahead test stays a map-local entry carrying a head pattern.
  auto head = ok(QStringLiteral(R"(request if ${url} ~= /a/ && ${request.method} == "GET" then reject(200))"));
  EXPECT_EQ(head.urlRewrites, QStringList{R"x(a "^(?=GET )" url-and-header reject-200)x"});
  auto img = ok(QStringLiteral(R"(request if ${url} ~= /a/ then reject_img(404))"));
  EXPECT_EQ(img.mapLocals[0].params.value("data-type"), QStringLiteral("tiny-gif"));
  EXPECT_EQ(img.mapLocals[0].params.value("status-code"), QStringLiteral("404"));
  EXPECT_EQ(failure(R"(request if ${url} ~= /a/ then reject_img(200, "x"))"), LoonRewriteFailure::unreadable);
}

TEST(LoonTranslator, HeadersAndArrays) {
  auto set = ok(QStringLiteral(R"(request if ${url} ~= /a/ then request.header.set("X", "1"))"));
  // Setting a header is a delete followed by an add. In the reverse order the delete would remove
  // the value just added.
  EXPECT_EQ(set.headerRewrites, (QStringList{"http-request a header-del X", "http-request a header-add X 1"}));
  // Names and values are paired by position, A with 1 and B with 2, so lists of different length
  // are refused.
  auto arrays = ok(QStringLiteral(R"(request if ${url} ~= /a/ then request.header.add(["A", "B"], ["1", "2"]))"));
  EXPECT_EQ(arrays.headerRewrites, (QStringList{"http-request a header-add A 1", "http-request a header-add B 2"}));
  EXPECT_EQ(failure(R"(request if ${url} ~= /a/ then request.header.add(["A", "B"], ["1"]))"), LoonRewriteFailure::unreadable);
  EXPECT_EQ(failure(R"(request if ${url} ~= /a/ then request.header.del(["A", "B"], ["1", "2"]))"), LoonRewriteFailure::unsupported);
}

TEST(LoonTranslator, ResponseConditionsAndScripts) {
  EXPECT_EQ(failure(R"(response if ${url} ~= /a/ && ${response.status} == 200 then url.replace("x"))"),
            LoonRewriteFailure::unsupported);
  // Each condition lands in the head it speaks of: the method in the request head and the status
  // in the response head. The status must be followed by a blank or line end.
  auto s = ok(QStringLiteral(
      R"(response if ${url} ~= /a/ && ${request.method} == "GET" && ${response.status} == 200 then script("s.js") with tag=T, timeout=5)"));
  ASSERT_EQ(s.scripts.size(), 1);
  EXPECT_EQ(s.scripts[0].tag, QStringLiteral("T"));
  EXPECT_EQ(s.scripts[0].fields.value("timeout"), QStringLiteral("5"));
  EXPECT_EQ(s.scripts[0].fields.value("request-head"), QStringLiteral("^(?=GET )"));
  EXPECT_EQ(s.scripts[0].fields.value("response-head"), QStringLiteral(R"(^(?=\S+ 200(?: |\r\n)))"));
  EXPECT_EQ(failure(R"(request if ${url} ~= /a/ then script("a.js") | script("b.js") with tag=T)"), LoonRewriteFailure::unreadable);
  EXPECT_EQ(failure(R"(request if ${url} ~= /a/ then reject(404) with tag=T)"), LoonRewriteFailure::unreadable);
}

TEST(LoonTranslator, JsonAndBodyActions) {
  // Each action in a piped chain gives its own line, in the order written, under the same pattern.
  auto j = ok(QStringLiteral(R"(response if ${url} ~= /a/ then response.json.add("data.x", 1) | response.json.delete("ads"))"));
  EXPECT_EQ(j.bodyRewrites, (QStringList{"http-response-jq a .data.x = 1", "http-response-jq a del(.ads)"}));
  EXPECT_EQ(failure(R"(response if ${url} ~= /a/ then response.json.add("a[x]", 1))"), LoonRewriteFailure::unreadable);
  auto b = ok(QStringLiteral(R"(response if ${url} ~= /a/ then response.body.replace(/foo/i, "bar baz"))"));
  EXPECT_EQ(b.bodyRewrites, QStringList{R"(http-response a (?i:foo) "bar baz")"});
  // "g" is not a flag letter: it stands after the regex as a stray word.
  EXPECT_EQ(failure(R"(response if ${url} ~= /a/ then response.body.replace(/foo/g, "x"))"), LoonRewriteFailure::unreadable);
  // The type "json" supplies the Content-Type header, and the third argument is the status.
  auto m = ok(QStringLiteral(R"(response if ${url} ~= /a/ then response.body.mock("json", "{}", 201))"));
  ASSERT_EQ(m.mapLocals.size(), 1);
  EXPECT_EQ(m.mapLocals[0].params.value("status-code"), QStringLiteral("201"));
  EXPECT_EQ(m.mapLocals[0].params.value("header"), QStringLiteral("Content-Type:application/json"));
}

TEST(LoonTranslator, Refusals) {
  // Unreadable covers broken syntax and arguments that are not accepted, such as status 700 or an
  // unclosed quote. Unsupported covers lines that can be read but have no counterpart in the
  // result. The two script lines show the border: an unclosed object is unreadable, the same
  // object closed is unsupported.
  const std::pair<const char*, LoonRewriteFailure> cases[] = {
      {R"(request if ${url} ~= /a/ then redirect(301, "x"))", LoonRewriteFailure::unreadable},
      {R"(request if ${url} ~= /a/ then redirect(302, "x", "y"))", LoonRewriteFailure::unsupported},
      {R"(request if ${url} ~= /a/ || ${request.header['X']} == "1" then reject(404))", LoonRewriteFailure::unsupported},
      {R"(request if ${url} == "unclosed then reject(404))", LoonRewriteFailure::unreadable},
      {R"(request if ${url} ~= /unclosed then reject(404))", LoonRewriteFailure::unreadable},
      {R"(request if ${url} ~= /a/ then script("a", {"k": 1))", LoonRewriteFailure::unreadable},
      {R"(request if ${url} ~= /a/ ! then reject(404))", LoonRewriteFailure::unreadable},
      {R"(request if ${response.status} == 200 then reject(404))", LoonRewriteFailure::unreadable},
      {R"(request if ${nosuch} == "1" then reject(404))", LoonRewriteFailure::unsupported},
      {R"(request if ${request.header} == "1" then reject(404))", LoonRewriteFailure::unreadable},
      {R"(request if ${request.header.X} == "1" then reject(404))", LoonRewriteFailure::unreadable},
      {R"(request if ${x.request.header} == "1" then reject(404))", LoonRewriteFailure::unsupported},
      {R"(request if ${url} ~= /a/ then response.header.add("a", "b"))", LoonRewriteFailure::unreadable},
      {R"(request if ${url} ~= /a/ then script("a.js", {"k": 1}))", LoonRewriteFailure::unsupported},
      {R"(request if ${url} ~= /a/ as m then request.header.add("X", "${m.1}"))", LoonRewriteFailure::unsupported},
      {R"(request if ${url} ~= /a/ as m && ${url} ~= /b/ then reject(404))", LoonRewriteFailure::unsupported},
      {R"(request if ${url} ~= /a/ then reject(700))", LoonRewriteFailure::unreadable},
      {R"(sometimes if ${url} ~= /a/ then reject(404))", LoonRewriteFailure::unreadable}};
  for (const auto& [line, expected] : cases) EXPECT_EQ(failure(line), expected) << line;
}

}  // namespace
