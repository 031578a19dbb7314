// The network bootstrap: the identity it reads and posts, the events of an
// exchange, where it may post to, and its network questions.
#include "services/halvek_bootstrap/halvek_bootstrap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/registry/registry_key.h"
#include "platform/clock/clock.h"
#include "platform/ril/test_control.h"
#include "platform/text/utf.h"
#include "services/store/persistant_storage_provider.h"
#include "tests/services/halvek_bootstrap/halvek_test_support.h"

using namespace Lumvik::Services;
using namespace Lumvik::Services::HalvekBootstrap;
using lumvik_test::LoopbackHttpServer;
using lumvik_test::Reply;
using lumvik_test::SeenRequest;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// What a bootstrap's events told.
struct Heard {
  std::vector<HalvekBootstrapStatus> statuses;
  std::vector<std::string> completions;

  void OnStatus(HalvekBootstrapStatus status) { statuses.push_back(status); }
  void OnCompletion(BString text) { completions.push_back(text::Utf16ToUtf8(text.view())); }
};

// Runs bootstraps against a loopback server that answers as bootstrap.test on port 80. Their
// events all arrive in the one heard_, so a test that makes several bootstraps or exchanges clears
// it in between.
class HalvekBootstrapTest : public halvektest::NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    // Plain HTTP is allowed only to the hosts in this setting. The blank after the semicolon and
    // the capitals are deliberate input: the entry still has to match bootstrap.test.
    PersistantStorageProvider().SetStringValue(CHalvekBootstrap::kHttpHostsSetting, u"other.test; Bootstrap.TEST");
    server_ = std::make_unique<LoopbackHttpServer>([this](const SeenRequest& request) { return Answer(request); });
    internet_.MapHost("bootstrap.test", 80, server_->Port());
  }
  void TearDown() override {
    // A handler may still be waiting at the gate in Answer, so the gate opens before the server is
    // destroyed; otherwise the server could wait for that handler without end.
    gate_.Open();
    server_.reset();
    NetworkFixture::TearDown();
  }

  // Connects the events before the bootstrap is handed out, so nothing it reports from Start on is
  // missed.
  std::unique_ptr<CHalvekBootstrap> Make() {
    auto bootstrap = std::make_unique<CHalvekBootstrap>(nullptr, client_);
    bootstrap->OnStatus.ConnectMember(&heard_, &Heard::OnStatus);
    bootstrap->OnCompletion.ConnectMember(&heard_, &Heard::OnCompletion);
    return bootstrap;
  }
  // Asks GetStatus, because completion is not among the statuses told through OnStatus: the lists
  // expected in these tests end without it.
  bool RunUntilCompleted(const CHalvekBootstrap& bootstrap) {
    return ui_.RunUntil([&] { return bootstrap.GetStatus() == HalvekBootstrapStatus_Completed; });
  }

  // The path chooses the outcome: /held waits for the gate before its ordinary answer, /missing
  // fails, and /moved redirects to a relative address. Any other path is welcomed.
  Reply Answer(const SeenRequest& request) {
    if (request.target == "/held") gate_.Pass();
    if (request.target == "/missing") return Reply{404, {}, "not here"};
    if (request.target == "/moved") return Reply{302, {{"Location", "/welcome"}}, ""};
    return Reply{200, {}, "welcome"};
  }

  halvektest::Gate gate_;
  std::unique_ptr<LoopbackHttpServer> server_;
  ril::testing::TestControl radio_;
  // Bootstraps are locals of the tests and go before this member, so their events do not reach a
  // destroyed receiver.
  Heard heard_;
};

