// Our grammars against highlight.js 11 (the pinned npm package, run by node) over the real
// configurations and modules and small hand cases: every line's scopes must equal highlight.js's
// for the whole document, except where a row of the table of differences says why not.
#include "scrivane/highlight/tokens.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace scrivane::highlight;

namespace {

// Checks the syntax grammars line by line against highlight.js. The suite gathers samples once,
// from shared data files and from hand-written texts, sends them to node in one request and keeps
// the answer in reference_ under the same index as samples_. compare() then tokenizes each sample
// of a language and sets its runs beside the stored ones; a line that differs passes if a row of
// differences() accepts it. Equality of runs covers start, end and scope path. Without node the
// tests are skipped, and a failed install or run fails them.
struct Run {
  int start, end;
  QString path;
  bool operator==(const Run&) const = default;
};
using Runs = std::vector<Run>;

// The language is both what the request to node carries and the key for grammarNamed(). For files
// the name starts with their folder, which the corpus test relies on when it counts them.
struct Sample {
  QString language;
  QString name;
  QString text;
};

// One line where our scopes and highlight.js's differ.
struct LineDiff {
  const Sample* sample;
  // The whole document is kept, not just the differing line, because one row has to know whether
  // the line is the last.
  QStringList lines;
  int index;
  Runs ours, theirs;
  const QString& line() const { return lines[index]; }
};

// Works on its own copy and keeps the order of what remains, so the result can be compared
// directly with another list of runs.
Runs without(Runs runs, const std::function<bool(const Run&)>& drop) {
  runs.erase(std::remove_if(runs.begin(), runs.end(), drop), runs.end());
  return runs;
}

bool onlyBlank(QStringView s) { return s.trimmed().isEmpty(); }

// Where we differ on purpose. A line tokenised alone cannot see the lines after it, so what
// highlight.js decides by looking past a line break is ours to decide on the line itself.
struct Difference {
  const char* language;
  // Serves as the key when uses are counted, so two rows of one language need different names.
  const char* name;
  const char* reason;
  // Called for lines already known to differ. It should accept nothing beyond its stated reason,
  // since an accepted line is no longer reported as a failure.
  std::function<bool(const LineDiff&)> applies;
};

const std::vector<Difference>& differences() {
  static const std::vector<Difference> table = {
      {"ini", "value on the next line",
       "A key whose \"=\" ends its line: highlight.js's key pattern looks for the value past the line break; "
       "ours wants the value on the key's line.",
       [](const LineDiff& d) {
         // For the line "open=", an attr run over 0-4 leaves just "=" behind it and is taken out.
         Runs rest = without(d.theirs, [&](const Run& r) {
           QStringView after = QStringView(d.line()).sliced(r.end).trimmed();
           return r.path == u"attr" && after == u"=";
         });
         // Something must have been dropped and the rest must agree exactly, so another difference
         // on the same line is still reported.
         return rest.size() < d.theirs.size() && rest == d.ours;
       }},
      {"ini", "quoted key across lines",
       "A quote left open on a line can start a key that highlight.js's quoted-key pattern closes lines later; "
       "ours ends every key on its own line.",
       [](const LineDiff& d) {
         int n = int(d.line().size());
         std::vector<Run> spanning;
         Runs rest = without(d.theirs, [&](const Run& r) {
           // A key that crosses a line break touches an edge of the line: it starts at column 0 or
           // ends at the line's length.
           bool crosses = r.path == u"attr" && (r.start == 0 || r.end == n);
           // Collecting inside the predicate works because remove_if calls it once per run, and
           // the capture by reference makes copies of the predicate fill the same list.
           if (crosses) spanning.push_back(r);
           return crosses;
         });
         Runs ours = without(d.ours, [&](const Run& r) {
           return r.path == u"attr" && std::any_of(spanning.begin(), spanning.end(), [&](const Run& s) {
                    return s.start <= r.start && r.end <= s.end;
                  });
         });
         // A line inside such a key is the key's whole; what ours makes of it is its own.
         bool inside = std::any_of(spanning.begin(), spanning.end(), [&](const Run& r) { return r.start == 0 && r.end == n; });
         // When a spanning key covers the line from edge to edge, our runs are not compared at
         // all. Otherwise what is left on both sides must be equal.
         return !spanning.empty() && (inside || rest == ours);
       }},
      {"json", "colon on the next line",
       "A key whose \":\" is on the next line: highlight.js looks past the line break; ours reads it as a string.",
       [](const LineDiff& d) {
         if (d.ours.size() != d.theirs.size()) return false;
         for (size_t k = 0; k < d.ours.size(); ++k) {
           const Run &a = d.ours[k], &b = d.theirs[k];
           if (a == b) continue;
           // The one mismatch allowed is our string against their attr over the same range, and
           // the next check wants nothing but blanks after it. Any other mismatch rejects the
           // whole line.
           if (!(a.start == b.start && a.end == b.end && a.path == u"string" && b.path == u"attr")) return false;
           if (!onlyBlank(QStringView(d.line()).sliced(a.end))) return false;
         }
         return true;
       }},
      {"yaml", "blanks after a block scalar header",
       "Blanks after \"|\" or \">\": highlight.js makes them part of the string only when the next line starts "
       "the block; ours always does (a blank either way).",
       [](const LineDiff& d) {
         // Ours is not empty and the sizes are equal, so back() and end() - 1 below are valid for
         // both lists.
         if (d.ours.empty() || d.ours.size() != d.theirs.size()) return false;
         Run a = d.ours.back(), b = d.theirs.back();
         // For "h: |   " this accepts our string at 3-7 against theirs at 3-4: same start, ours
         // reaching the line's end, blanks in between, and the earlier runs equal.
         return a.path == u"string" && b.path == u"string" && a.start == b.start && a.end == d.line().size() &&
                onlyBlank(QStringView(d.line()).sliced(b.end)) &&
                Runs(d.ours.begin(), d.ours.end() - 1) == Runs(d.theirs.begin(), d.theirs.end() - 1);
       }},
      {"yaml", "block scalar ending the document",
       "A block scalar whose first line is the document's last: highlight.js's pattern wants a line break after "
       "that line; ours starts the block from its header alone.",
       [](const LineDiff& d) {
         // Requires the last line to be one string run from edge to edge, such as 0-11 for "  only
         // line". What highlight.js gave there is not looked at.
         return d.index == d.lines.size() - 1 && d.ours == Runs{{0, int(d.line().size()), "string"}};
       }},
      {"javascript", "call name before a line break",
       "A name whose \"(\" opens the next line: highlight.js's call pattern looks past the break; ours leaves "
       "the name plain.",
       [](const LineDiff& d) {
         Runs rest = without(d.theirs, [&](const Run& r) {
           // A name that ends exactly at the line's end counts too, since an empty rest is blank.
           return r.path == u"title.function" && onlyBlank(QStringView(d.line()).sliced(r.end));
         });
         return rest.size() < d.theirs.size() && rest == d.ours;
       }},
      {"javascript", "markup inside scripts",
       "JSX elements and html`` templates: highlight.js hands them to its XML grammar; user scripts are plain "
       "JavaScript, and ours reads them as script.",
       [](const LineDiff& d) {
         // A path joins nested scopes with ">". Splitting it finds "tag" as a whole scope at any
         // depth, without accepting a longer name that contains those letters.
         return std::any_of(d.theirs.begin(), d.theirs.end(), [](const Run& r) { return r.path.split(u'>').contains(u"tag"); });
       }},
  };
  return table;
}

// Hand cases: each construct whose state goes on to the next line, and each row above.
std::vector<Sample> handSamples() {
  // Take care when editing these texts: each difference row needs a line that shows it, or the
  // main test fails. The first YAML text must end without a line break, because its last line
  // stands for the block scalar that ends the document.
  return {
      {"yaml", "block scalars",
       "a: |\n  one\n\n  two\nb: >-\n   folded\n   more\n  less\nc: |\n  \nd: 1\ne: |+2\nf: x\n---\n  \nlist:\n  - &anchor\n"
       "  - *anchor\n  - !!str 12\n  - !named!tag x\n  - {a: [1, 2], b: 'it''s', c: \"q {{ v }}\"}\n"
       "key: value # TODO: fix\n# we should fix the todo: now\ntime: 2001-12-14t21:59:43.10-05:00\n"
       "multi: \"open\n  still\" # after\n<% erb %> after\nnums: [0x1F, -1.5e3, .5, 1_000]\nh: |   \nnot: block\n"
       "last: |\n  only line"},
      {"yaml", "flow across lines", "a: {b: 1,\n  c: [x,\n  y]}\nd: 'one\ntwo'\ne: \"x\\\"y {{ a\n b }} z\"\n"},
      {"json", "document",
       "{\n  \"name\": \"x\", \"n\": -1.5e3, \"h\": 0x1F, \"t\": true, \"f\": false, \"z\": null,\n"
       "  \"arr\": [1, 2, .5, NaN, -Infinity, \"s\\\"q\"],\n  'single': 'str',\n  // line TODO: fix\n"
       "  /* block\n     FIXME: more */ \"k\"\n  : 1,\n  xtrue, true., 1true, \"open\n  still\",\n"
       "  \"esc\\\\\": \"v\" /* a */ /*/ b */\n}"},
      {"ini", "modules",
       "#!name=Demo\n[General]\nskip-proxy = 192.168.0.0/16, localhost\n[Rule]\nDOMAIN-SUFFIX,example.com,REJECT\n"
       "[Script]\nfoo = type=http-response,pattern=^https://a\\.b/c,requires-body=1,max-size=0,script-path=x.js\n"
       "[MITM]\nhostname = %APPEND% a.com, b.com ; note: comment\nkey.sub = \"str\" 'x' $var ${v} on off yes no 1_000 12.5\n"
       "arr = [1, [2, \"three\"], # c\n  4]\nmulti = \"\"\"one\ntwo\"\"\"\nopen=\nnext line\n[unclosed\nsection]\n"
       "http-response ^a 'del(.x)'\n# TODO: x\n^b 'y.z = 1'"},
      {"xml", "document",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE note [\n  <!ELEMENT note (to,from)>\n]>\n"
       "<!-- a comment TODO: x -->\n<root xmlns:a=\"urn:x\" a:b='1' c=d\n   e=\"multi\nline &amp; x\">\n"
       "  <a:item id=\"1\">text &lt; &#60; &#x3c; &bad</a:item>\n  <![CDATA[ <not> a tag\n  ]]> <empty/> <>frag</>\n"
       "  <?php echo 1 ?>\n  <br />\n  <\u540d\u524d \u5c5e\u6027=\"\u5024\">x</\u540d\u524d>\n</root>\n"
       "<script type=\"text/javascript\">\nvar x = 1; /* open\n  comment */ let y = `t`;\n</script><script src=\"a.js\"></script>\n"
       "<style>p { color: red }</style>\n<!-- multi\nline comment -->\n<a href=\n\"x\">"},
      {"javascript", "script",
       "#!/usr/bin/env node\n'use strict';\n// Fetch TODO: more\nconst url = $request.url;\n"
       "let body = JSON.parse($response.body);\n/**\n * Rewrites it.\n * @param {Object} obj - the object\n"
       " * @returns {string}\n */\nfunction rewrite(obj, depth = 2) {\n"
       "  if (obj.data && obj.data.list) obj.data.list = obj.data.list.filter((item) => !item.isAd);\n"
       "  for (const key in obj) console.log(`key ${key} = ${obj[key] + 1}`);\n"
       "  return /ad[0-9]+/gi.test(url) ? null : undefined;\n}\nclass Foo extends Bar.Baz {\n"
       "  constructor(a) { super(a); this.x = 0x1F; }\n  get size() { return this.items.length; }\n"
       "  static create() { return new Foo(1.5e3, 10n, .5); }\n}\nconst add = (a, b) => a + b;\n"
       "var MAX_SIZE = 100, x = y / 2 / z;\n$done({ body: JSON.stringify(body) });\n"
       "typeof x === \"undefined\" && setTimeout(() => {}, 1000);\n/* multi\n   line */ let s = 'it\\'s';\n"
       "const t = `multi\nline ${a + `inner ${b}`} end`;\nlet n = [0, 1_000, 0b1010, 0o17, 017, 08, 1e10, 2.5E-3, 0xFF_FF, 123n];\n"
       "label: for (let i = 0; i < 10; i++) continue label;\nswitch (x) { case 1: break; default: throw new Error(\"bad\"); }\n"
       "const o = { get value() { return this._v; }, set value(v) { this._v = v; } };\n"
       "main().then(() => $done()).catch((err) => { console.log(err); });\nlet y = x => x * 2;\n"
       "if (!/^https?:\\/\\//.test(u)) return;\nconst s2 = \"open\nstill\";\nURLSearchParams; HTMLElement; ID; A1; JSONP;\n"
       "notify\n(1);\nconst view = html`<b>${x}</b>`;"},
  };
}

QString dataDir() { return QStringLiteral(KS_SHARED_DATA_DIR); }

std::vector<Sample> corpus() {
  std::vector<Sample> out;
  auto add = [&](const QString& language, const QString& folder, const QStringList& patterns) {
    QDir dir(dataDir() + u'/' + folder);
    for (const QString& name : dir.entryList(patterns, QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(name));
      // A file that cannot be opened is passed over in silence; the minimum counts in the last
      // test catch a corpus that has largely gone.
      if (!f.open(QIODevice::ReadOnly)) continue;
      QString text = QString::fromUtf8(f.readAll());
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      // Takes off one final line break, which split() would turn into an extra empty line: "a\n"
      // becomes one line, "a\n\n" two.
      if (text.endsWith(u'\n')) text.chop(1);
      out.push_back({language, folder + u'/' + name, text});
    }
  };
  add("yaml", "configs", {"*.yaml"});
  add("yaml", "modules/stash", {"*.stoverride"});
  add("ini", "modules/surge", {"*.sgmodule"});
  add("ini", "modules/loon", {"*.plugin", "*.lpx"});
  add("ini", "modules/quanx", {"*.conf", "*.snippet"});
  return out;
}

Runs oursOf(const std::vector<TokenRun>& runs) {
  Runs out;
  for (const TokenRun& r : runs) out.push_back({r.start, r.end, r.path.toString()});
  return out;
}

QString show(const Runs& runs) {
  QStringList parts;
  for (const Run& r : runs) parts << QStringLiteral("[%1,%2,%3]").arg(r.start).arg(r.end).arg(r.path);
  return parts.join(u' ');
}

class ReferenceTokens : public ::testing::Test {
 protected:
  // The samples must be complete before runReference(), which sends them, and must keep their
  // order afterwards, as answers are found by index. Errors are stored and reported by SetUp(). A
  // missing node is not an error: the function returns early and the tests are skipped.
  static void SetUpTestSuite() {
    samples_ = new std::vector<Sample>(corpus());
    for (Sample& s : handSamples()) samples_->push_back(s);
    node_ = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node_.isEmpty()) return;
    error_ = install();
    if (error_.isEmpty()) error_ = runReference();
  }
  static void TearDownTestSuite() {
    delete samples_;
    delete reference_;
  }
  // Both the skip and a failed assertion here keep the test body from running, so the bodies can
  // use reference_ without a null check.
  void SetUp() override {
    if (node_.isEmpty()) GTEST_SKIP() << "node is not installed: highlight.js cannot be run";
    ASSERT_TRUE(error_.isEmpty()) << error_.toStdString();
  }

