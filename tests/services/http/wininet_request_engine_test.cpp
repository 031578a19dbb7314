// The WinInet request engine both HTTP clients run on, against loopback
// servers: queueing per host and port, cancelling, the alternate path, bodies
// that fail, TLS, header-only requests and what its trace keeps out.
#include "services/http/wininet_request_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <streambuf>

#include "platform/connmgr/test_control.h"
#include "platform/debug/debug_output.h"
#include "platform/text/case.h"
#include "platform/wininet/test_control.h"
#include "services/http/network_settings.h"
#include "tests/support/gate.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/recording_log.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/trusted_server.h"
#include "tests/support/ui_thread.h"

using namespace Lumvik::Services;
using namespace Lumvik::Services::HTTP;
using lumvik_test::Gate;
using lumvik_test::LoopbackHttpServer;
using lumvik_test::Reply;
using lumvik_test::SeenRequest;

namespace {

// What the callbacks of one request saw.
struct Outcome {
  std::vector<RequestState> states;
  std::vector<RequestID> ids;
  std::vector<ResponseHeaders> headers;
  std::shared_ptr<std::stringstream> body = std::make_shared<std::stringstream>();

  static bool IsEnd(RequestState state) { return state == RequestState::Completed || state == RequestState::Failed; }
  bool Ended() const { return !states.empty() && IsEnd(states.back()); }
  RequestState Final() const { return states.empty() ? RequestState::Prewaiting : states.back(); }
  long Count(RequestState state) const { return std::count(states.begin(), states.end(), state); }
  long Ends() const { return std::count_if(states.begin(), states.end(), IsEnd); }
};

// A sink that takes at most `cap` bytes and then fails, as a memory stream at its limit does.
class CappedBuffer : public std::streambuf {
 public:
  explicit CappedBuffer(std::size_t cap) : cap_(cap) {}

 protected:
  int_type overflow(int_type c) override { return ++taken_ > cap_ ? traits_type::eof() : c; }

 private:
  std::size_t cap_;
  std::size_t taken_ = 0;
};

struct CappedStream : std::ostream {
  explicit CappedStream(std::size_t cap) : std::ostream(nullptr), buffer(cap) { rdbuf(&buffer); }
  CappedBuffer buffer;
};

// A sink that cannot seek and runs `onFirstBytes` when the body's first bytes arrive.
class WatchedBuffer : public std::streambuf {
 public:
  std::function<void()> onFirstBytes;
  std::size_t taken = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override {
    if (taken == 0 && onFirstBytes) onFirstBytes();
    taken += static_cast<std::size_t>(count);
    return count;
  }
  int_type overflow(int_type c) override { return xsputn(nullptr, 1) ? c : traits_type::eof(); }
};

struct WatchedStream : std::ostream {
  WatchedStream() : std::ostream(nullptr) { rdbuf(&buffer); }
  WatchedBuffer buffer;
};

std::string Sample(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "forecast " + std::to_string(text.size()) + ";";
  return text;
}

// A client that adds nothing of its own and inflates gzip bodies.
class PlainPolicy : public WinInetRequestEngine::Policy {
  void AddHeaders(wininet::HINTERNET, const RequestInfo&, const BString&) override {}
  std::string BodyBytes(const RequestInfo&) const override { return {}; }
  bool Inflates(const BString& encoding) const override { return text::EqualIgnoringCase(encoding.view(), u"gzip"); }
  void KeepFromHeaders(const BString&, const ResponseHeaders&) override {}
};

class RequestEngineTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    StartEngine();
  }
  // A fresh engine, with a connection manager that has tried no alternate path yet.
  void StartEngine(bool resendsWithoutClientCertificate = false) {
    engine_.reset();
    engine_ = std::make_unique<WinInetRequestEngine>(
        policy_, WinInetRequestEngine::Settings{.readSize = 576,
                                                .endsWhenConnectionCloses = true,
                                                .resendsWithoutClientCertificate = resendsWithoutClientCertificate});
    engine_->SetLogger(log_.Logger(u"http"));
  }
  void TearDown() override {
    engine_.reset();
    RegistryFixture::TearDown();
  }

  RequestID Submit(const char16_t* location, Outcome& outcome, Sink sink) {
    RequestInfo request;
    request.location = calvane::WebURL(location);
    return engine_->Submit(
        request, WinInetRequestEngine::kNoReceiveTimeout,
        [&outcome](RequestID id, RequestState state, const BString&) {
          outcome.ids.push_back(id);
          outcome.states.push_back(state);
        },
        [&outcome](RequestID, const ResponseHeaders& headers) { outcome.headers.push_back(headers); }, sink);
  }
  RequestID Submit(const char16_t* location, Outcome& outcome) { return Submit(location, outcome, outcome.body); }
  bool RunUntilEnded(const Outcome& outcome) {
    return ui_.RunUntil([&] { return outcome.Ended(); });
  }

  MainDispatcher ui_;
  connmgr::testing::Control network_;
  wininet::testing::Control internet_;
  lumvik_test::RecordingLog log_;
  PlainPolicy policy_;
  std::unique_ptr<WinInetRequestEngine> engine_;
};

