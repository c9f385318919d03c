/*
 * Checks that the reader returns the same frames however the byte stream is sliced. framed()
 * builds the bytes, feed() copies them into the reader's own space and commits each piece with
 * took(), and the tests compare the frames that come out. They also look at what the reader
 * reports afterwards: a started frame, an error, or its capacity.
 */
#include "native/hostlink/frame_reader.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The length counts the body alone, in host byte order: on a little-endian machine "a" becomes 01
// 00 00 00 61.
std::string framed(const std::string& body) {
  uint32_t l = uint32_t(body.size());
  return std::string(reinterpret_cast<const char*>(&l), 4) + body;
}

// Feeds `stream` in pieces of `step` bytes (at most what the reader offers) and collects frames.
std::vector<std::string> feed(hostlink::FrameReader& r, const std::string& stream, size_t step,
                              std::optional<std::string>* error = nullptr) {
  std::vector<std::string> frames;
  size_t at = 0;
  while (at < stream.size()) {
    // The space is asked for on each round, as took() may change it. A step of 1 splits even the
    // length.
    size_t n = std::min({step, r.spaceSize(), stream.size() - at});
    EXPECT_GT(n, 0u);
    std::memcpy(r.space(), stream.data() + at, n);
    at += n;
    auto e = r.took(n, [&](const uint8_t* p, size_t len) { frames.emplace_back(reinterpret_cast<const char*>(p), len); });
    if (e) {
      if (error) *error = e;
      break;
    }
  }
  return frames;
}

TEST(FrameReader, CutsAnyStreamIntoItsFrames) {
  const std::string large(200000, 'L');
  const std::string stream = framed("a") + framed("") + framed(large) + framed("tail") + framed(std::string(70000, 't'));
  const std::vector<std::string> want = {"a", "", large, "tail", std::string(70000, 't')};
  for (size_t step : {size_t(1), size_t(3), size_t(4), size_t(5), size_t(4096), size_t(65536), size_t(1) << 20}) {
    hostlink::FrameReader r(1u << 20);
    EXPECT_EQ(feed(r, stream, step), want) << "step " << step;
    EXPECT_FALSE(r.inFrame());
  }
}

TEST(FrameReader, ReportsAHalfFrameAndRefusesAnOversizedOne) {
  hostlink::FrameReader half(1024);
  // Five bytes of framed("cut") are the length 3 and the 'c', so two bytes of the body never come.
  auto got = feed(half, framed("whole") + framed("cut").substr(0, 5), 64);
  EXPECT_EQ(got, std::vector<std::string>{"whole"});
  EXPECT_TRUE(half.inFrame());

  hostlink::FrameReader small(1024);
  std::optional<std::string> error;
  got = feed(small, framed("ok") + framed(std::string(1025, 'x')), 1 << 16, &error);
  EXPECT_EQ(got, std::vector<std::string>{"ok"});
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "frame of 1025 bytes is too large");
}

TEST(FrameReader, HoldsOnlyWhatHasArrivedOfAnAnnouncedFrame) {
  const uint32_t announced = 512u * 1024 * 1024;
  hostlink::FrameReader r(announced);
  std::string head = framed("").substr(0, 4);
  std::memcpy(head.data(), &announced, 4);
  EXPECT_TRUE(feed(r, head, 4).empty());
  EXPECT_EQ(r.capacity(), hostlink::FrameReader::chunk);
  size_t sent = 4;
  for (size_t arrived : {size_t(100000), size_t(1) << 20, size_t(5) << 20}) {
    sent += arrived;
    EXPECT_TRUE(feed(r, std::string(arrived, 'b'), hostlink::FrameReader::chunk).empty());
    // After the first round `sent` is 100004, so the bound is 200008 plus one chunk, far below the
    // announced 512 MiB.
    EXPECT_LE(r.capacity(), 2 * sent + hostlink::FrameReader::chunk) << "after " << sent << " bytes";
  }
  EXPECT_TRUE(r.inFrame());
}

}  // namespace
