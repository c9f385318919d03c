#include "verdane/common/desktop/picker.h"
#include "platform/base/errors.h"
#include "platform/runtime/runtime.h"
#include <QDir>
#include <functional>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::desktop;

namespace {

template <class T>
T settle(rt::TestLoop& loop, QCoro::Task<T> task) {
  auto f = rt::toFuture(std::move(task));
  // The file work runs in workers: each round waits for them, then runs the loop on.
  for (int i = 0; i < 20 && !f.isDone(); ++i) {
    loop.waitForWorkers();
    loop.advance(10);
  }
  EXPECT_TRUE(f.isDone());
  return f.get();
}

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A dialog that answers a scripted location and, like some platform dialogs, stores nothing.
struct FakeDialogs : FileDialogHost {
  std::optional<QUrl> answer;
  QStringList asked;
  QCoro::Task<std::optional<QString>> openFile(QString folder) override {
    asked << "open " + folder;
    co_return answer ? std::optional<QString>(answer->toLocalFile()) : std::nullopt;
  }
  std::function<void()> whileOpen;  // what happens on disk while the dialog is up
  QCoro::Task<std::optional<QUrl>> saveFile(QString folder, QString name, QByteArray bytes) override {
    asked << "save " + folder + " " + name + " " + QString::number(bytes.size());
    if (whileOpen) whileOpen();
    co_return answer;
  }
};

TEST(Picker, ASaveHoldsTheBytesBeforeItReportsTheLocation) {
  rt::TestLoop loop;
  QTemporaryDir dir;
  auto dialogs = std::make_shared<FakeDialogs>();
  ASSERT_TRUE(QDir().mkpath(dir.filePath("Downloads")));
  Picker picker(dialogs, dir.filePath("Downloads"));
  QString target = dir.filePath("out/sub/log.txt");
  QFile old(dir.filePath("out/sub/log.txt"));
  QDir().mkpath(dir.filePath("out/sub"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("an older and longer content");
  old.close();

  struct Case {
    const char* name;
    std::optional<QUrl> answer;
    bool viaPath;
    QByteArray expected;  // what the chosen file holds afterwards
  };
  const std::vector<Case> cases = {
      {"bytes", QUrl::fromLocalFile(target), false, "line 1\n"},
      {"file handed over", QUrl::fromLocalFile(target), true, "from the temporary file\n"},
      {"cancelled", std::nullopt, true, "from the temporary file\n"},
  };
  for (const auto& c : cases) {
    dialogs->answer = c.answer;
    std::optional<QUrl> where;
    QString source = dir.filePath("tmp/export.log");
    if (c.viaPath) {
      QDir().mkpath(dir.filePath("tmp"));
      QFile s(source);
      ASSERT_TRUE(s.open(QIODevice::WriteOnly));
      s.write("from the temporary file\n");
      s.close();
      where = settle(loop, picker.saveFileWithPath("log.txt", source));
      EXPECT_FALSE(QFile::exists(source)) << c.name << ": the handed-over file is gone";
    } else {
      where = settle(loop, picker.saveFile("log.txt", "line 1\n"));
    }
    EXPECT_EQ(where, c.answer) << c.name;
    EXPECT_EQ(contentOf(target), c.expected) << c.name;
  }
  EXPECT_TRUE(dialogs->asked.first().startsWith("save " + dir.filePath("Downloads") + " log.txt"));

  // A location that is not a local file is handed back untouched.
  dialogs->answer = QUrl("content://media/1");
  EXPECT_EQ(settle(loop, picker.saveFile("a", "b")), QUrl("content://media/1"));
  // A missing source is read as empty.
  dialogs->answer = QUrl::fromLocalFile(dir.filePath("empty.txt"));
  settle(loop, picker.saveFileWithPath("empty.txt", dir.filePath("never/written.log")));
  EXPECT_EQ(contentOf(dir.filePath("empty.txt")), QByteArray());
  // The open dialog gives name, path and size.
  dialogs->answer = QUrl::fromLocalFile(target);
  auto picked = settle(loop, picker.pickerFile());
  ASSERT_TRUE(picked);
  EXPECT_EQ(*picked, (PickedFile{"log.txt", target, 24}));
}

// A handed-over file that cannot be deleted fails the save with the delete's own failure.
TEST(Picker, AFailedDeleteOfTheHandedOverFileReachesTheCaller) {
  rt::TestLoop loop;
  QTemporaryDir dir;
  auto dialogs = std::make_shared<FakeDialogs>();
  Picker picker(dialogs, dir.path());
  const QString source = dir.filePath("export.log");
  QFile s(source);
  ASSERT_TRUE(s.open(QIODevice::WriteOnly));
  s.write("x");
  s.close();
  dialogs->answer = QUrl::fromLocalFile(dir.filePath("saved.log"));
  // The source's name becomes a folder that is not empty: a plain delete cannot take it.
  dialogs->whileOpen = [&] {
    QFile::remove(source);
    QDir().mkpath(source + "/inside");
  };
  auto f = rt::toFuture(picker.saveFileWithPath("saved.log", source));
  for (int i = 0; i < 20 && !f.isDone(); ++i) {
    loop.waitForWorkers();
    loop.advance(10);
  }
  ASSERT_TRUE(f.isDone());
  ASSERT_TRUE(f.hasError());
  EXPECT_TRUE(rt::errorText(f.error()).contains("Cannot delete")) << rt::errorText(f.error()).toStdString();
  EXPECT_EQ(contentOf(dir.filePath("saved.log")), QByteArray("x"));
}

}  // namespace

// The dialogs open in the download folder as it is when they open, in the home folder while it
// is missing (not in the program's working folder).
TEST(Picker, DialogsOpenInTheDownloadFolderElseTheHomeFolder) {
  rt::TestLoop loop;
  QTemporaryDir dir;
  const QString downloads = dir.filePath("Downloads");
  auto dialogs = std::make_shared<FakeDialogs>();
  Picker picker(dialogs, downloads);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString expected;
  };
  const Case cases[] = {
      {"missing", [] {}, QDir::homePath()},
      {"a file of that name", [&] { QFile f(downloads); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }, QDir::homePath()},
      {"made since", [&] { QFile::remove(downloads); ASSERT_TRUE(QDir().mkpath(downloads)); }, downloads},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    dialogs->asked.clear();
    EXPECT_EQ(settle(loop, picker.pickerFile()), std::nullopt);
    EXPECT_EQ(settle(loop, picker.saveFile(QStringLiteral("a.txt"), "x")), std::nullopt);
    EXPECT_EQ(dialogs->asked, QStringList({"open " + c.expected, "save " + c.expected + " a.txt 1"}));
  }
}

// A picked file hands out a reader of its bytes; a file gone since fails with the reason.
TEST(Picker, APickedFileReadsItsBytesWhenAsked) {
  rt::TestLoop loop;
  QTemporaryDir dir;
  const QString path = dir.filePath("picked.yaml");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("proxies: []\n\0tail", 17));
  }
  auto dialogs = std::make_shared<FakeDialogs>();
  dialogs->answer = QUrl::fromLocalFile(path);
  Picker picker(dialogs, dir.path());
  const std::optional<PickedFile> picked = settle(loop, picker.pickerFile());
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->size, 17);
  const auto read = picked->readBytes();
  EXPECT_EQ(settle(loop, read()), QByteArray("proxies: []\n\0tail", 17));
  ASSERT_TRUE(QFile::remove(path));
  try {
    settle(loop, read());
    ADD_FAILURE() << "a file gone since cannot be read";
  } catch (const AppException& e) {
    EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot read ") + path)) << e.message().toStdString();
  }
}