TEST_F(RequestEngineTest, SameHostInOtherCaseWaitsWhileAnotherPortRuns) {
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
  EXPECT_EQ(otherPort.Final(), RequestState::Completed);
  EXPECT_FALSE(first.Ended());
  EXPECT_TRUE(second.states.empty());  // prewaiting: nothing reported, nothing sent
  for (const SeenRequest& seen : held.Requests()) EXPECT_NE(seen.target, "/second");

  gate.Open();
  ASSERT_TRUE(RunUntilEnded(second));
  EXPECT_EQ(first.Final(), RequestState::Completed);
  EXPECT_EQ(second.body->str(), "/second");
  EXPECT_EQ(second.states,
            (std::vector{RequestState::WaitingForConnection, RequestState::Connecting, RequestState::Connected,
                         RequestState::Sending, RequestState::Receiving, RequestState::Completed}));
}

// How far a request got reaches the UI thread while its answer is still out,
// and with the answer every state arrives once, in order.
TEST_F(RequestEngineTest, HeldBackAnswerIsPrecededBySending) {
  Gate gate;
  LoopbackHttpServer server([&](const SeenRequest&) {
    gate.Pass();
    return Reply{200, {}, "late"};
  });
  internet_.MapHost("slow.test", 80, server.Port());
  Outcome outcome;
  Submit(u"http://slow.test/", outcome);
  const bool sent = ui_.RunUntil([&] { return outcome.Count(RequestState::Sending) == 1; });
  gate.Open();
  ASSERT_TRUE(sent);
  EXPECT_FALSE(outcome.Ended());
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.body->str(), "late");
  EXPECT_EQ(outcome.states,
            (std::vector{RequestState::WaitingForConnection, RequestState::Connecting, RequestState::Connected,
                         RequestState::Sending, RequestState::Receiving, RequestState::Completed}));
}

