// The general client's own rules against loopback servers: the encodings it
// inflates, the headers it sends and the Last-Modified dates it remembers.
// What it shares with the bootstrap's client is tested with the engine.
#include "services/http/wininet_http_client.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/connmgr/test_control.h"
#include "platform/wininet/test_control.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/recording_log.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

using namespace Lumvik::Services;
using namespace Lumvik::Services::HTTP;
using lumvik_test::LoopbackHttpServer;
using lumvik_test::Reply;
using lumvik_test::SeenRequest;

namespace {

// What the callbacks of one request saw.
struct Outcome {
  std::vector<Status> statuses;
  std::vector<ResponseHeaders> headers;
  std::shared_ptr<std::stringstream> body = std::make_shared<std::stringstream>();

  bool Ended() const { return !statuses.empty() && IsFinal(statuses.back()); }
  Status Final() const { return statuses.empty() ? Status_Prewaiting : statuses.back(); }
};

std::string Sample(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "forecast " + std::to_string(text.size()) + ";";
  return text;
}

class HttpClientTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    client_.reset(new WinInetHTTPClient);
    client_->SetLogger(log_.Logger(u"http"));
  }
  void TearDown() override {
    client_.reset();
    RegistryFixture::TearDown();
  }

  RequestID Submit(const char16_t* location, Outcome& outcome, RequestInfo request = {}) {
    request.location = calvane::WebURL(location);
    return client_->SubmitRequest(
        request, [&outcome](RequestID, Status status) { outcome.statuses.push_back(status); },
        [&outcome](RequestID, const ResponseHeaders& headers) { outcome.headers.push_back(headers); }, outcome.body);
  }
  bool RunUntilEnded(const Outcome& outcome) {
    return ui_.RunUntil([&] { return outcome.Ended(); });
  }

  MainDispatcher ui_;
  connmgr::testing::Control network_;
  wininet::testing::Control internet_;
  lumvik_test::RecordingLog log_;
  boost::intrusive_ptr<WinInetHTTPClient> client_;
};

TEST_F(HttpClientTest, GzipZlibAndRawDeflateBodiesArriveInflated) {
  const std::string text = Sample(20000);
  struct Case {
    const char* encoding;
    int windowBits;
  };
  const Case cases[] = {{"gzip", 31}, {"GZIP", 31}, {"deflate", 15}, {"deflate", -15}, {nullptr, 0}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.windowBits);
    LoopbackHttpServer server([&](const SeenRequest& request) {
      EXPECT_EQ(request.Header("accept-encoding"), "gzip,deflate");
      EXPECT_EQ(request.Header("user-agent"), "Qor HTTP Service");
      if (!test.encoding) return Reply{200, {}, text};
      return Reply{200, {{"Content-Encoding", test.encoding}}, lumvik_test::Compress(text, test.windowBits)};
    });
    internet_.MapHost("weather.test", 80, server.Port());
    log_.Clear();
    Outcome outcome;
    Submit(u"http://weather.test/forecast?city=12", outcome);
    ASSERT_TRUE(RunUntilEnded(outcome));
    EXPECT_EQ(outcome.statuses, (std::vector{Status_WaitingForConnection, Status_Connecting, Status_Connected,
                                             Status_Sending, Status_Receiving, Status_Completed}));
    EXPECT_TRUE(outcome.body->str() == text);
    ASSERT_EQ(outcome.headers.size(), 1u);
    EXPECT_EQ(outcome.headers[0].statusCode, 200);
    EXPECT_EQ(log_.Mentions("Working around server bugs in deflate encoding"), test.windowBits < 0);
    EXPECT_EQ(server.Requests().at(0).target, "/forecast?city=12");
  }
}

TEST_F(HttpClientTest, NotModifiedAfterIfModifiedSinceFromMemory) {
  const std::string date = "Tue, 15 Dec 2026 08:00:00 GMT";
  LoopbackHttpServer server([&](const SeenRequest& request) {
    if (request.Header("if-modified-since") == date) return Reply{304, {}, ""};
    return Reply{200, {{"Last-Modified", date}}, "fresh"};
  });
  internet_.MapHost("feeds.test", 80, server.Port());

  Outcome fetched;
  Submit(u"http://feeds.test/rss", fetched);
  ASSERT_TRUE(RunUntilEnded(fetched));
  ASSERT_EQ(fetched.headers.size(), 1u);
  EXPECT_EQ(fetched.headers[0].lastModified.value, BString(u"Tue, 15 Dec 2026 08:00:00 GMT"));

  RequestInfo conditional;
  conditional.flags[RequestInfo::OnlyIfModified] = 1;
  Outcome again, other;
  Submit(u"http://feeds.test/rss", again, conditional);
  Submit(u"http://feeds.test/other", other, conditional);
  ASSERT_TRUE(RunUntilEnded(other));
  EXPECT_EQ(again.Final(), Status_Completed);
  ASSERT_EQ(again.headers.size(), 1u);
  EXPECT_EQ(again.headers[0].statusCode, 304);
  EXPECT_EQ(again.body->str(), "");
  EXPECT_EQ(other.headers.at(0).statusCode, 200);  // no date remembered for it
}

}  // namespace
