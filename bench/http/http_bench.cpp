// The HTTP client on loopback against libcurl used directly, in the same run.
//
// Sequential: 1,000 GETs of a 10 KB gzip body, one after the other, through
// the client (connection manager, WinInet layer, UI-thread callbacks,
// inflating into a sink) and through one reused curl easy handle that
// inflates with zlib itself.
//
// The floor: curl easy does a GET on one thread; the client must hand each
// GET across threads. Its connection is established on a connection-manager
// worker (the platform call may block for a minute) and reported back to the
// UI thread, and the transfer runs on the libcurl worker, whose answer comes
// back to the UI thread as well: at least kHandOffsPerGet round trips from
// the UI thread to a worker and back per GET, each a wake-up of a sleeping
// thread. BM_HandOffsSequential measures just those round trips, so the
// client cannot go below curl easy + the hand-offs alone; the ratio over that
// sum is the client's own cost per GET. Goal: client / (curl easy + hand-offs)
// <= 1.15x. Wake-ups dominate the floor and vary with the machine's load:
// run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// so that both sides see the same load. BM_FloorSequential does the same
// floor's work in one run (each GET between its hand-offs), which a changing
// load moves together with the client.
//
// Parallel: 100 GETs spread over 4 hosts through the client (one running
// request per host) and through a curl multi handle with one connection per
// host.

#include <curl/curl.h>
#include <zlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"
#include "foundation/dispatch/dispatcher.h"
#include "platform/debug/debug_output.h"
#include "platform/wininet/test_control.h"
#include "services/http/wininet_http_client.h"
#include "services/http/worker_pool.h"
#include "tests/support/loopback_http_server.h"

using namespace Lumvik::Services::HTTP;
using lumvik_test::LoopbackHttpServer;

namespace {

constexpr int kSequentialGets = 1000;
constexpr int kParallelGets = 100;
constexpr int kHosts = 4;
// Round trips from the UI thread to a worker thread and back that a GET
// through the client needs and a GET through curl easy does not (see above).
constexpr int kHandOffsPerGet = 2;

std::string Body() {
  std::string text;
  while (text.size() < 10 * 1024) text += "<day n='" + std::to_string(text.size() % 977) + "'/>";
  text.resize(10 * 1024);
  return text;
}

// The main Dispatcher, run by the benchmark's thread as the UI thread would.
class UiThread : public Dispatcher {
 public:
  UiThread() { Dispatcher::Register(this); }
  ~UiThread() override { Dispatcher::Unregister(); }
  template <typename Done>
  void RunUntil(Done done) {
    while (!done()) {
      WaitForWork([] { return false; });
      DispatchAll();
    }
  }
};

struct Loopback {
  Loopback() {
    const std::string gzip = lumvik_test::Compress(Body(), 31);
    for (int i = 0; i < kHosts; ++i) {
      servers.push_back(std::make_unique<LoopbackHttpServer>([gzip](const lumvik_test::SeenRequest&) {
        return lumvik_test::Reply{200, {{"Content-Encoding", "gzip"}}, gzip};
      }));
      internet.MapHost("host" + std::to_string(i) + ".test", 80, servers.back()->Port());
    }
  }
  std::string Url(int host) const { return "http://127.0.0.1:" + std::to_string(servers[host]->Port()) + "/day"; }

  wininet::testing::Control internet;
  std::vector<std::unique_ptr<LoopbackHttpServer>> servers;
};

Loopback& Servers() {
  static Loopback loopback;
  return loopback;
}

RequestInfo Get(int host) {
  RequestInfo request;
  request.location =
      calvane::WebURL(BString(u"http://host") + BString(static_cast<char16_t>(u'0' + host)) + u".test/day");
  return request;
}

// Runs `count` GETs through the client, `inFlight` submitted at a time.
void RunClient(WinInetHTTPClient& client, UiThread& ui, int count, int inFlight) {
  int submitted = 0, ended = 0, failed = 0;
  auto submit = [&](auto& self) -> void {
    const int host = submitted++ % kHosts;
    client.SubmitRequest(
        Get(host),
        [&, self](RequestID, Status status) {
          if (!IsFinal(status)) return;
          ++ended;
          failed += status != Status_Completed;
          if (submitted < count) self(self);
        },
        nullptr, std::make_shared<std::ostringstream>());
  };
  for (int i = 0; i < inFlight && submitted < count; ++i) submit(submit);
  ui.RunUntil([&] { return ended == count; });
  if (failed) std::abort();
}

void BM_ClientSequential(benchmark::State& state) {
  Servers();
  UiThread ui;
  {
    boost::intrusive_ptr<WinInetHTTPClient> client(new WinInetHTTPClient);
    for (auto _ : state) RunClient(*client, ui, kSequentialGets, 1);
  }
  ui.DispatchAll();
}

void BM_ClientParallel(benchmark::State& state) {
  Servers();
  UiThread ui;
  {
    boost::intrusive_ptr<WinInetHTTPClient> client(new WinInetHTTPClient);
    for (auto _ : state) RunClient(*client, ui, kParallelGets, kParallelGets);
  }
  ui.DispatchAll();
}

// One hand-off: a pooled worker is woken and posts back to the Dispatcher,
// which the UI thread runs.
void HandOff(UiThread& ui, Lumvik::Services::WorkerPool& pool) {
  bool back = false;
  pool.Run([&ui, &back] { ui.Post([&back] { back = true; }); });
  ui.RunUntil([&] { return back; });
}

// The client's floor, without any HTTP: per GET, kHandOffsPerGet round trips
// from the UI thread to a pooled worker that posts back to the Dispatcher.
void BM_HandOffsSequential(benchmark::State& state) {
  UiThread ui;
  Lumvik::Services::WorkerPool pool;
  for (auto _ : state) {
    for (int i = 0; i < kSequentialGets * kHandOffsPerGet; ++i) HandOff(ui, pool);
  }
}

// What both baselines do with a body: inflate it as the client does.
struct Inflating {
  z_stream stream{};
  std::string out;
  Inflating() { inflateInit2(&stream, 15 + 32); }
  ~Inflating() { inflateEnd(&stream); }
  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self) {
    auto& inflating = *static_cast<Inflating*>(self);
    unsigned char window[10000];
    inflating.stream.next_in = reinterpret_cast<Bytef*>(data);
    inflating.stream.avail_in = static_cast<uInt>(size * count);
    do {
      inflating.stream.next_out = window;
      inflating.stream.avail_out = sizeof window;
      if (inflate(&inflating.stream, Z_SYNC_FLUSH) < 0) return 0;
      inflating.out.append(reinterpret_cast<char*>(window), sizeof window - inflating.stream.avail_out);
    } while (inflating.stream.avail_in > 0 && inflating.stream.avail_out == 0);
    return size * count;
  }
};