// Requests one after the other share nothing a request did not ask for:
// cookies go only with requests that take them, credentials only with the
// location that names them.
TEST_F(RequestEngineTest, NextRequestsGetNoCookiesOrCredentialsOfEarlierOnes) {
  LoopbackHttpServer server([](const SeenRequest& request) {
    if (request.target == "/login") return Reply{200, {{"Set-Cookie", "session=abc; Path=/"}}, ""};
    return Reply{200, {}, request.Header("cookie") + "|" + request.Header("authorization")};
  });
  internet_.MapHost("site.test", 80, server.Port());
  struct Step {
    const char16_t* location;
    bool cookies;
    std::string seen;
  };
  const Step steps[] = {
      {u"http://site.test/login", true, ""}, {u"http://site.test/a", true, "session=abc|"},
      {u"http://site.test/b", false, "|"},   {u"http://user:pw@site.test/c", false, "|Basic dXNlcjpwdw=="},
      {u"http://site.test/d", false, "|"},   {u"http://site.test/e", true, "session=abc|"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(text::Utf16ToUtf8(step.location));
    RequestInfo request;
    request.location = calvane::WebURL(step.location);
    request.flags[RequestInfo::Cookies] = step.cookies ? 1 : 0;
    Outcome outcome;
    engine_->Submit(
        request, WinInetRequestEngine::kNoReceiveTimeout,
        [&outcome](RequestID, RequestState state, const BString&) { outcome.states.push_back(state); }, nullptr,
        outcome.body);
    ASSERT_TRUE(RunUntilEnded(outcome));
    EXPECT_EQ(outcome.Final(), RequestState::Completed);
    EXPECT_EQ(outcome.body->str(), step.seen);
  }
}

TEST_F(RequestEngineTest, CancellingWaitingAndRunningRequests) {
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

  engine_->Cancel(waitingId);
  engine_->Cancel(runningId);
  gate.Open();
  ASSERT_TRUE(RunUntilEnded(next));
  EXPECT_EQ(next.Final(), RequestState::Completed);
  EXPECT_EQ(next.body->str(), "/next");
  EXPECT_TRUE(waiting.states.empty());
  EXPECT_EQ(running.Ends(), 0);  // cancelled without a callback
  for (const SeenRequest& request : server.Requests()) EXPECT_NE(request.target, "/waiting");
}

TEST_F(RequestEngineTest, CancelledMidBodyStaysSilentAndFreesTheHost) {
  LoopbackHttpServer server([](const SeenRequest& request) {
    return Reply{200, {}, request.target == "/large" ? std::string(500000, 'b') : "next"};
  });
  internet_.MapHost("cams.test", 80, server.Port());
  Outcome cancelled, next;
  auto sink = std::make_shared<WatchedStream>();
  const RequestID id = Submit(u"http://cams.test/large", cancelled, sink);
  Submit(u"http://cams.test/next", next);
  std::size_t reported = 0;
  sink->buffer.onFirstBytes = [&] {
    reported = cancelled.states.size();
    engine_->Cancel(id);
  };
  ASSERT_TRUE(RunUntilEnded(next));  // the host's next request runs once the first has left
  EXPECT_EQ(next.body->str(), "next");
  ASSERT_GT(reported, 0u);
  EXPECT_EQ(cancelled.states.size(), reported);
  EXPECT_EQ(cancelled.Final(), RequestState::Receiving);
  EXPECT_LT(sink->buffer.taken, 500000u);
  engine_->Cancel(id);  // a request that left is not found
}

TEST_F(RequestEngineTest, RefusedPortFailsWith12029) {
  internet_.MapHost("down.test", 80, LoopbackHttpServer::RefusedPort());
  Outcome outcome;
  Submit(u"http://down.test/", outcome);
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.Final(), RequestState::Failed);
  EXPECT_EQ(outcome.Ends(), 1);
  EXPECT_TRUE(log_.Mentions("async_result error 12029"));
}

TEST_F(RequestEngineTest, UnreachableProxyIsRetriedDirectlyUnderTheSameId) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, "direct"}; });
  internet_.MapHost("weather.test", 80, server.Port());
  const std::string proxy = "127.0.0.1:" + std::to_string(LoopbackHttpServer::RefusedPort());
  network_.SetProxy(connmgr::IID_DestNetInternet, connmgr::CONNMGR_PROXY_HTTP, text::Utf8ToUtf16(proxy));

  Outcome outcome;
  const RequestID id = Submit(u"http://weather.test/today", outcome);
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.Final(), RequestState::Completed);
  EXPECT_EQ(outcome.body->str(), "direct");
  EXPECT_EQ(outcome.Ends(), 1);
  EXPECT_EQ(outcome.Count(RequestState::Failed), 0);
  EXPECT_EQ(std::count(outcome.ids.begin(), outcome.ids.end(), id), static_cast<long>(outcome.ids.size()));
  EXPECT_TRUE(log_.Mentions("attemping alternate path"));
  EXPECT_EQ(NetworkSettings::Read(NetworkSettings::kIgnoreProxy), 1u);
}

