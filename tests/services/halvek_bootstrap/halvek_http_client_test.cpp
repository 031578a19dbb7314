// The bootstrap's HTTP client's own rules against loopback servers: bodies by
// encoding, redirects, https (always on port 443) and the POST bytes. What it shares with the
// general client (queueing, cancelling, the alternate path, TLS) is tested
// with the request engine.
#include "services/halvek_bootstrap/halvek_http_client.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/text/utf.h"
#include "tests/services/halvek_bootstrap/halvek_test_support.h"

using namespace Lumvik::Services;
using namespace Lumvik::Services::HTTP;
using lumvik_test::LoopbackHttpServer;
using lumvik_test::Reply;
using lumvik_test::SeenRequest;

namespace {

// What the callbacks of one request saw.
struct Outcome {
  // Submit's status callback appends to `statuses` and `ids` together, so equal indexes in the two
  // describe the same callback.
  std::vector<HalvekHTTPStatus> statuses;
  std::vector<RequestID> ids;
  std::vector<std::string> locations;  // of the redirects
  std::vector<ResponseHeaders> headers;
  std::shared_ptr<std::stringstream> body = std::make_shared<std::stringstream>();

  // A redirect is not an end: the request goes on with the new location under the same id. The
  // empty check comes first because back() on an empty vector is undefined.
  bool Ended() const {
    return !statuses.empty() &&
           (statuses.back() == HalvekHTTPStatus_Completed || statuses.back() == HalvekHTTPStatus_Error);
  }
  // Prewaiting stands for "no callback yet", so a request that never reported cannot pass for a
  // completed or failed one.
  HalvekHTTPStatus Final() const { return statuses.empty() ? HalvekHTTPStatus_Prewaiting : statuses.back(); }
};

class HalvekHttpClientTest : public halvektest::NetworkFixture {
 protected:
  // The request is taken by value, so setting its location leaves the caller's RequestInfo
  // untouched. The callbacks hold a reference to `outcome`, which must therefore outlive the
  // request; tests declare it first and run the UI thread until the end is reported.
  RequestID Submit(const char16_t* location, Outcome& outcome, RequestInfo request = {},
                   std::int32_t timeout = CHalvekHTTPClient::kNoReceiveTimeout) {
    request.location = calvane::WebURL(location);
    return client_->SubmitRequest(
        timeout, request,
        [&outcome](RequestID id, HalvekHTTPStatus status, const BString& newLocation) {
          outcome.ids.push_back(id);
          outcome.statuses.push_back(status);
          if (status == HalvekHTTPStatus_Redirect) outcome.locations.push_back(text::Utf16ToUtf8(newLocation.view()));
        },
        [&outcome](RequestID, const ResponseHeaders& headers) { outcome.headers.push_back(headers); }, outcome.body);
  }
  // Gives RunUntil's result, which callers assert before they read the outcome.
  bool RunUntilEnded(const Outcome& outcome) {
    return ui_.RunUntil([&] { return outcome.Ended(); });
  }
};

TEST_F(HalvekHttpClientTest, BodiesByContentEncoding) {
  const std::string text(30000, 'x');  // several read blocks once inflated
  // The second argument picks the wrapper by zlib's window bits convention: 31 is 15 + 16 for
  // gzip, 15 is a zlib header, and -15 is raw deflate with no header at all.
  const std::string gzip = lumvik_test::Compress(text, 31);
  const std::string deflate = lumvik_test::Compress(text, -15);
  std::string corrupt = gzip;
  // Bytes 20 to 39 lie behind gzip's fixed ten-byte header, so the body still starts like gzip and
  // the damage is met only further in.
  for (std::size_t i = 20; i < 40; ++i) corrupt[i] = static_cast<char>(~corrupt[i]);
  struct Case {
    const char* target;
    std::string encoding, sent, expected;
    HalvekHTTPStatus final;
  };
  // "ZLIB" shows that the encoding's name is matched whatever its case. A body marked "deflate" is
  // handed over as it came, so its expected text is the compressed bytes themselves. The corrupt
  // case has no body to compare, only the error.
  const std::vector<Case> cases = {
      {"/gzip", "gzip", gzip, text, HalvekHTTPStatus_Completed},
      {"/zlib", "ZLIB", lumvik_test::Compress(text, 15), text, HalvekHTTPStatus_Completed},
      {"/deflate", "deflate", deflate, deflate, HalvekHTTPStatus_Completed},
      {"/corrupt", "gzip", corrupt, "", HalvekHTTPStatus_Error},
  };
  // The handler reads `cases` by reference, so the vector has to be declared before the server and
  // outlive it.
  LoopbackHttpServer server([&](const SeenRequest& request) {
    for (const Case& c : cases)
      if (request.target == c.target) return Reply{200, {{"Content-Encoding", c.encoding}}, c.sent};
    return Reply{404, {}, ""};
  });
  internet_.MapHost("bodies.test", 80, server.Port());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Outcome outcome;
    Submit(text::Utf8ToUtf16(std::string("http://bodies.test") + c.target).c_str(), outcome);
    ASSERT_TRUE(RunUntilEnded(outcome));
    EXPECT_EQ(outcome.Final(), c.final);
    if (c.final == HalvekHTTPStatus_Completed) {
      EXPECT_EQ(outcome.body->str(), c.expected);
    }
    // The final status must have been reported exactly once by the time the wait ends.
    EXPECT_EQ(std::count(outcome.statuses.begin(), outcome.statuses.end(), c.final), 1);
  }
}