  // npm ci of the pinned package into the build tree, once for all test processes.
  static QString install() {
    QString dir = QStringLiteral(KS_HLJS_BUILD_DIR);
    QDir().mkpath(dir);
    // The lock is held until the function returns. The version is checked under it, so a process
    // that waited finds the finished install and does not repeat it.
    QLockFile lock(dir + QStringLiteral("/install.lock"));
    lock.setStaleLockTime(600000);  // longer than an install; a dead holder frees it sooner
    if (!lock.lock()) return QStringLiteral("cannot lock ") + dir;
    QFile installed(dir + QStringLiteral("/node_modules/highlight.js/package.json"));
    if (installed.open(QIODevice::ReadOnly) &&
        QJsonDocument::fromJson(installed.readAll()).object().value("version").toString() == kVersion)
      return {};
    for (const char* name : {"package.json", "package-lock.json"}) {
      QString target = dir + u'/' + QString::fromLatin1(name);
      // QFile::copy does not overwrite, so an older copy has to go first.
      QFile::remove(target);
      if (!QFile::copy(QStringLiteral(KS_HLJS_SOURCE_DIR "/") + QString::fromLatin1(name), target))
        return QStringLiteral("cannot copy ") + QString::fromLatin1(name);
    }
    QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
    if (npm.isEmpty()) return QStringLiteral("node is installed but npm is not");
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // npm ci installs what the lock file lists, and the packages' own install scripts are not run.
    p.start(npm, {"ci", "--no-audit", "--no-fund", "--ignore-scripts"});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
      return QStringLiteral("npm ci failed: ") + QString::fromUtf8(p.readAll());
    return {};
  }

