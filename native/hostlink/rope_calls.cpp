/*
 * Turns encoded calls on ropes and uploads into work on Rope, RopeUpload and the rope queries, and
 * encodes the results. Each case reads its arguments from `in` in wire order, so the order of the
 * reads is part of the protocol. Handles are read through HandleArg, which gives their count back
 * when the case ends, whether by return or by exception. Text arrives and leaves as UTF-8 and is
 * UTF-16 in between. Three asynchronous calls work on a snapshot put in place beforehand by
 * pinRopeArgument, while uploads are shared between calls under their own mutex.
 */
#include "native/hostlink/rope_calls.h"
#include "native/hostlink/function_ids.h"
#include "native/hostlink/rope.h"
#include "native/hostlink/rope_queries.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace hostlink {

namespace {

using wire::In;
using wire::Out;

using wire::boolReply;
using wire::errorText;
using wire::ok;
std::vector<uint8_t> sizeReply(uint64_t v) {
  Out out(0);
  out.u64(v);
  return std::move(out.data());
}
std::vector<uint8_t> textReply(const std::u16string& t) {
  std::string bytes = to8(t);
  Out out(0, bytes.size() + 5);
  out.text(bytes);
  return std::move(out.data());
}
// Hands the rope's first count to the receiver, so nothing is released here. The number beside the
// handle is two bytes per unit plus 64, 264 for 100 units, and is capped before it is narrowed to
// 32 bits.
std::vector<uint8_t> ropeReply(Rope* rope) {
  Out out(0);
  out.handle(rope, int32_t(std::min<uint64_t>(rope->lenUnits() * 2 + 64, INT32_MAX)));
  return std::move(out.data());
}

// EditorOpenError: kind (notFound 0, notUtf8 1, unreadable 2), then the message.
enum OpenErrorKind : int32_t { notFound = 0, notUtf8 = 1, unreadable = 2 };
std::vector<uint8_t> openError(int32_t kind, const std::string& message) {
  Out out(1);
  out.i32(kind).text(message);
  return std::move(out.data());
}
// Call it with a failure only: whatever is not notUtf8 is answered as too long. The limit named is
// the one the builders here get by default.
std::vector<uint8_t> builderError(RopeBuilder::Status status) {
  if (status == RopeBuilder::Status::notUtf8) return openError(notUtf8, "the text is not valid UTF-8");
  return openError(unreadable, "the text is longer than " + std::to_string(Rope::kMaxChars) + " characters");
}
// The handle is created only once the builder has succeeded, so a failure leaves no rope to
// release.
std::vector<uint8_t> finishRope(RopeBuilder& builder) {
  rope::NodeRef root;
  auto status = builder.finish(root);
  if (status != RopeBuilder::Status::ok) return builderError(status);
  return ropeReply(new Rope(std::move(root)));
}

std::u16string readUnits(In& in) {
  auto units = from8(in.text());
  if (!units) throw wire::DecodeError("argument text is not valid UTF-8");
  return std::move(*units);
}

// A handle argument carries one count that the call consumes.
template <class T>
struct HandleArg {
  T* p;
  // If this throws, the destructor does not run, so unref() is never called on null.
  explicit HandleArg(In& in) : p(static_cast<T*>(in.handle())) {
    if (!p) throw wire::DecodeError("null handle");
  }
  // A copy would give the same single count back twice.
  HandleArg(const HandleArg&) = delete;
  ~HandleArg() { p->unref(); }
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
};
using RopeArg = HandleArg<Rope>;
using UploadArg = HandleArg<RopeUpload>;

std::vector<uint8_t> openFile(const std::string& path) {
  auto file = std::filesystem::u8path(path);
  std::error_code ec;
  // exists() answers false both for a missing file and for a failed query; only the latter sets
  // ec, which selects the error kind.
  if (!std::filesystem::exists(file, ec)) return openError(ec ? unreadable : notFound, "no such file: " + path);
  std::ifstream f(file, std::ios::binary);
  if (!f) return openError(unreadable, "cannot open " + path);
  RopeBuilder builder;
  // Blocks of 1 MiB may cut a character or a CR LF pair; the builder carries the state over to the
  // next block.
  std::string block(1 << 20, '\0');
  while (f) {
    f.read(block.data(), std::streamsize(block.size()));
    // The last read usually falls short and sets the stream's fail bit although it delivered
    // bytes, so the count decides, not the stream's state.
    auto got = size_t(f.gcount());
    if (got == 0) break;
    auto status = builder.addUtf8(std::string_view(block.data(), got));
    if (status != RopeBuilder::Status::ok) return builderError(status);
  }
  // The loop ends alike at the end of the file and on a read error; bad() tells them apart, so
  // that a partly read file is not opened as a whole one.
  if (f.bad()) return openError(unreadable, "cannot read " + path);
  return finishRope(builder);
}

}  // namespace

