#include "services/http/wininet_http_client.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

#include "platform/connmgr/test_control.h"
#include "platform/wininet/test_control.h"
#include "services/http/network_settings.h"
#include "tests/support/gate.h"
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

using lumvik_test::Gate;

// What the callbacks of one request saw.
struct Outcome {
  std::vector<Status> statuses;
  std::vector<RequestID> ids;
  std::vector<ResponseHeaders> headers;
  std::shared_ptr<std::stringstream> body = std::make_shared<std::stringstream>();

  bool Ended() const { return !statuses.empty() && IsFinal(statuses.back()); }
  Status Final() const { return statuses.empty() ? Status_Prewaiting : statuses.back(); }
  int Finals() const { return static_cast<int>(std::count_if(statuses.begin(), statuses.end(), IsFinal)); }
};

// A sink that takes at most `cap` bytes and then fails, as a memory stream at its limit does.
class CappedBuffer : public std::streambuf {
 public:
  explicit CappedBuffer(std::size_t cap) : cap_(cap) {}
  std::size_t taken = 0;

 protected:
  int_type overflow(int_type c) override { return ++taken > cap_ ? traits_type::eof() : c; }

 private:
  std::size_t cap_;
};

struct CappedStream : std::ostream {
  explicit CappedStream(std::size_t cap) : std::ostream(nullptr), buffer(cap) { rdbuf(&buffer); }
  CappedBuffer buffer;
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

  RequestID Submit(const char16_t* location, Outcome& outcome, RequestInfo request = {}, bool withSink = true) {
    request.location = calvane::WebURL(location);
    return client_->SubmitRequest(
        request,
        [&outcome](RequestID id, Status status) {
          outcome.ids.push_back(id);
          outcome.statuses.push_back(status);
        },
        [&outcome](RequestID, const ResponseHeaders& headers) { outcome.headers.push_back(headers); },
        withSink ? outcome.body : nullptr);
  }
  bool RunUntilEnded(const Outcome& outcome) {
    return ui_.RunUntil([&] { return outcome.Ended(); });
  }
  bool Logged(const std::string& text) const {
    for (const std::string& record : log_.Records())
      if (record.find(text) != std::string::npos) return true;
    return false;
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
    EXPECT_EQ(outcome.statuses,
              (std::vector{Status_WaitingForConnection, Status_Connecting, Status_Connected, Status_Sending,
                           Status_Receiving, Status_Completed}));
    EXPECT_TRUE(outcome.body->str() == text);
    ASSERT_EQ(outcome.headers.size(), 1u);
    EXPECT_EQ(outcome.headers[0].statusCode, 200);
    EXPECT_EQ(Logged("Working around server bugs in deflate encoding"), test.windowBits < 0);
    EXPECT_EQ(server.Requests().at(0).target, "/forecast?city=12");
  }
}

TEST_F(HttpClientTest, SameHostInOtherCaseWaitsWhileAnotherPortRuns) {
  Gate gate;
  LoopbackHttpServer held([&](const SeenRequest& request) {
    if (request.target == "/first") gate.Pass();
    return Reply{200, {}, request.target};
  });
  LoopbackHttpServer other([](const SeenRequest&) { return Reply{200, {}, "other"}; });
  internet_.MapHost("news.test", 80, held.Port());
  internet_.MapHost("news.test", 8080, other.Port());

  Outcome first, second, otherPort;
  Submit(u"http://News.test/first", first);
  Submit(u"http://news.TEST/second", second);
  Submit(u"http://news.test:8080/third", otherPort);
  ASSERT_TRUE(RunUntilEnded(otherPort));
  EXPECT_EQ(otherPort.Final(), Status_Completed);
  EXPECT_FALSE(first.Ended());
  EXPECT_TRUE(second.statuses.empty());  // prewaiting, untouched

  gate.Open();
  ASSERT_TRUE(RunUntilEnded(second));
  EXPECT_EQ(first.Final(), Status_Completed);
  EXPECT_EQ(second.statuses.front(), Status_WaitingForConnection);
  EXPECT_EQ(second.body->str(), "/second");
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

TEST_F(HttpClientTest, CancellingWaitingAndRunningRequests) {
  Gate gate;
  LoopbackHttpServer server([&](const SeenRequest& request) {
    if (request.target == "/running") gate.Pass();
    return Reply{200, {}, request.target};
  });
  internet_.MapHost("cams.test", 80, server.Port());

  Outcome running, waiting, next;
  const RequestID runningId = Submit(u"http://cams.test/running", running);
  const RequestID waitingId = Submit(u"http://cams.test/waiting", waiting);
  Submit(u"http://cams.test/next", next);
  ASSERT_TRUE(ui_.RunUntil([&] { return server.Requests().size() == 1; }));

  client_->CancelRequest(waitingId);
  client_->CancelRequest(runningId);
  gate.Open();
  ASSERT_TRUE(RunUntilEnded(next));
  EXPECT_EQ(next.Final(), Status_Completed);
  EXPECT_EQ(next.body->str(), "/next");
  EXPECT_TRUE(waiting.statuses.empty());
  EXPECT_EQ(running.Finals(), 0);  // cancelled without a callback
  for (const SeenRequest& request : server.Requests()) EXPECT_NE(request.target, "/waiting");
}

TEST_F(HttpClientTest, RefusedPortFailsWith12029) {
  internet_.MapHost("down.test", 80, LoopbackHttpServer::RefusedPort());
  Outcome outcome;
  Submit(u"http://down.test/", outcome);
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.Final(), Status_Error);
  EXPECT_EQ(outcome.Finals(), 1);
  EXPECT_TRUE(Logged("async_result error 12029"));
}