  static QString runReference() {
    QJsonArray request;
    for (const Sample& s : *samples_) request.append(QJsonObject{{"language", s.language}, {"text", s.text}});
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script lies in the source tree and the packages in the build tree, so node has to be
    // told where to look for them.
    env.insert("NODE_PATH", QStringLiteral(KS_HLJS_BUILD_DIR "/node_modules"));
    p.setProcessEnvironment(env);
    p.start(node_, {QStringLiteral(KS_HLJS_SOURCE_DIR "/tokens.js")});
    if (!p.waitForStarted()) return QStringLiteral("node did not start");
    p.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
      return QStringLiteral("node failed: ") + QString::fromUtf8(p.readAllStandardError());
    QJsonArray all = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    // Output that is not valid JSON parses to an empty array and is caught here too. reference_ is
    // allocated after this check, so a failed run leaves it null.
    if (all.size() != qsizetype(samples_->size())) return QStringLiteral("node answered for the wrong number of texts");
    reference_ = new std::vector<std::vector<Runs>>();
    for (const QJsonValue& sample : all) {
      std::vector<Runs> lines;
      for (const QJsonValue& line : sample.toArray()) {
        Runs runs;
        for (const QJsonValue& run : line.toArray()) {
          QJsonArray a = run.toArray();
          runs.push_back({a[0].toInt(), a[1].toInt(), a[2].toString()});
        }
        lines.push_back(runs);
      }
      reference_->push_back(lines);
    }
    return {};
  }