// A server that refuses every path: the request goes out on the alternate path
// once, keeps its id, fails once and frees its host. Both while the trial is
// open and once a trial has succeeded (which keeps answering "try it").
TEST_F(RequestEngineTest, RefusedOnEveryPathIsRetriedOnceThenFails) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, "up"}; });
  internet_.MapHost("weather.test", 80, server.Port());
  internet_.MapHost("down.test", 80, LoopbackHttpServer::RefusedPort());
  const std::string proxy = "127.0.0.1:" + std::to_string(LoopbackHttpServer::RefusedPort());
  network_.SetProxy(connmgr::IID_DestNetInternet, connmgr::CONNMGR_PROXY_HTTP, text::Utf8ToUtf16(proxy));

  struct Case {
    const char* name;
    bool trialSucceededBefore;
  };
  for (const Case& c : {Case{"during the trial", false}, Case{"after a successful trial", true}}) {
    SCOPED_TRACE(c.name);
    StartEngine();
    if (c.trialSucceededBefore) {
      Outcome direct;
      Submit(u"http://weather.test/today", direct);
      ASSERT_TRUE(RunUntilEnded(direct));
      ASSERT_EQ(direct.Final(), RequestState::Completed);
    }
    log_.Clear();
    Outcome refused, queued;
    const RequestID id = Submit(u"http://down.test/a", refused);
    Submit(u"http://down.test/b", queued);
    ASSERT_TRUE(RunUntilEnded(queued));
    EXPECT_EQ(refused.Final(), RequestState::Failed);
    EXPECT_EQ(refused.Ends(), 1);
    EXPECT_EQ(std::count(refused.ids.begin(), refused.ids.end(), id), static_cast<long>(refused.ids.size()));
    EXPECT_EQ(std::count_if(log_.Records().begin(), log_.Records().end(),
                            [](const std::string& line) { return line.ends_with("attemping alternate path"); }),
              c.trialSucceededBefore ? 2 : 1);  // after a successful trial each request gets its one retry
  }
}

TEST_F(RequestEngineTest, BrokenBodiesEndTheRequestOnceAndFreeTheHost) {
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
  Submit(u"http://news.test/large", large, std::make_shared<CappedStream>(10000));
  Submit(u"http://news.test/sentinel", sentinel);
  ASSERT_TRUE(RunUntilEnded(sentinel));
  EXPECT_EQ(sentinel.Final(), RequestState::Completed);
  EXPECT_EQ(broken.Final(), RequestState::Failed);
  EXPECT_EQ(broken.Ends(), 1);
  EXPECT_EQ(large.Final(), RequestState::Failed);
  EXPECT_EQ(large.Ends(), 1);
}

TEST_F(RequestEngineTest, HttpsUsesTheLocationsPortAndVerifiesTheCertificate) {
  LoopbackHttpServer server(
      [](const SeenRequest&) {
        return Reply{200, {}, "secure"};
      },
      LoopbackHttpServer::Transport::SelfSignedTls);
  internet_.MapHost("secure.test", 8443, server.Port());

  Outcome untrusted;
  Submit(u"https://secure.test:8443/account", untrusted);
  ASSERT_TRUE(RunUntilEnded(untrusted));
  EXPECT_EQ(untrusted.Final(), RequestState::Failed);
  EXPECT_EQ(untrusted.body->str(), "");
  EXPECT_TRUE(log_.Mentions("async_result error 12157"));

  lumvik_test::TrustServer(internet_, server, root_);
  Outcome trusted;
  Submit(u"https://secure.test:8443/account", trusted);
  ASSERT_TRUE(RunUntilEnded(trusted));
  EXPECT_EQ(trusted.Final(), RequestState::Completed);
  EXPECT_EQ(trusted.body->str(), "secure");
}

