// The watch on a web caller's bytes: what passes to libwebsockets, fed whole
// and fed a byte at a time, and where a broken frame stops the stream.
#include "server/web_frame_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kerblo {
namespace {

using namespace std::string_literals;

const std::string kHead =
    "GET /play HTTP/1.1\r\nHost: a\r\nUPGRADE: WebSocket\r\nConnection: Upgrade\r\n\r\n";
const std::string kKey = "\x11\x22\x33\x44"s;

struct Case {
  std::string what;
  std::string bytes;   // after kHead
  std::size_t passes;  // how many of bytes pass
  WebFrameWatch::Fault fault;
  std::string why;
};

std::vector<Case> Cases() {
  using Fault = WebFrameWatch::Fault;
  const std::string small = "\x82\x83"s + kKey + "abc";
  const std::string ping = "\x89\x80"s + kKey;
  const std::string at_limit = "\x82\xff"s + "\0\0\0\0\0\x01\0\0"s + kKey + std::string(65536, 'x');
  const std::string medium = "\x82\xfe\x01\x00"s + kKey + std::string(256, 'y');
  return {
      {"a masked frame", small, small.size(), Fault::kNone, ""},
      {"a ping, then a frame", ping + small, ping.size() + small.size(), Fault::kNone, ""},
      {"16-bit length", medium + small, medium.size() + small.size(), Fault::kNone, ""},
      {"64-bit length, exactly 64 KiB", at_limit + small, at_limit.size() + small.size(),
       Fault::kNone, ""},
      {"a payload that looks unmasked is only payload", "\x82\x82"s + kKey + "\x81\x01", 8,
       Fault::kNone, ""},
      {"not masked", small + "\x81\x03" + "abc", small.size(), Fault::kNotMasked,
       "web frame not masked"},
      {"a close, not masked", "\x88\x02\x03\xe8"s, 0, Fault::kNotMasked, "web frame not masked"},
      {"16-bit length is never too much", "\x82\xfe\xff\xff"s + kKey, 8, Fault::kNone, ""},
      {"one byte over", small + "\x82\xff"s + "\0\0\0\0\0\x01\0\x01"s + kKey, small.size(),
       Fault::kTooLarge, "web frame of 65537 bytes declared"},
      // Decided at the length: the mask key and the payload are not waited for.
      {"2^62, the header alone", "\x82\xff\x40\0\0\0\0\0\0\0"s, 0, Fault::kTooLarge,
       "web frame of 4611686018427387904 bytes declared"},
      {"2^63 + 1", "\x82\xff\x80\0\0\0\0\0\0\x01"s, 0, Fault::kTooLarge,
       "web frame of 9223372036854775809 bytes declared"},
  };
}

TEST(WebFrameWatch, PassesWholeFramesAndStopsAtTheStartOfABrokenOne) {
  for (const Case& c : Cases()) {
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
      WebFrameWatch watch;
      std::string out;
      const std::string bytes = kHead + c.bytes;
      bool fine = true;
      if (piece == 0) {
        fine = watch.Feed(bytes, out);
      } else {
        for (std::size_t at = 0; at < bytes.size() && fine; at += piece) {
          fine = watch.Feed(std::string_view(bytes).substr(at, piece), out);
        }
      }
      const std::string at = c.what + ", in pieces of " + std::to_string(piece);
      EXPECT_EQ(fine, c.fault == WebFrameWatch::Fault::kNone) << at;
      EXPECT_EQ(watch.Broken(), c.fault) << at;
      EXPECT_EQ(watch.Why(), c.why) << at;
      // A header passes only whole: what passed ends at a frame's edge.
      EXPECT_EQ(out, bytes.substr(0, kHead.size() + c.passes)) << at;
      std::string after;
      if (!fine) {
        EXPECT_FALSE(watch.Feed("\x82\x80"s + kKey, after)) << at;
        EXPECT_EQ(after, "") << at;
      }
    }
  }
}

TEST(WebFrameWatch, RequestsWithoutAnUpgradePassAsTheyAre) {
  WebFrameWatch watch;
  std::string out;
  // A page's request, then one for the WebSocket split in its blank line, then frames.
  const std::string page = "GET / HTTP/1.1\r\nHost: a\r\n\r\n\x82\x05hello"s;
  ASSERT_TRUE(watch.Feed(page, out));
  ASSERT_TRUE(watch.Feed(kHead.substr(0, kHead.size() - 3), out));
  ASSERT_TRUE(watch.Feed(kHead.substr(kHead.size() - 3), out));
  EXPECT_EQ(out, page + kHead);
  EXPECT_FALSE(watch.Feed("\x82\x05hello"s, out));
  EXPECT_EQ(watch.CloseStatus(), 1002);
}

TEST(WebFrameWatch, TheCloseItSendsInsteadIsAMaskedCloseWithTheStatus) {
  EXPECT_EQ(ClientCloseFrame(1009), "\x88\x82\0\0\0\0\x03\xf1"s);
  EXPECT_EQ(ClientCloseFrame(1002), "\x88\x82\0\0\0\0\x03\xea"s);
}

}  // namespace
}  // namespace kerblo