  // Compares every line of the language's samples; returns the uses of each difference row.
  std::map<std::string, int> compare(const QString& language) {
    std::map<std::string, int> uses;
    const Grammar* grammar = grammarNamed(language);
    // An ASSERT cannot be used in a function that returns a value, hence the check and the early
    // return.
    EXPECT_NE(grammar, nullptr);
    if (!grammar) return uses;
    int lines = 0, unexplained = 0;
    for (size_t k = 0; k < samples_->size(); ++k) {
      const Sample& s = (*samples_)[k];
      if (s.language != language) continue;
      QStringList text = s.text.split(u'\n');
      std::vector<QString> v(text.begin(), text.end());
      // All lines go in together, because a block scalar or comment left open on one line decides
      // the scopes of the next.
      std::vector<std::vector<TokenRun>> ours = tokenizeLines(*grammar, v);
      const std::vector<Runs>& theirs = (*reference_)[k];
      EXPECT_EQ(theirs.size(), v.size()) << s.name.toStdString();
      for (int i = 0; i < int(v.size()) && i < int(theirs.size()); ++i) {
        ++lines;
        LineDiff d{&s, text, i, oursOf(ours[size_t(i)]), theirs[size_t(i)]};
        if (d.ours == d.theirs) continue;
        const Difference* why = nullptr;
        // The loop does not stop at a match, so when several rows accept a line the last one is
        // credited with it.
        for (const Difference& row : differences())
          if (language == QLatin1String(row.language) && row.applies(d)) why = &row;
        if (why) {
          ++uses[why->name];
          continue;
        }
        // Details are printed for the first 20 lines, while counting goes on so that the total
        // below is complete.
        if (++unexplained <= 20)
          ADD_FAILURE() << s.name.toStdString() << ":" << i + 1 << "\n  line: " << d.line().toStdString()
                        << "\n  ours: " << show(d.ours).toStdString() << "\n  hljs: " << show(d.theirs).toStdString();
      }
    }
    EXPECT_EQ(unexplained, 0) << "of " << lines << " lines";
    for (const Difference& row : differences())
      if (language == QLatin1String(row.language))
        std::printf("%s: %d lines differ by \"%s\"\n", qPrintable(language), uses[row.name], row.name);
    std::printf("%s: %d lines compared\n", qPrintable(language), lines);
    return uses;
  }