TEST_F(HalvekHttpClientTest, RedirectIsReportedOnceThenTheTargetCompletes) {
  LoopbackHttpServer server([](const SeenRequest& request) {
    if (request.target == "/old") return Reply{302, {{"Location", "/new?x=1"}}, "moved"};
    return Reply{200, {}, "target " + request.target};
  });
  internet_.MapHost("bootstrap.test", 80, server.Port());
  Outcome outcome;
  const RequestID id = Submit(u"http://bootstrap.test/old", outcome);
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.locations, std::vector<std::string>{"http://bootstrap.test/new?x=1"});
  EXPECT_EQ(std::count(outcome.statuses.begin(), outcome.statuses.end(), HalvekHTTPStatus_Redirect), 1);
  EXPECT_EQ(outcome.Final(), HalvekHTTPStatus_Completed);
  // An exact match, so "moved" was not written ahead of the target's body, and the query string
  // survived the redirect.
  EXPECT_EQ(outcome.body->str(), "target /new?x=1");
  // Every callback, before and after the redirect, carried the id that SubmitRequest returned.
  EXPECT_EQ(std::count(outcome.ids.begin(), outcome.ids.end(), id), static_cast<long>(outcome.ids.size()));
}

TEST_F(HalvekHttpClientTest, ARedirectedRequestCanStillBeCancelled) {
  LoopbackHttpServer server([](const SeenRequest& request) {
    if (request.target == "/old") return Reply{302, {{"Location", "/new"}}, "moved"};
    return Reply{200, {}, "target " + request.target};
  });
  internet_.MapHost("bootstrap.test", 80, server.Port());
  Outcome redirected, next;
  // The callback below captures `id` by reference and reads it when the redirect is reported. That
  // has to be after SubmitRequest has returned and filled it in; before that it would cancel
  // request 0.
  RequestID id = 0;
  RequestInfo request;
  request.location = calvane::WebURL(u"http://bootstrap.test/old");
  id = client_->SubmitRequest(
      CHalvekHTTPClient::kNoReceiveTimeout, request,
      [&](RequestID, HalvekHTTPStatus status, const BString&) {
        redirected.statuses.push_back(status);
        if (status == HalvekHTTPStatus_Redirect) client_->CancelRequest(id);
      },
      nullptr, redirected.body);
  // The second request is the one to wait for: the cancelled one stops at Redirect, which Ended()
  // does not count as an end, so waiting for it would not finish.
  Submit(u"http://bootstrap.test/next", next);
  ASSERT_TRUE(RunUntilEnded(next));  // the cancelled request has freed the host
  EXPECT_EQ(next.body->str(), "target /next");
  EXPECT_EQ(redirected.Final(), HalvekHTTPStatus_Redirect);  // nothing after the cancel
  // Neither the redirect's "moved" nor the target's text was written to the cancelled request's
  // stream.
  EXPECT_EQ(redirected.body->str(), "");
}

TEST_F(HalvekHttpClientTest, RedirectLoopsAndOtherSchemesFail) {
  LoopbackHttpServer server([](const SeenRequest& request) {
    if (request.target == "/ftp") return Reply{302, {{"Location", "ftp://bootstrap.test/file"}}, ""};
    // Each target is one letter longer than the last (/loop, /loopx, /loopxx), so no location ever
    // repeats. Only a limit on the number of redirects can end this, not a check for locations
    // already visited.
    return Reply{302, {{"Location", request.target + "x"}}, ""};  // redirects for ever
  });
  internet_.MapHost("bootstrap.test", 80, server.Port());
  for (const char16_t* location : {u"http://bootstrap.test/ftp", u"http://bootstrap.test/loop"}) {
    Outcome outcome;
    Submit(location, outcome);
    ASSERT_TRUE(RunUntilEnded(outcome));
    EXPECT_EQ(outcome.Final(), HalvekHTTPStatus_Error);
    EXPECT_LE(outcome.locations.size(), 10u);
    // The ftp target must not even be reported as a redirect; the request just fails.
    for (const std::string& target : outcome.locations) EXPECT_TRUE(target.starts_with("http://")) << target;
  }
  // The server counts over both cases: one request for /ftp, then at most the first /loop and ten
  // followed redirects, 1 + 1 + 10 = 12.
  EXPECT_LE(server.Requests().size(), 12u);
}