TEST_F(HalvekBootstrapTest, WithoutTheRadioTheIdentityIsEmptyAndPostedEmpty) {
  // Set before Make, since the getters are asked right after it, with no exchange started.
  radio_.SetInitializeResult(ril::E_NOTIMPL);
  auto bootstrap = Make();
  EXPECT_EQ(bootstrap->GetMEID(), u"");
  EXPECT_EQ(bootstrap->GetMSISDN(), u"");
  EXPECT_EQ(bootstrap->GetNAI(), u"");
  EXPECT_EQ(bootstrap->GetRedirectURL(), u"");

  bootstrap->Start(u"http://bootstrap.test/activate");
  ASSERT_TRUE(RunUntilCompleted(*bootstrap));
  ASSERT_EQ(server_->Requests().size(), 1u);
  const SeenRequest seen = server_->Requests().front();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/activate");
  // The keys are sent even without values: 5 + 1 + 7 + 1 + 4 characters make the content length of
  // 18 checked next.
  EXPECT_EQ(seen.body, "MEID=&MSISDN=&NAI=");
  EXPECT_EQ(seen.Header("content-length"), "18");
  EXPECT_EQ(seen.Header("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen.Header("user-agent"), "Mozilla/4.0");
}

TEST_F(HalvekBootstrapTest, IdentityFromTheRadioAndTelephonyIsBoundedAndPercentEncoded) {
  // The phone number comes from the registry and not from the radio, so it is the same for every
  // case below.
  RegistryKey(winreg::HKEY_LOCAL_MACHINE, u"Comm\\Cellular\\Line").SetString(u"Address", u"+1 555 0100");
  struct Case {
    std::string meid, nai;
    std::u16string expectedMeid, expectedNai;
  };
  const std::string longNai(100, 'n');
  // The length of 21 keeps the NUL and the text behind it in the first NAI, which has to end at
  // that NUL. The first MEID is cut to 15 characters and the 100 letters of the second NAI to 72;
  // shorter answers are taken whole.
  const std::vector<Case> cases = {
      {"A10000123456789ABCDEF", std::string("user@halvek.test\0junk", 21), u"A10000123456789", u"user@halvek.test"},
      {"A1000", longNai, u"A1000", std::u16string(72, u'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meid);
    radio_.AnswerUserIdentity({ril::RIL_RESULT_OK, Bytes(c.meid)});
    radio_.AnswerDevSpecific({ril::RIL_RESULT_OK, Bytes(c.nai)});
    auto bootstrap = Make();
    EXPECT_EQ(bootstrap->GetMEID().view(), c.expectedMeid);
    EXPECT_EQ(bootstrap->GetNAI().view(), c.expectedNai);
    EXPECT_EQ(bootstrap->GetMSISDN(), u"+1 555 0100");
  }
  EXPECT_EQ(radio_.Commands().back(), (std::vector<std::uint8_t>{0xCC, 0x0B, 0, 0, 0, 0, 0, 0}));
  // Each bootstrap has closed the radio again once it has its answers.
  EXPECT_EQ(radio_.OpenCount(), 0);

  radio_.AnswerUserIdentity({ril::RIL_RESULT_OK, Bytes("A1B2&C=D")});
  // The NAI's bytes are widened one by one, so C3 A9 becomes the two characters U+00C3 and U+00A9.
  // Each is then written as UTF-8 and escaped, giving %C3%83%C2%A9 in the body. A space in the
  // phone number becomes %20 and its plus sign %2B, so a form reader does not take the plus for a
  // blank.
  radio_.AnswerDevSpecific({ril::RIL_RESULT_OK, Bytes("z\xc3\xa9@halvek.test")});
  auto bootstrap = Make();
  bootstrap->Start(u"http://bootstrap.test/activate");
  ASSERT_TRUE(RunUntilCompleted(*bootstrap));
  EXPECT_EQ(server_->Requests().back().body,
            "MEID=A1B2%26C%3DD&MSISDN=%2B1%20555%200100&NAI=z%C3%83%C2%A9%40halvek.test");
}

TEST_F(HalvekBootstrapTest, AFailedIdentityAnswerIsNotTaken) {
  // The identity is asked without keeping its id: only a successful answer counts.
  radio_.AnswerUserIdentity({ril::RIL_RESULT_ERROR, Bytes("A1000")});
  auto bootstrap = Make();
  EXPECT_EQ(bootstrap->GetMEID(), u"");
  // The radio is closed after a failed answer too.
  EXPECT_EQ(radio_.OpenCount(), 0);
}

// The NAI is asked with its command id kept: the answer carrying that id
// counts whatever its code, also when it comes before the id is returned.
TEST_F(HalvekBootstrapTest, TheAnswerCarryingTheAwaitedIdCountsWhateverItsCode) {
  // In the second round the answer arrives before the caller knows which id to wait for, so it has
  // to be kept until the id can be compared. The MEID succeeds in both rounds, which leaves the
  // NAI as the one failed answer under test.
  for (const bool beforeReturning : {false, true}) {
    SCOPED_TRACE(beforeReturning ? "answered before the id returns" : "answered after the id returns");
    radio_.AnswerBeforeReturning(beforeReturning);
    radio_.AnswerUserIdentity({ril::RIL_RESULT_OK, Bytes("A1000")});
    radio_.AnswerDevSpecific({ril::RIL_RESULT_ERROR, Bytes("user@halvek.test")});
    auto bootstrap = Make();
    EXPECT_EQ(bootstrap->GetMEID(), u"A1000");
    EXPECT_EQ(bootstrap->GetNAI(), u"user@halvek.test");
  }
  EXPECT_EQ(radio_.OpenCount(), 0);
}

TEST_F(HalvekBootstrapTest, ExchangesReportThroughTheirEvents) {
  using S = std::vector<HalvekBootstrapStatus>;
  // The order of statuses in an exchange that gets its answer. Completed is missing because it
  // shows in GetStatus but is not told through OnStatus.
  const S progress = {HalvekBootstrapStatus_Idle, HalvekBootstrapStatus_Connecting, HalvekBootstrapStatus_Connected,
                      HalvekBootstrapStatus_SendingRequest, HalvekBootstrapStatus_ReceiveResponse};
  S failed = progress;
  failed.push_back(HalvekBootstrapStatus_Error);
  struct Case {
    const char16_t* location;
    S statuses;
    std::vector<std::string> completions;
  };
  // A 404 adds Error after the response, yet the exchange still completes and says "Closed". A
  // redirect ends one status earlier, before ReceiveResponse, and its completion carries the new
  // address, made absolute from the relative Location.
  const std::vector<Case> cases = {
      {u"http://bootstrap.test/activate", progress, {"Closed"}},
      {u"http://bootstrap.test/missing", failed, {"Closed"}},
      {u"http://bootstrap.test/moved", S(progress.begin(), progress.end() - 1), {"http://bootstrap.test/welcome"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text::Utf16ToUtf8(c.location));
    heard_ = {};
    auto bootstrap = Make();
    bootstrap->Start(c.location);
    ASSERT_TRUE(RunUntilCompleted(*bootstrap));
    EXPECT_EQ(heard_.statuses, c.statuses);
    EXPECT_EQ(heard_.completions, c.completions);
    // Stays empty even after the redirect: the new address is given through the completion event
    // alone.
    EXPECT_EQ(bootstrap->GetRedirectURL(), u"");
  }

  heard_ = {};
  // Nothing listens on this port, so the connection itself fails. Unlike a 404 this never reaches
  // Completed and tells no completion, so the wait below is for Error.
  internet_.MapHost("down.test", 443, LoopbackHttpServer::RefusedPort());
  auto bootstrap = Make();
  bootstrap->Start(u"https://down.test/activate");
  ASSERT_TRUE(ui_.RunUntil([&] { return bootstrap->GetStatus() == HalvekBootstrapStatus_Error; }));
  EXPECT_EQ(heard_.statuses.back(), HalvekBootstrapStatus_Error);
  EXPECT_TRUE(heard_.completions.empty());
}

// The answer's body goes to the bootstrap's one sink, which cannot seek: a
// request that failed before, or went out again on the alternate path, must not
// leave it refusing the next body.
TEST_F(HalvekBootstrapTest, AnExchangeAfterAFailureOrOnTheAlternatePathCompletes) {
  internet_.MapHost("down.test", 443, LoopbackHttpServer::RefusedPort());
  auto bootstrap = Make();
  bootstrap->Start(u"https://down.test/activate");
  ASSERT_TRUE(ui_.RunUntil([&] { return bootstrap->GetStatus() == HalvekBootstrapStatus_Error; }));
  // Clears the expected Error of the first request, so that the count below sees the second
  // exchange alone. The bootstrap is kept, because the point is to use its sink again.
  heard_ = {};
  bootstrap->Start(u"http://bootstrap.test/activate");
  ASSERT_TRUE(RunUntilCompleted(*bootstrap));
  EXPECT_EQ(std::count(heard_.statuses.begin(), heard_.statuses.end(), HalvekBootstrapStatus_Error), 0);
  EXPECT_EQ(heard_.completions, std::vector<std::string>{"Closed"});

  // The proxy's port refuses connections, so the request fails there first and has to go out again
  // without the proxy.
  const std::string proxy = "127.0.0.1:" + std::to_string(LoopbackHttpServer::RefusedPort());
  network_.SetProxy(connmgr::IID_DestNetInternet, connmgr::CONNMGR_PROXY_HTTP, text::Utf8ToUtf16(proxy));
  heard_ = {};
  auto retried = Make();
  retried->Start(u"http://bootstrap.test/activate");
  ASSERT_TRUE(RunUntilCompleted(*retried));
  EXPECT_EQ(std::count(heard_.statuses.begin(), heard_.statuses.end(), HalvekBootstrapStatus_Error), 0);
  EXPECT_EQ(heard_.completions, std::vector<std::string>{"Closed"});
  // One request from the exchange after the failure and one from the retried exchange; the attempt
  // through the proxy did not reach the server.
  EXPECT_EQ(server_->Requests().size(), 2u);
}

TEST_F(HalvekBootstrapTest, StartingAgainSilencesTheFirstExchange) {
  auto bootstrap = Make();
  bootstrap->Start(u"http://bootstrap.test/held");
  // Waits until the server has the first request, so the second Start interrupts an exchange that
  // is truly under way.
  ASSERT_TRUE(ui_.RunUntil([&] { return server_->Requests().size() == 1; }));
  bootstrap->Start(u"http://bootstrap.test/second");
  EXPECT_EQ(bootstrap->GetStatus(), HalvekBootstrapStatus_Idle);
  // GetStatus is Idle as soon as Start returns, but the Idle event of the second exchange comes
  // later from the loop. Marking the place here therefore puts the whole second exchange after it.
  const std::size_t before = heard_.statuses.size();
  // Lets the first answer out while the second exchange runs. It must add neither a status nor a
  // second "Closed".
  gate_.Open();
  ASSERT_TRUE(RunUntilCompleted(*bootstrap));
  const std::vector<HalvekBootstrapStatus> second(heard_.statuses.begin() + static_cast<long>(before),
                                                  heard_.statuses.end());
  EXPECT_EQ(second, (std::vector<HalvekBootstrapStatus>{
                        HalvekBootstrapStatus_Idle, HalvekBootstrapStatus_Connecting, HalvekBootstrapStatus_Connected,
                        HalvekBootstrapStatus_SendingRequest, HalvekBootstrapStatus_ReceiveResponse}));
  EXPECT_EQ(heard_.completions, std::vector<std::string>{"Closed"});

  // Stopping after completion is allowed and brings the status back to Idle.
  bootstrap->Stop();
  EXPECT_EQ(bootstrap->GetStatus(), HalvekBootstrapStatus_Idle);
}

TEST_F(HalvekBootstrapTest, TheIdentityGoesOnlyOverHttpsOrToAListedHost) {
  LoopbackHttpServer secure(
      [](const SeenRequest&) {
        return Reply{200, {}, "ok"};
      },
      LoopbackHttpServer::Transport::SelfSignedTls);
  internet_.MapHost("secure.test", 443, secure.Port());
  // Leads to the same server as the listed host, so a request that was sent by mistake would show
  // in its list and fail the check after the loop.
  internet_.MapHost("unlisted.test", 80, server_->Port());
  // The server signs its own certificate, so the client has to be told to accept it before the
  // HTTPS exchange can succeed.
  Trust(secure);
  // Three ways to be refused: plain HTTP to a host not in the setting, a scheme other than HTTP or
  // HTTPS although the host is listed, and a text with neither scheme nor host.
  for (const char16_t* refused : {u"http://unlisted.test/activate", u"ftp://bootstrap.test/activate", u"activate"}) {
    SCOPED_TRACE(text::Utf16ToUtf8(refused));
    heard_ = {};
    auto bootstrap = Make();
    bootstrap->Start(refused);
    EXPECT_TRUE(heard_.statuses.empty());  // reported once Start has returned
    ASSERT_TRUE(ui_.RunUntil([&] { return !heard_.statuses.empty(); }));
    EXPECT_EQ(heard_.statuses, std::vector<HalvekBootstrapStatus>{HalvekBootstrapStatus_Error});
    EXPECT_EQ(bootstrap->GetStatus(), HalvekBootstrapStatus_Error);
  }
  EXPECT_TRUE(server_->Requests().empty());

  heard_ = {};
  auto bootstrap = Make();
  // This host is not in the setting: HTTPS alone is enough.
  bootstrap->Start(u"https://secure.test/activate");
  ASSERT_TRUE(RunUntilCompleted(*bootstrap));
  EXPECT_EQ(heard_.completions, std::vector<std::string>{"Closed"});
  EXPECT_EQ(secure.Requests().size(), 1u);

  bootstrap->Start(u"http://unlisted.test/activate");  // refused, then stopped before it is told
  // The refusal is still waiting for the loop, so Stop has to withdraw it. Otherwise its Error
  // would turn up in the middle of the next exchange and be counted there.
  bootstrap->Stop();
  heard_ = {};
  bootstrap->Start(u"http://bootstrap.test/activate");
  ASSERT_TRUE(RunUntilCompleted(*bootstrap));
  EXPECT_EQ(std::count(heard_.statuses.begin(), heard_.statuses.end(), HalvekBootstrapStatus_Error), 0);
}

TEST_F(HalvekBootstrapTest, IsUpdatedMeansWrittenMoreThanAnHourAgo) {
  // Sets the time by hand, so that a file written exactly 60 minutes ago stays on the limit; on a
  // running clock the moments until the question would push it past the hour.
  sysclock::ManualClock clock;
  const std::filesystem::path file = root_ / "bootstrap.xml";
  std::ofstream(file) << "<done/>";
  const auto setWritten = [&](std::chrono::minutes ago) {
    std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(sysclock::Now() - ago));
  };
  // 61 minutes is more than an hour and counts; exactly 60 does not. The capitals in the first
  // path show that the name is matched without regard to case.
  setWritten(std::chrono::minutes(61));
  EXPECT_TRUE(CHalvekBootstrap::IsUpdated(u"\\BOOTSTRAP.xml"));
  setWritten(std::chrono::minutes(60));
  EXPECT_FALSE(CHalvekBootstrap::IsUpdated(u"\\bootstrap.xml"));
  EXPECT_FALSE(CHalvekBootstrap::IsUpdated(u"\\missing.xml"));
  EXPECT_FALSE(CHalvekBootstrap::IsUpdated(u"\\..\\bootstrap.xml"));
}

TEST_F(HalvekBootstrapTest, IsOnlineCountsConnectionsOtherThanCellularWithAnAddress) {
  using Detail = connmgr::CONNMGR_CONNECTION_DETAILED_STATUS;
  const auto connection = [](connmgr::DWORD type, connmgr::DWORD addresses) {
    Detail detail;
    detail.dwType = type;
    detail.dwIPAddressCount = addresses;
    return detail;
  };
  struct Case {
    std::vector<Detail> connections;
    bool online;
  };
  // A cellular connection does not count even with an address, and another kind does not count
  // without one. One that meets both conditions is enough, whatever else is in the list.
  const std::vector<Case> cases = {
      {{}, false},
      {{connection(connmgr::CM_CONNTYPE_CELLULAR, 1)}, false},
      {{connection(connmgr::CM_CONNTYPE_NIC, 0)}, false},
      {{connection(connmgr::CM_CONNTYPE_CELLULAR, 1), connection(connmgr::CM_CONNTYPE_NIC, 2)}, true},
      {{connection(connmgr::CM_CONNTYPE_BLUETOOTH, 1)}, true},
      {{connection(connmgr::CM_CONNTYPE_UNIMODEM, 1)}, true},
      {{connection(connmgr::CM_CONNTYPE_PC, 1)}, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    network_.SetDetailedStatus(cases[i].connections);
    EXPECT_EQ(CHalvekBootstrap::IsOnline(), cases[i].online);
  }
}

TEST_F(HalvekBootstrapTest, ConnectToNetworkTriesTheFourNetworksInTurn) {
  EXPECT_EQ(CHalvekBootstrap::ConnectToNetwork(), HalvekBootstrapStatus_Connected);
  // The first network tried is up, so no other is asked for.
  ASSERT_EQ(network_.EstablishCalls().size(), 1u);
  EXPECT_EQ(network_.EstablishCalls()[0].proxyFlags, 0x1Fu);
  EXPECT_EQ(network_.OpenConnections(), 1);  // kept requested

  network_.SetNetworkUp(connmgr::IID_DestNetInternet, false);
  EXPECT_EQ(CHalvekBootstrap::ConnectToNetwork(), HalvekBootstrapStatus_Disconnected);
  const std::vector<connmgr::testing::EstablishCall> calls = network_.EstablishCalls();
  // One call from the first connection plus four from this one. The first entry belongs to the
  // earlier success, so the order is checked from entry 1.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_TRUE(calls[1].network == connmgr::IID_DestNetInternet);
  EXPECT_TRUE(calls[2].network == connmgr::IID_DestNetCorp);
  EXPECT_TRUE(calls[3].network == connmgr::IID_DestNetWAP);
  EXPECT_TRUE(calls[4].network == connmgr::IID_DestNetSecureWAP);
}

}  // namespace
