// The shell's general HTTP memory downloader in a program that also holds the
// forecast download: each downloader class is its own, so this one keeps its
// body and its own destructor. (This file must not see the forecast download's
// headers: the program as a whole is what is tested.)
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/connmgr/test_control.h"
#include "platform/wininet/test_control.h"
#include "services/http/downloaders.h"
#include "services/http/wininet_http_client.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

namespace {

using namespace Lumvik::Services::HTTP;
using lumvik_test::LoopbackHttpServer;
using lumvik_test::Reply;
using lumvik_test::SeenRequest;

class HttpMemoryDownloaderTest : public RegistryFixture {
 protected:
  MainDispatcher ui_;
  connmgr::testing::Control network_;
  wininet::testing::Control internet_;
};

TEST_F(HttpMemoryDownloaderTest, KeepsItsBodyAndGoesThroughItsOwnDestructor) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, "<forecast/>"}; });
  internet_.MapHost("weather.test", 80, server.Port());
  const boost::intrusive_ptr<WinInetHTTPClient> client(new WinInetHTTPClient);
  auto downloader = std::make_unique<MemoryDownloader>(client, calvane::WebURL(u"http://weather.test/"));
  std::vector<Status> statuses;
  downloader->BeginDownload([&](RequestID, Status status) { statuses.push_back(status); });
  ASSERT_TRUE(ui_.RunUntil([&] { return !statuses.empty() && IsFinal(statuses.back()); }));
  EXPECT_EQ(statuses.back(), Status_Completed);
  const std::shared_ptr<MemoryResponse> response = downloader->GetResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->GetStream()->Body(), "<forecast/>");
  downloader.reset();
}

}  // namespace