void pinRopeArgument(int function, std::vector<uint8_t>& args) {
  // The calls listed have a rope as their first argument, so its address is the first eight bytes.
  if (function != fn::ropeUtf8Bytes && function != fn::foldsComputeAll && function != fn::wordsExtract) return;
  if (args.size() < 8) return;
  uint64_t address;
  // memcpy, because the byte buffer promises no alignment for a 64-bit read.
  std::memcpy(&address, args.data(), 8);
  auto* rope = reinterpret_cast<Rope*>(uintptr_t(address));
  // A null address stays in place for HandleArg to refuse.
  if (!rope) return;
  // Taken before unref(), which may delete the rope. The argument's count is spent here, and the
  // snapshot's first count replaces it for the call to consume.
  Rope* pinned = rope->snapshot();
  rope->unref();
  address = uint64_t(uintptr_t(pinned));
  std::memcpy(args.data(), &address, 8);
}

std::optional<std::vector<uint8_t>> runRopeAsync(int function, In& in) {
  switch (function) {
    case fn::ropeFromUtf8: {
      std::string bytes = in.text();
      RopeBuilder builder;
      if (auto status = builder.addUtf8(bytes); status != RopeBuilder::Status::ok) return builderError(status);
      return finishRope(builder);
    }
    case fn::ropeOpenFile: {
      std::string path = in.text();
      // Only the check matters; the path itself is passed on as UTF-8.
      if (!from8(path)) throw wire::DecodeError("argument text is not valid UTF-8");
      return openFile(path);
    }
    case fn::ropeUtf8Bytes: {
      RopeArg rope(in);
      return textReply(rope->text());
    }
    case fn::ropeUploadPush: {
      UploadArg upload(in);
      std::string chunk = in.text();
      // Declared after `upload` and so destroyed first: the mutex is unlocked before the count is
      // given back, which may delete the upload and the mutex with it.
      std::lock_guard lock(upload->mu);
      // Tested before anything changes: with 8 of 10 bytes received, a chunk of 3 is refused and
      // the count stays at 8.
      if (upload->received + chunk.size() > upload->total)
        return errorText("the upload is longer than its announced length");
      upload->received += chunk.size();
      // A failure is kept for finish, which reports it as an open error.
      if (upload->status == RopeBuilder::Status::ok) upload->status = upload->builder.addUtf8(chunk);
      return ok();
    }
    case fn::ropeUploadFinish: {
      UploadArg upload(in);
      std::lock_guard lock(upload->mu);
      // A decoding failure from an earlier chunk takes precedence over a wrong length.
      if (upload->status != RopeBuilder::Status::ok) return builderError(upload->status);
      if (upload->received != upload->total)
        return openError(unreadable, "the upload ended after " + std::to_string(upload->received) + " of " +
                                         std::to_string(upload->total) + " bytes");
      // With the total at 0, a later chunk that is not empty is refused.
      upload->total = upload->received = 0;
      auto reply = finishRope(upload->builder);
      // A finished builder keeps its character count, and a failed one its leaves too, so a fresh
      // one takes its place.
      upload->builder = RopeBuilder();
      return reply;
    }
    case fn::foldsComputeAll: {
      RopeArg rope(in);
      uint64_t tabSize = in.u64();
      auto folds = computeFolds(*rope, tabSize);
      Out out(0, 5 + folds.size() * 8);
      out.u32(uint32_t(folds.size()));
      for (const auto& f : folds) out.i32(f.startLine).i32(f.endLine);
      return std::move(out.data());
    }
    case fn::wordsExtract: {
      RopeArg rope(in);
      auto words = extractWords(*rope);
      Out out(0);
      out.u32(uint32_t(words.size()));
      for (const auto& w : words) out.text(to8(w));
      return std::move(out.data());
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> runRopeSync(int function, In& in) {
  switch (function) {
    case fn::ropeCreate:
      return ropeReply(new Rope(readUnits(in)));
    case fn::ropeCachedLinesRange: {
      RopeArg rope(in);
      // Separate declarators are evaluated left to right; as two arguments of one call, the reads
      // could happen in either order.
      uint64_t first = in.u64(), end = in.u64();
      auto lines = rope->lines(first, end);
      Out out(0);
      out.u32(uint32_t(lines.size()));
      for (const auto& l : lines) out.text(to8(l));
      return std::move(out.data());
    }
    case fn::ropeCharToLine: {
      RopeArg rope(in);
      return sizeReply(rope->charToLine(in.u64()));
    }
    case fn::ropeGetText: {
      RopeArg rope(in);
      return textReply(rope->text());
    }
    case fn::ropeInsert: {
      RopeArg rope(in);
      uint64_t at = in.u64();
      rope->insert(at, readUnits(in));
      return ok();
    }
    case fn::ropeLenChars: {
      RopeArg rope(in);
      return sizeReply(rope->lenChars());
    }
    case fn::ropeLenLines: {
      RopeArg rope(in);
      return sizeReply(rope->lenLines());
    }
    case fn::ropeLine: {
      RopeArg rope(in);
      return textReply(rope->line(in.u64()));
    }
    case fn::ropeLineToChar: {
      RopeArg rope(in);
      return sizeReply(rope->lineToChar(in.u64()));
    }
    case fn::ropeRemove: {
      RopeArg rope(in);
      uint64_t start = in.u64(), end = in.u64();
      rope->remove(start, end);
      return ok();
    }
    case fn::ropeSameText: {
      RopeArg rope(in);
      // Should this handle be null, the exception still releases the first one.
      RopeArg other(in);
      uint64_t start = in.u64(), length = in.u64();
      std::u16string splice = readUnits(in);
      return boolReply(rope->sameText(*other, start, length, splice));
    }
    case fn::ropeSlice: {
      RopeArg rope(in);
      uint64_t start = in.u64(), end = in.u64();
      return textReply(rope->slice(start, end));
    }
    case fn::ropeSnapshot: {
      RopeArg rope(in);
      // The new handle's count goes to the receiver; `rope` gives back only the argument's.
      return ropeReply(rope->snapshot());
    }
    case fn::ropeUploadNew: {
      auto* upload = new RopeUpload();
      upload->total = in.u64();
      Out out(0);
      out.handle(upload, 64);
      return std::move(out.data());
    }
    case fn::foldsFindMatchingBracket: {
      RopeArg rope(in);
      auto m = matchingBracket(*rope, in.u64());
      Out out(0);
      // The offset follows only after true, so a reader must test the flag first.
      out.boolean(bool(m));
      if (m) out.u64(*m);
      return std::move(out.data());
    }
    case fn::guidesComputeViewport: {
      RopeArg rope(in);
      uint64_t first = in.u64(), last = in.u64(), tabSize = in.u64();
      auto guides = computeGuides(*rope, first, last, tabSize);
      Out out(0, 5 + guides.size() * 16);
      out.u32(uint32_t(guides.size()));
      for (const auto& g : guides) out.i32(g.startLine).i32(g.endLine).i32(g.indentLevel).i32(g.leadingSpaces);
      return std::move(out.data());
    }
    default:
      return std::nullopt;
  }
}

}  // namespace hostlink