CURL* EasyGet(const std::string& url, Inflating& inflating, curl_slist* headers) {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Inflating::Write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &inflating);
  return easy;
}

// GETs one after the other on one reused curl easy handle.
class EasyGets {
 public:
  EasyGets() : m_Headers(curl_slist_append(nullptr, "Accept-Encoding: gzip,deflate")) {}
  ~EasyGets() {
    curl_easy_cleanup(m_Easy);
    curl_slist_free_all(m_Headers);
  }
  EasyGets(const EasyGets&) = delete;
  EasyGets& operator=(const EasyGets&) = delete;

  void Get() {
    Inflating inflating;
    if (!m_Easy) {
      m_Easy = EasyGet(m_Url, inflating, m_Headers);
    } else {
      curl_easy_setopt(m_Easy, CURLOPT_WRITEDATA, &inflating);
    }
    if (curl_easy_perform(m_Easy) != CURLE_OK || inflating.out.size() != 10 * 1024) std::abort();
  }

 private:
  const std::string m_Url = Servers().Url(0);
  curl_slist* m_Headers;
  CURL* m_Easy = nullptr;
};

void BM_CurlEasySequential(benchmark::State& state) {
  for (auto _ : state) {
    EasyGets gets;
    for (int i = 0; i < kSequentialGets; ++i) gets.Get();
  }
}

// The floor in one run: each GET as curl easy does it, between the hand-offs
// the client makes for it. Both parts see the same load at the same moment,
// so this row moves less than the sum of the two runs apart.
void BM_FloorSequential(benchmark::State& state) {
  UiThread ui;
  Lumvik::Services::WorkerPool pool;
  for (auto _ : state) {
    EasyGets gets;
    for (int i = 0; i < kSequentialGets; ++i) {
      HandOff(ui, pool);
      gets.Get();
      for (int more = 1; more < kHandOffsPerGet; ++more) HandOff(ui, pool);
    }
  }
}

void BM_CurlMultiParallel(benchmark::State& state) {
  Servers();
  curl_slist* headers = curl_slist_append(nullptr, "Accept-Encoding: gzip,deflate");
  for (auto _ : state) {
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
    std::vector<Inflating> bodies(kParallelGets);
    std::vector<CURL*> easies;
    for (int i = 0; i < kParallelGets; ++i) {
      easies.push_back(EasyGet(Servers().Url(i % kHosts), bodies[i], headers));
      curl_multi_add_handle(multi, easies.back());
    }
    int running = 0;
    do {
      curl_multi_perform(multi, &running);
      if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    } while (running);
    for (CURL* easy : easies) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
  }
  curl_slist_free_all(headers);
}

}  // namespace

BENCHMARK(BM_ClientSequential)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CurlEasySequential)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HandOffsSequential)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloorSequential)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClientParallel)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurlMultiParallel)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  debugout::SetOn(false);  // the client's per-status debug lines are then neither formatted nor written
  return bench::RunWithRatios(
      argc, argv,
      {{"1000 sequential GETs, client / curl easy", "BM_ClientSequential/iterations:3/real_time",
        "BM_CurlEasySequential/iterations:3/real_time"},
       {"the client's thread hand-offs alone / curl easy", "BM_HandOffsSequential/iterations:3/real_time",
        "BM_CurlEasySequential/iterations:3/real_time"},
       {"1000 sequential GETs, client / (curl easy + the hand-offs alone) (goal 1.15x)",
        "BM_ClientSequential/iterations:3/real_time",
        "BM_CurlEasySequential/iterations:3/real_time",
        {"BM_HandOffsSequential/iterations:3/real_time"}},
       {"1000 sequential GETs, client / the same floor in one run", "BM_ClientSequential/iterations:3/real_time",
        "BM_FloorSequential/iterations:3/real_time"},
       {"100 parallel GETs over 4 hosts, client / curl multi", "BM_ClientParallel/iterations:5/real_time",
        "BM_CurlMultiParallel/iterations:5/real_time"}});
}
