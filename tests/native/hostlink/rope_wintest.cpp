// The native rope and its fold rules as the Windows build compiles them; run under Wine by
// scripts/test.d/windows-cross.sh.
#include "native/hostlink/rope.h"
#include "native/hostlink/rope_queries.h"
#include "tests/native/hostlink/rope_model.h"
#include "tests/platform/system/wintest.h"
#include <atomic>
#include <memory>
#include <thread>

namespace {

using hostlink::Rope;

KS_WINTEST(RandomEditsMatchAPlainText) {
  KS_CHECK_EQ(ropetest::randomEditFault(2, 3000, 200), std::string());
  KS_CHECK_EQ(ropetest::randomEditFault(3, 200'000, 200), std::string());
}

KS_WINTEST(CharactersLinesAndBuilds) {
  Rope r(u"ab\r\ncé\n\U0001F600жx\r");
  KS_CHECK_EQ(r.lenChars(), 10u);
  KS_CHECK_EQ(r.lenLines(), 3u);
  KS_CHECK_EQ(r.lineToChar(2), 6u);
  KS_CHECK(r.line(2) == u"\U0001F600жx\r");
  hostlink::RopeBuilder b;
  KS_CHECK(b.addUtf8("a\r") == hostlink::RopeBuilder::Status::ok);
  KS_CHECK(b.addUtf8("\n\xc3") == hostlink::RopeBuilder::Status::ok);
  KS_CHECK(b.addUtf8("\xa9") == hostlink::RopeBuilder::Status::ok);
  hostlink::rope::NodeRef root;
  KS_CHECK(b.finish(root) == hostlink::RopeBuilder::Status::ok);
  KS_CHECK(Rope(root).text() == u"a\né");
}

KS_WINTEST(SnapshotsReadOnAnotherThreadWhileTheOwnerEdits) {
  Rope r(std::u16string(300'000, u'a'));
  std::unique_ptr<Rope> snap(r.snapshot());
  std::atomic<bool> stop{false}, bad{false};
  std::thread reader([&] {
    while (!stop)
      if (snap->lenChars() != 300'000 || snap->slice(7, 9) != u"aa") bad = true;
  });
  for (int i = 0; i < 5'000; ++i) r.insert(uint64_t(i * 13 % 250'000), u"b\n");
  stop = true;
  reader.join();
  KS_CHECK(!bad);
  KS_CHECK(snap->text() == std::u16string(300'000, u'a'));
}

KS_WINTEST(FoldsAgreeWithTheLineByLineRules) {
  Rope r(ropetest::foldDocument(8, 10'000));
  KS_CHECK(hostlink::computeFolds(r, 2) == ropetest::referenceFolds(r.text(), 2));
}

}  // namespace

int main() { return ks::wintest::runAll(); }
