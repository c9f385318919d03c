// The table generator refuses malformed language files with a clear message.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the table generator as a separate Python process on small data sets in a temporary
// directory and judges it by exit code, error output and generated header. The generate function
// lays out the files, starts the script and collects a GenResult; the tests vary the schema and
// the Spanish table around one valid base. Each language named here gets a file in every data set.
const char* const kLanguages[] = {"en", "es", "fr", "ja", "ko", "ru", "vi", "zh", "zh_TW"};

// The header stays empty when the run produced no messages_gen.h.
struct GenResult {
  int exitCode;
  QString stderrText;
  QString header;
};

// Returns void because a failed ASSERT_TRUE leaves the function with a plain return. It ends only
// this call, and the caller carries on.
void write(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// Runs the generator on a data set whose English table is `en` and whose Spanish
// table is `es` (the other languages are empty objects).
GenResult generate(const QByteArray& schema, const QByteArray& en, const QByteArray& es) {
  // The directory is deleted when this object goes out of scope, so the header has to be read into
  // memory before returning.
  QTemporaryDir dir;
  EXPECT_TRUE(dir.isValid());
  const QString data = dir.filePath("data");
  QDir().mkpath(data);
  write(data + "/schema.json", schema);
  // Comes before the two real tables, which then overwrite the empty en.json and es.json.
  for (const char* lang : kLanguages) write(data + "/" + lang + ".json", "{}");
  write(data + "/en.json", en);
  write(data + "/es.json", es);
  QProcess p;
  p.start(QStringLiteral(KS_PYTHON_EXE),
          {QStringLiteral(KS_L10N_GEN_SCRIPT), data, dir.filePath("out")});
  // Waits up to 30 seconds. The exit code is meaningful only once the process has finished, and
  // the error string tells a failed start from a timeout.
  EXPECT_TRUE(p.waitForFinished(30000)) << p.errorString().toStdString() << " " << p.program().toStdString();
  QFile h(dir.filePath("out/messages_gen.h"));
  QString header;
  if (h.open(QIODevice::ReadOnly)) header = QString::fromUtf8(h.readAll());
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()), header};
}

// The message hello has no entry here, which makes it a plain text without arguments.
const QByteArray kSchema = R"({"greet": {"args": [["name", "text"]]},
  "items": {"args": [["count", "int"]], "plural": "count"}})";
const QByteArray kEn = R"({"hello": "Hello", "greet": "Hi {name}", "items": {"one": "1 item", "other": "{count} items"}})";

TEST(Generator, AcceptsWellFormedTables) {
  // The Spanish table leaves out hello and the one form, and both are accepted. The count is still
  // 3, the number of English keys.
  const GenResult r = generate(kSchema, kEn, R"({"greet": "Hola {name}", "items": {"other": "{count} elementos"}})");
  EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
  EXPECT_TRUE(r.header.contains("kMessageCount = 3"));
}

TEST(Generator, RejectsMalformedTables) {
  struct Case {
    const char* what;
    QByteArray schema;
    QByteArray es;
    const char* message;
  };
  // Most rows break only the Spanish table; two replace the schema and leave Spanish empty.
  const Case cases[] = {
      {"unknown placeholder", kSchema, R"({"greet": "Hola {nombre}"})", "unknown placeholder {nombre}"},
      {"stray brace", kSchema, R"({"hello": "Hola {"})", "stray brace"},
      {"unknown key", kSchema, R"({"bye": "Adiós"})", "unknown key bye"},
      {"plural without other", kSchema, R"({"items": {"one": "1"}})", "other form"},
      {"bad plural form", kSchema, R"({"items": {"two": "x", "other": "y"}})", "bad plural form two"},
      {"forms for a plain message", kSchema, R"({"hello": {"other": "Hola"}})", "expected a text"},
      {"schema names a missing key", R"({"nothere": {"args": []}})", "{}", "unknown key nothere"},
      {"plural over a text argument", R"({"greet": {"args": [["name", "text"]], "plural": "name"}})", "{}",
       "plural argument"},
      {"broken JSON", kSchema, R"({"hello": )", "es.json"},
  };
  for (const auto& c : cases) {
    const GenResult r = generate(c.schema, kEn, c.es);
    EXPECT_NE(r.exitCode, 0) << c.what;
    // Matches a fragment, so the script may word the rest of its message freely. For broken JSON
    // it is enough that the file is named.
    EXPECT_TRUE(r.stderrText.contains(QString::fromUtf8(c.message))) << c.what << ": " << r.stderrText.toStdString();
  }
}

}  // namespace