TEST_F(HttpClientTest, UnreachableProxyIsRetriedDirectlyUnderTheSameId) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, "direct"}; });
  internet_.MapHost("weather.test", 80, server.Port());
  const std::string proxy = "127.0.0.1:" + std::to_string(LoopbackHttpServer::RefusedPort());
  network_.SetProxy(connmgr::IID_DestNetInternet, connmgr::CONNMGR_PROXY_HTTP, text::Utf8ToUtf16(proxy));

  Outcome outcome;
  const RequestID id = Submit(u"http://weather.test/today", outcome);
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.Final(), Status_Completed);
  EXPECT_EQ(outcome.body->str(), "direct");
  EXPECT_EQ(outcome.Finals(), 1);
  EXPECT_EQ(std::count(outcome.ids.begin(), outcome.ids.end(), id), static_cast<long>(outcome.ids.size()));
  EXPECT_TRUE(Logged("attemping alternate path"));
  EXPECT_EQ(NetworkSettings::Read(NetworkSettings::kIgnoreProxy), 1u);
}

TEST_F(HttpClientTest, BrokenBodiesEndTheRequestOnceAndFreeTheHost) {
  const std::string gzip = lumvik_test::Compress(Sample(5000), 31);
  std::string corrupt = gzip;
  for (std::size_t i = 20; i < 80; ++i) corrupt[i] = static_cast<char>(~corrupt[i]);
  LoopbackHttpServer server([&](const SeenRequest& request) {
    if (request.target == "/corrupt") return Reply{200, {{"Content-Encoding", "gzip"}}, corrupt};
    if (request.target == "/large") return Reply{200, {}, Sample(50000)};
    return Reply{200, {}, "sentinel"};
  });
  internet_.MapHost("news.test", 80, server.Port());

  Outcome broken, large, sentinel;
  Submit(u"http://news.test/corrupt", broken);
  client_->SubmitRequest(
      [] {
        RequestInfo request;
        request.location = calvane::WebURL(u"http://news.test/large");
        return request;
      }(),
      [&](RequestID, Status status) { large.statuses.push_back(status); }, nullptr,
      std::make_shared<CappedStream>(10000));
  Submit(u"http://news.test/sentinel", sentinel);
  ASSERT_TRUE(RunUntilEnded(sentinel));
  EXPECT_EQ(sentinel.Final(), Status_Completed);
  EXPECT_EQ(broken.statuses.back(), Status_Error);
  EXPECT_EQ(broken.Finals(), 1);
  EXPECT_EQ(large.statuses.back(), Status_Error);
  EXPECT_EQ(large.Finals(), 1);
}

TEST_F(HttpClientTest, SelfSignedCertificateFails) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, "secret"}; },
                            LoopbackHttpServer::Transport::SelfSignedTls);
  internet_.MapHost("secure.test", 443, server.Port());
  Outcome outcome;
  Submit(u"https://secure.test/account", outcome);
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.Final(), Status_Error);
  EXPECT_EQ(outcome.body->str(), "");
  EXPECT_TRUE(Logged("async_result error 12157"));
}

TEST_F(HttpClientTest, HeaderOnlyRequestAndCredentialsKeptOutOfTheLog) {
  LoopbackHttpServer server([](const SeenRequest& request) {
    return Reply{200, {{"ETag", "\"v1\""}}, request.Header("authorization").empty() ? "anonymous" : "signed in"};
  });
  internet_.MapHost("mail.test", 80, server.Port());
  Outcome outcome;
  Submit(u"http://user:s3cret@mail.test/inbox?token=t0ken", outcome, {}, false);
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.Final(), Status_Completed);
  ASSERT_EQ(outcome.headers.size(), 1u);
  EXPECT_EQ(outcome.headers[0].eTag.value, BString(u"\"v1\""));
  EXPECT_FALSE(outcome.headers[0].contentType.engaged);
  EXPECT_FALSE(server.Requests().at(0).Header("authorization").empty());
  EXPECT_TRUE(Logged("user:***@mail.test:80/inbox?***"));
  EXPECT_FALSE(Logged("s3cret"));
  EXPECT_FALSE(Logged("t0ken"));
}

}  // namespace
