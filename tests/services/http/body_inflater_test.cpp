/*
 * Feeds compressed bodies to BodyInflater in small reads, as they arrive from the network, and
 * compares the output with the original text. InflateInReads drives an inflater chunk by chunk and
 * collects one result per read, so tests can check both the bytes and how they were obtained. The
 * same inflater can serve many bodies, provided Reset comes between them. When a call has an
 * output limit, Continue must empty the pending input before the next chunk is given.
 */
#include "services/http/body_inflater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "tests/support/loopback_http_server.h"

using Lumvik::Services::HTTP::BodyInflater;
using Result = BodyInflater::Result;

namespace {

// Repeatable text with varied numbers: i = 1 gives 919, i = 2 gives 838. The variety keeps it from
// compressing into a single read.
std::string Sample() {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
  return text;
}

// Feeds `body` in reads of 576 bytes, as the client does; the results seen and the output.
std::pair<std::vector<Result>, std::string> InflateInReads(const std::string& body, BodyInflater& inflater) {
  std::ostringstream out;
  std::vector<Result> results;
  for (std::size_t at = 0; at < body.size(); at += 576) {
    const std::string chunk = body.substr(at, 576);
    results.push_back(inflater.Inflate(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size(), out));
    // Stopping here makes a failure the last result, which is where the tests look for it. An
    // empty body gives no results at all, so back() needs a non-empty one.
    if (results.back() == Result::Failed) break;
  }
  return {results, out.str()};
}

std::pair<std::vector<Result>, std::string> InflateInReads(const std::string& body) {
  BodyInflater inflater;
  return InflateInReads(body, inflater);
}

TEST(BodyInflaterTest, InflatesGzipZlibAndRawDeflateBodies) {
  const std::string text = Sample();
  for (const int windowBits : {31, 15, -15}) {
    SCOPED_TRACE(windowBits);
    const auto [results, out] = InflateInReads(lumvik_test::Compress(text, windowBits));
    EXPECT_EQ(out, text);
    const auto workarounds = std::count(results.begin(), results.end(), Result::InflatedAfterWorkaround);
    // Once the retry has succeeded the inflater stays in raw mode, so later reads report plain
    // Inflated.
    EXPECT_EQ(workarounds, windowBits < 0 ? 1 : 0);  // raw deflate needs the retry, once
    EXPECT_EQ(std::count(results.begin(), results.end(), Result::Failed), 0);
  }
}

TEST(BodyInflaterTest, CorruptBodiesFailAndTrailingBytesAreDropped) {
  const std::string gzip = lumvik_test::Compress(Sample(), 31);
  std::string corrupt = gzip;
  for (std::size_t i = 20; i < 60; ++i) corrupt[i] = static_cast<char>(0xFF - corrupt[i]);
  EXPECT_EQ(InflateInReads(corrupt).first.back(), Result::Failed);
  // Raw deflate cannot rescue this one: the low three bits of 0x1f are all set, which names the
  // reserved block type.
  EXPECT_EQ(InflateInReads("\x1f\x8b garbage that is no gzip").first.back(), Result::Failed);

  const auto [results, out] = InflateInReads(gzip + "trailing junk");
  EXPECT_EQ(out, Sample());
  EXPECT_EQ(std::count(results.begin(), results.end(), Result::Failed), 0);
}

// One inflater taken through bodies of every kind, failed ones included:
// after Reset each comes out as a fresh inflater would give it.
TEST(BodyInflaterTest, ResetReadiesItForTheNextBody) {
  const std::string text = Sample();
  std::string corrupt = lumvik_test::Compress(text, 31);
  for (std::size_t i = 20; i < 60; ++i) corrupt[i] = static_cast<char>(0xFF - corrupt[i]);
  BodyInflater inflater;
  // Raw bodies come before wrapped ones to show that raw mode does not outlast Reset. The 0 is no
  // window size but marks the corrupt body.
  for (const int windowBits : {-15, 31, -15, 0, 15, 31}) {
    SCOPED_TRACE(windowBits);
    ASSERT_TRUE(inflater.Reset());
    if (windowBits == 0) {
      EXPECT_EQ(InflateInReads(corrupt, inflater).first.back(), Result::Failed);
      continue;
    }
    const auto [results, out] = InflateInReads(lumvik_test::Compress(text, windowBits), inflater);
    EXPECT_EQ(out, text);
    EXPECT_EQ(inflater.Produced(), text.size());
    EXPECT_EQ(std::count(results.begin(), results.end(), Result::InflatedAfterWorkaround), windowBits < 0 ? 1 : 0);
  }
}

}  // namespace

// A chunk that inflates to far more than a limit gives it in parts, each
// within the limit and one output window, and the parts make the body.
TEST(BodyInflaterTest, ALimitStopsAChunkAndContinueGoesOnWhereItStopped) {
  // Four MiB of one letter shrink to about 4 KB, so a single 576-byte read can hold over half a
  // megabyte of output, many times the limit.
  const std::string text(4u << 20, 'q');
  const std::string body = lumvik_test::Compress(text, 31);
  const std::size_t limit = 64 * 1024;
  BodyInflater inflater;
  std::ostringstream out;
  std::size_t largest = 0;
  for (std::size_t at = 0; at < body.size(); at += 576) {
    const std::string chunk = body.substr(at, 576);
    std::uint64_t before = inflater.Produced();
    ASSERT_EQ(inflater.Inflate(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size(), out, limit),
              Result::Inflated);
    // Produced() counts over the whole body, so the difference is what this one call wrote.
    largest = std::max<std::size_t>(largest, inflater.Produced() - before);
    while (inflater.HasInput()) {
      before = inflater.Produced();
      ASSERT_EQ(inflater.Continue(out, limit), Result::Inflated);
      largest = std::max<std::size_t>(largest, inflater.Produced() - before);
    }
  }
  EXPECT_EQ(out.str(), text);
  EXPECT_EQ(inflater.Produced(), text.size());
  EXPECT_LE(largest, limit + 10000);
}