TEST_F(HalvekHttpClientTest, HttpsNeverRedirectsToPlainHttp) {
  LoopbackHttpServer plain([](const SeenRequest&) { return Reply{200, {}, "plain"}; });
  LoopbackHttpServer secure(
      [](const SeenRequest&) {
        return Reply{307, {{"Location", "http://plain.test/identity"}}, ""};  // a 307 would resend the form
      },
      LoopbackHttpServer::Transport::SelfSignedTls);
  internet_.MapHost("plain.test", 80, plain.Port());
  internet_.MapHost("secure.test", 443, secure.Port());
  // Without this the untrusted certificate could cause the error by itself, and the test would
  // pass without the redirect ever being seen.
  Trust(secure);

  Outcome outcome;
  Submit(u"https://secure.test/bootstrap", outcome);
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.Final(), HalvekHTTPStatus_Error);
  // The request failed before anything was sent to the plain server, not because of what that
  // server answered.
  EXPECT_TRUE(plain.Requests().empty());
}

// The location's port never reaches WinInet for https: the connection goes to
// 443 (the general client keeps the port, tested with the request engine).
TEST_F(HalvekHttpClientTest, HttpsConnectsOn443WhateverPortTheLocationNames) {
  LoopbackHttpServer secure(
      [](const SeenRequest&) {
        return Reply{200, {}, "on 443"};
      },
      LoopbackHttpServer::Transport::SelfSignedTls);
  LoopbackHttpServer named(
      [](const SeenRequest&) {
        return Reply{200, {}, "on 8443"};
      },
      LoopbackHttpServer::Transport::SelfSignedTls);
  internet_.MapHost("secure.test", 443, secure.Port());
  // A live server also stands behind 8443, so a client that kept the location's port would reach
  // something and be noticed. Only the one on 443 is trusted.
  internet_.MapHost("secure.test", 8443, named.Port());
  Trust(secure);

  Outcome outcome;
  Submit(u"https://secure.test:8443/bootstrap", outcome);
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.Final(), HalvekHTTPStatus_Completed);
  EXPECT_EQ(outcome.body->str(), "on 443");
  EXPECT_EQ(secure.Requests().size(), 1u);
  EXPECT_TRUE(named.Requests().empty());
}

// WinInet reports a server's request for a client certificate; the client
// sends the request again without one, and it completes.
TEST_F(HalvekHttpClientTest, AServerAskingForAClientCertificateGetsTheRequestWithoutOne) {
  LoopbackHttpServer secure(
      [](const SeenRequest&) {
        return Reply{200, {}, "welcome"};
      },
      LoopbackHttpServer::Transport::SelfSignedTlsAskingClientCertificate);
  internet_.MapHost("secure.test", 443, secure.Port());
  Trust(secure);
  RequestInfo request;
  request.verb = Verb_Post;
  // A body is needed here to show that the repeated send still carries it.
  request.body = BString(u"imsi=1");
  Outcome outcome;
  const RequestID id = Submit(u"https://secure.test/bootstrap", outcome, request);
  ASSERT_TRUE(RunUntilEnded(outcome));
  EXPECT_EQ(outcome.Final(), HalvekHTTPStatus_Completed);
  EXPECT_EQ(outcome.body->str(), "welcome");
  for (RequestID seen : outcome.ids) EXPECT_EQ(seen, id);
  // The client sends twice, yet the server sees one HTTP request. This is an ASSERT because
  // front() below needs an element.
  ASSERT_EQ(secure.Requests().size(), 1u) << "the first send ends before the request goes out";
  EXPECT_EQ(secure.Requests().front().body, "imsi=1");
}

TEST_F(HalvekHttpClientTest, PostBodyGoesAsUtf8WithItsByteCountAndTheExtraHeaders) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, ""}; });
  internet_.MapHost("operator.test", 80, server.Port());
  RequestInfo request;
  request.verb = Verb_Post;
  // The text is 16 UTF-16 units but 21 bytes in UTF-8: the e with diaeresis takes two bytes and
  // the two city characters three each. A Content-Length counted in characters would cut off the
  // last five bytes.
  request.body = BString(u"name=Zo\u00eb&city=\u6771\u4eac");
  request.userAgent = u"Mozilla/4.0";
  // Each entry brings its own line ending, which separates it from the next header.
  request.extraHeaders = {BString(u"Content-Type: application/x-www-form-urlencoded\r\n"),
                          BString(u"X-Edition: halvek\r\n")};
  Outcome outcome;
  Submit(u"http://operator.test/form", outcome, request, 5000);
  ASSERT_TRUE(RunUntilEnded(outcome));
  ASSERT_EQ(server.Requests().size(), 1u);
  const SeenRequest seen = server.Requests().front();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, "name=Zo\xc3\xab&city=\xe6\x9d\xb1\xe4\xba\xac");
  EXPECT_EQ(seen.Header("content-length"), std::to_string(seen.body.size()));
  EXPECT_EQ(seen.Header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen.Header("x-edition"), "halvek");
  EXPECT_EQ(seen.Header("user-agent"), "Mozilla/4.0");
  // The client names no encoding it accepts, although it inflates a gzip or zlib body when a
  // server sends one anyway.
  EXPECT_EQ(seen.Header("accept-encoding"), "");
}

}  // namespace