// Every WinInet status reaches the debug output as one line while the output
// is on, and nothing is written while it is off.
TEST_F(RequestEngineTest, StatusCallbackLinesFollowTheDebugOutputSwitch) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, "body"}; });
  internet_.MapHost("news.test", 80, server.Port());
  debugout::DebugOutputCapture output;
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    debugout::SetOn(on);
    output.Clear();
    Outcome outcome;
    Submit(u"http://news.test/top", outcome);
    ASSERT_TRUE(RunUntilEnded(outcome));
    debugout::SetOn(true);
    const std::string text = output.Text();
    const std::regex line("InternetStatusCallback hi = -?[0-9]+ st = ([0-9]+)\n");
    std::vector<std::string> statuses;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), line); match != std::sregex_iterator(); ++match) {
      statuses.push_back((*match)[1]);
    }
    if (on) {
      EXPECT_NE(std::find(statuses.begin(), statuses.end(), "100"), statuses.end()) << text;
      EXPECT_EQ(std::regex_replace(text, line, ""), "");  // nothing else, and each line whole
    } else {
      EXPECT_EQ(text, "");
    }
  }
}

// WinInet reports a server's request for a client certificate (12044); an
// engine set to do so sends the request again without one.
TEST_F(RequestEngineTest, AServerAskingForAClientCertificate) {
  LoopbackHttpServer server(
      [](const SeenRequest&) {
        return Reply{200, {}, "secure"};
      },
      LoopbackHttpServer::Transport::SelfSignedTlsAskingClientCertificate);
  internet_.MapHost("secure.test", 8443, server.Port());
  lumvik_test::TrustServer(internet_, server, root_);

  Outcome refused;
  Submit(u"https://secure.test:8443/account", refused);
  ASSERT_TRUE(RunUntilEnded(refused));
  EXPECT_EQ(refused.Final(), RequestState::Failed);
  EXPECT_TRUE(log_.Mentions("async_result error 12044"));
  EXPECT_TRUE(server.Requests().empty()) << "the request never went out";

  StartEngine(true);
  Outcome resent;
  Submit(u"https://secure.test:8443/account", resent);
  ASSERT_TRUE(RunUntilEnded(resent));
  EXPECT_EQ(resent.Final(), RequestState::Completed);
  EXPECT_EQ(resent.body->str(), "secure");
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(RequestEngineTest, HeaderOnlyRequestAndCredentialsKeptOutOfTheLog) {
  LoopbackHttpServer server([](const SeenRequest& request) {
    return Reply{200, {{"ETag", "\"v1\""}}, request.Header("authorization").empty() ? "anonymous" : "signed in"};
  });
  internet_.MapHost("mail.test", 80, server.Port());
  Outcome outcome;
  Submit(u"http://user:s3cret@mail.test/inbox?token=t0ken", outcome, nullptr);
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.Final(), RequestState::Completed);
  ASSERT_EQ(outcome.headers.size(), 1u);
  EXPECT_EQ(outcome.headers[0].eTag.value, BString(u"\"v1\""));
  EXPECT_FALSE(outcome.headers[0].contentType.engaged);
  EXPECT_FALSE(server.Requests().at(0).Header("authorization").empty());
  EXPECT_TRUE(log_.Mentions("http://***@mail.test:80/inbox?***"));
  EXPECT_FALSE(log_.Mentions("s3cret"));
  EXPECT_FALSE(log_.Mentions("t0ken"));
}

// A password the authority does not end where a reader would expect (a "/"
// or "?" in it, backslashes after the scheme) stays out of the log as well.
TEST_F(RequestEngineTest, OddlyWrittenCredentialsKeptOutOfTheLog) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, "ok"}; });
  internet_.MapHost("host", 80, server.Port());
  const char16_t* const locations[] = {u"http://user:S3cr3tPw/x@host/", u"http:\\\\user:S3cr3tPw@host",
                                       u"http://user:S3cr3tPw?x@host/?token=t0ken"};
  for (const char16_t* location : locations) {
    Outcome outcome;
    Submit(location, outcome, nullptr);
    ASSERT_TRUE(RunUntilEnded(outcome));
  }
  EXPECT_TRUE(log_.Mentions("***@host"));
  EXPECT_FALSE(log_.Mentions("S3cr3tPw"));
  EXPECT_FALSE(log_.Mentions("t0ken"));
}

}  // namespace
