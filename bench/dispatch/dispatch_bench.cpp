// Dispatcher post-to-run against boost::asio::io_context::post, in one run.
//
// Throughput: 1 or 4 threads post small calls that a worker thread runs
// (CWorkerThread for the Dispatcher, a thread in io_context::run for asio);
// the time ends when the last call has run. Latency: one call posted and its
// run observed by the poster, round after round. Ratios (Dispatcher / asio
// time) are printed at the end; the goal is at most 1.5.
#include "bench/common/ratio_reporter.h"

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/dispatch/dispatcher.h"

namespace {

constexpr int kCallsPerPoster = 20000;

// Runs `post` on `posters` threads, kCallsPerPoster each, and waits until `ran` counts them all.
template <class PostOne>
void PostFromThreads(int posters, std::atomic<int>& ran, PostOne postOne) {
  std::vector<std::thread> threads;
  for (int t = 0; t < posters; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCallsPerPoster; ++i) postOne();
    });
  }
  for (auto& thread : threads) thread.join();
  while (ran.load(std::memory_order_acquire) < posters * kCallsPerPoster) std::this_thread::yield();
}

void BM_DispatcherThroughput(benchmark::State& state) {
  int posters = static_cast<int>(state.range(0));
  CWorkerThread worker;
  worker.Start();
  for (auto _ : state) {
    std::atomic<int> ran{0};
    PostFromThreads(posters, ran, [&] { worker.Post([&ran] { ran.fetch_add(1, std::memory_order_release); }); });
  }
  state.SetItemsProcessed(state.iterations() * posters * kCallsPerPoster);
}

void BM_AsioThroughput(benchmark::State& state) {
  int posters = static_cast<int>(state.range(0));
  boost::asio::io_context context;
  auto guard = boost::asio::make_work_guard(context);
  std::thread runner([&] { context.run(); });
  for (auto _ : state) {
    std::atomic<int> ran{0};
    PostFromThreads(posters, ran,
                    [&] { boost::asio::post(context, [&ran] { ran.fetch_add(1, std::memory_order_release); }); });
  }
  guard.reset();
  context.stop();
  runner.join();
  state.SetItemsProcessed(state.iterations() * posters * kCallsPerPoster);
}

void BM_DispatcherLatency(benchmark::State& state) {
  CWorkerThread worker;
  worker.Start();
  std::atomic<bool> done{false};
  for (auto _ : state) {
    done.store(false, std::memory_order_relaxed);
    worker.Post([&done] { done.store(true, std::memory_order_release); });
    while (!done.load(std::memory_order_acquire)) {
    }
  }
}

void BM_AsioLatency(benchmark::State& state) {
  boost::asio::io_context context;
  auto guard = boost::asio::make_work_guard(context);
  std::thread runner([&] { context.run(); });
  std::atomic<bool> done{false};
  for (auto _ : state) {
    done.store(false, std::memory_order_relaxed);
    boost::asio::post(context, [&done] { done.store(true, std::memory_order_release); });
    while (!done.load(std::memory_order_acquire)) {
    }
  }
  guard.reset();
  context.stop();
  runner.join();
}

BENCHMARK(BM_DispatcherThroughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsioThroughput)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatcherLatency)->UseRealTime();
BENCHMARK(BM_AsioLatency)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv,
      {
          {"Dispatcher / asio, throughput, 1 poster", "BM_DispatcherThroughput/1/real_time",
           "BM_AsioThroughput/1/real_time"},
          {"Dispatcher / asio, throughput, 4 posters", "BM_DispatcherThroughput/4/real_time",
           "BM_AsioThroughput/4/real_time"},
          {"Dispatcher / asio, latency", "BM_DispatcherLatency/real_time", "BM_AsioLatency/real_time"},
      });
}