  // Has to equal the version pinned in the package files; otherwise the check in install() would
  // not succeed and each run would install again.
  static constexpr const char* kVersion = "11.12.0";
  static inline std::vector<Sample>* samples_ = nullptr;
  static inline std::vector<std::vector<Runs>>* reference_ = nullptr;
  static inline QString node_;
  static inline QString error_;
};

// Each language's lines equal highlight.js's; every row of the differences table is met by at
// least one line (a hand case shows it), so no row outlives its reason.
TEST_F(ReferenceTokens, LinesEqualHighlightJsExceptTheTabledDifferences) {
  for (const char* language : {"yaml", "json", "ini", "xml", "javascript"}) {
    SCOPED_TRACE(language);
    std::map<std::string, int> uses = compare(QString::fromLatin1(language));
    for (const Difference& row : differences()) {
      if (QLatin1String(row.language) == QLatin1String(language)) {
        // Looking up a row that was not met gives 0, so a difference that no longer occurs fails
        // here and its row can be removed.
        EXPECT_GT(uses[row.name], 0) << "no line shows the difference \"" << row.name << "\"";
      }
    }
  }
}

// The corpus is really there: the real configurations and modules, not only hand cases.
TEST_F(ReferenceTokens, CorpusReadsTheSharedData) {
  int yaml = 0, ini = 0;
  for (const Sample& s : *samples_) {
    // Prefixes with a slash keep the hand cases out: the INI one is named just "modules" and is
    // not counted.
    if (s.name.startsWith(u"configs/") || s.name.startsWith(u"modules/stash/")) ++yaml;
    if (s.name.startsWith(u"modules/") && s.language == u"ini") ++ini;
  }
  // These are lower bounds, so adding files to the shared data does not break the test.
  EXPECT_GE(yaml, 40);
  EXPECT_GE(ini, 150);
}

}  // namespace
