#include "hostlink/editor.h"

#include "hostlink/calls.h"
#include "native/hostlink/function_ids.h"
#include "platform/base/background.h"
#include <QStringDecoder>
#include <qcoro/qcorofuture.h>

namespace ks::hostlink {

namespace fn = ::hostlink::fn;

namespace {
HostLink& link() { return HostLink::instance(); }
Writer withRope(const RopeBridgeImpl& rope) {
  Writer w = link().newWriter();
  rope.writeArgument(w);
  return w;
}
uint64_t sizeOf(Reader& r) { return r.size(); }
QString textOf(Reader& r) { return r.text(); }
int unitOf(Reader&) { return 0; }

Writer rangeOf(const RopeBridgeImpl& rope, uint64_t start, uint64_t end) {
  Writer w = withRope(rope);
  w.size(start).size(end);
  return w;
}
}  // namespace

std::shared_ptr<RopeBridgeImpl> RopeBridgeImpl::decode(Reader& r) {
  auto address = reinterpret_cast<const void*>(uintptr_t(r.size()));
  int32_t hint = r.i32();
  return std::make_shared<RopeBridgeImpl>(link().wire().ropeBridgeType(), address, hint);
}

std::shared_ptr<RopeBridgeImpl> RopeBridgeImpl::create(const QString& text) {
  Writer w = link().newWriter();
  w.text(text);
  return link().callSync(fn::ropeCreate, std::move(w), ErrorType::none, &RopeBridgeImpl::decode);
}

QCoro::Task<std::shared_ptr<RopeBridgeImpl>> RopeBridgeImpl::fromUtf8(QByteArrayView bytes) {
  Writer w = link().newWriter();
  w.bytes(bytes);
  return callDecoded<std::shared_ptr<RopeBridgeImpl>>(fn::ropeFromUtf8, std::move(w), ErrorType::editorOpen,
                                                      &RopeBridgeImpl::decode);
}

QCoro::Task<std::shared_ptr<RopeBridgeImpl>> RopeBridgeImpl::openFile(const QString& path) {
  Writer w = link().newWriter();
  w.text(path);
  return callDecoded<std::shared_ptr<RopeBridgeImpl>>(fn::ropeOpenFile, std::move(w), ErrorType::editorOpen,
                                                      &RopeBridgeImpl::decode);
}

uint64_t RopeBridgeImpl::lenChars() const {
  return link().callSync(fn::ropeLenChars, withRope(*this), ErrorType::none, &sizeOf);
}
uint64_t RopeBridgeImpl::lenLines() const {
  return link().callSync(fn::ropeLenLines, withRope(*this), ErrorType::none, &sizeOf);
}
uint64_t RopeBridgeImpl::charToLine(uint64_t charIndex) const {
  Writer w = withRope(*this);
  w.size(charIndex);
  return link().callSync(fn::ropeCharToLine, std::move(w), ErrorType::none, &sizeOf);
}
uint64_t RopeBridgeImpl::lineToChar(uint64_t line) const {
  Writer w = withRope(*this);
  w.size(line);
  return link().callSync(fn::ropeLineToChar, std::move(w), ErrorType::none, &sizeOf);
}
QString RopeBridgeImpl::line(uint64_t line) const {
  // Past the last line the rope answers the empty text.
  Writer w = withRope(*this);
  w.size(line);
  return link().callSync(fn::ropeLine, std::move(w), ErrorType::none, &textOf);
}
QList<QString> RopeBridgeImpl::cachedLinesRange(uint64_t firstLine, uint64_t endLine) const {
  return link().callSync(fn::ropeCachedLinesRange, rangeOf(*this, firstLine, endLine), ErrorType::none, &readTextList);
}
QString RopeBridgeImpl::slice(uint64_t start, uint64_t end) const {
  if (end <= start) return {};
  return link().callSync(fn::ropeSlice, rangeOf(*this, start, end), ErrorType::none, &textOf);
}
void RopeBridgeImpl::insert(uint64_t charIndex, const QString& text) {
  Writer w = withRope(*this);
  w.size(charIndex).text(text);
  link().callSync(fn::ropeInsert, std::move(w), ErrorType::none, &unitOf);
}
void RopeBridgeImpl::remove(uint64_t start, uint64_t end) {
  Writer w = withRope(*this);
  w.size(start).size(end);
  link().callSync(fn::ropeRemove, std::move(w), ErrorType::none, &unitOf);
}
QString RopeBridgeImpl::getText() const {
  return link().callSync(fn::ropeGetText, withRope(*this), ErrorType::none, &textOf);
}
QCoro::Task<QString> RopeBridgeImpl::readText() const {
  // The table's asynchronous whole-text read: the rope's UTF-8 bytes, decoded in a worker too, so
  // a large document is never decoded on the UI thread.
  auto call = utf8Bytes();
  const QByteArray bytes = co_await std::move(call);
  // A leading byte-order mark stays a character, as getText gives it.
  QFuture<QString> decoding = runInBackground([bytes] {
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return QString(dec(bytes));
  });
  co_return co_await std::move(decoding);
}
QCoro::Task<QByteArray> RopeBridgeImpl::utf8Bytes() const {
  return callDecoded<QByteArray>(fn::ropeUtf8Bytes, withRope(*this), ErrorType::none,
                                 [](Reader& r) { return r.bytes(); });
}
std::shared_ptr<RopeBridgeImpl> RopeBridgeImpl::snapshot() const {
  return link().callSync(fn::ropeSnapshot, withRope(*this), ErrorType::none, &RopeBridgeImpl::decode);
}
bool RopeBridgeImpl::sameText(const RopeBridgeImpl& other, uint64_t spliceStart, uint64_t spliceLength,
                              const QString& spliceText) const {
  Writer w = withRope(*this);
  other.writeArgument(w);
  w.size(spliceStart).size(spliceLength).text(spliceText);
  return link().callSync(fn::ropeSameText, std::move(w), ErrorType::none, [](Reader& r) { return r.boolean(); });
}

std::shared_ptr<RopeUploadImpl> RopeUploadImpl::create(uint64_t totalLength) {
  Writer w = link().newWriter();
  w.size(totalLength);
  return link().callSync(fn::ropeUploadNew, std::move(w), ErrorType::none, [](Reader& r) {
    auto address = reinterpret_cast<const void*>(uintptr_t(r.size()));
    int32_t hint = r.i32();
    return std::make_shared<RopeUploadImpl>(link().wire().ropeUploadType(), address, hint);
  });
}

QCoro::Task<> RopeUploadImpl::push(QByteArrayView chunk) {
  Writer w = link().newWriter();
  writeArgument(w);
  w.bytes(chunk);
  return callUnit(fn::ropeUploadPush, std::move(w), ErrorType::none);
}

QCoro::Task<std::shared_ptr<RopeBridgeImpl>> RopeUploadImpl::finish() {
  Writer w = link().newWriter();
  writeArgument(w);
  return callDecoded<std::shared_ptr<RopeBridgeImpl>>(fn::ropeUploadFinish, std::move(w), ErrorType::editorOpen,
                                                      &RopeBridgeImpl::decode);
}

QCoro::Task<std::shared_ptr<RopeBridgeImpl>> ropeFromUtf8Chunked(QByteArray bytes, qsizetype chunkBytes) {
  if (chunkBytes <= 0) throw ArgumentError(QStringLiteral("chunk size must be positive"));
  if (bytes.size() <= chunkBytes) {
    auto one = RopeBridgeImpl::fromUtf8(bytes);
    co_return co_await std::move(one);
  }
  auto upload = RopeUploadImpl::create(uint64_t(bytes.size()));
  std::shared_ptr<RopeBridgeImpl> rope;
  try {
    for (qsizetype at = 0; at < bytes.size(); at += chunkBytes) {
      auto pushed = upload->push(QByteArrayView(bytes).sliced(at, qMin(chunkBytes, bytes.size() - at)));
      co_await std::move(pushed);
    }
    auto finished = upload->finish();
    rope = co_await std::move(finished);
  } catch (...) {
    upload->dispose();
    throw;
  }
  upload->dispose();
  co_return rope;
}

QCoro::Task<QList<NativeFoldRange>> foldsComputeAll(const RopeBridgeImpl& rope, uint64_t indentWidth) {
  Writer w = withRope(rope);
  w.size(indentWidth);
  return callDecoded<QList<NativeFoldRange>>(fn::foldsComputeAll, std::move(w), ErrorType::none,
                                             [](Reader& r) { return readList<NativeFoldRange>(r); });
}

std::optional<uint64_t> foldsFindMatchingBracket(const RopeBridgeImpl& rope, uint64_t charIndex) {
  Writer w = withRope(rope);
  w.size(charIndex);
  return link().callSync(fn::foldsFindMatchingBracket, std::move(w), ErrorType::none,
                         [](Reader& r) -> std::optional<uint64_t> {
                           if (!r.boolean()) return std::nullopt;
                           return r.size();
                         });
}

QList<GuideBlock> guidesComputeViewport(const RopeBridgeImpl& rope, uint64_t firstLine, uint64_t lastLine,
                                        uint64_t indentWidth) {
  Writer w = withRope(rope);
  w.size(firstLine).size(lastLine).size(indentWidth);
  return link().callSync(fn::guidesComputeViewport, std::move(w), ErrorType::none,
                         [](Reader& r) { return readList<GuideBlock>(r); });
}

QCoro::Task<QList<QString>> wordsExtract(const RopeBridgeImpl& rope) {
  return callDecoded<QList<QString>>(fn::wordsExtract, withRope(rope), ErrorType::none, &readTextList);
}

}  // namespace ks::hostlink
