// Scrolling a 50-entry window through a 10,000-item collection by 1,000
// items with an item generator (entries realized as they come into view,
// recycled in its deferred steps, with and without reuse) against rebuilding
// the window as a plain vector of new items at every step. The counter
// "peak_entries" shows that the generator's entries stay near the window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/common/ratio_reporter.h"
#include "foundation/dispatch/dispatcher.h"
#include "molvo/include/ListGenerator.h"
#include "molvo/movie.h"

namespace {

// Moves a fixed-size window step by step through a long collection and compares an item generator
// with rebuilding the window from scratch. The generator adds one entry and queues one for
// recycling per step, and one dispatcher call per step lets the queued work run. It attaches and
// detaches its components through a host that records how many were present at once. The baseline
// makes every entry of the window anew at each step, so its peak is the window size itself.
constexpr int kCollection = 10000;
constexpr int kWindow = 50;
constexpr int kScroll = 1000;

struct Item {
  int value;
};

// Stands in for the list that shows the entries, and keeps the current number of attached
// components and the highest number seen.
struct Host : molvo::IListHost {
  molvo::Component container{u"items"};
  Dispatcher dispatcher;
  int attached = 0;
  int peak = 0;

  void AddItemComponent(molvo::Component* component) override {
    container.AttachChild(component, true);
    // Counts the new component before comparing, so the peak includes it.
    peak = std::max(peak, ++attached);
  }
  void RemoveItemComponent(molvo::Component* component) override {
    container.DetachChild(component);
    --attached;
  }
  molvo::Component* GetItemContainer() override { return &container; }
  Dispatcher* GetDispatcher() override { return &dispatcher; }
  void FeedDestroyed(ICollectionNotify*) override {}
};

class Generator : public molvo::ItemGeneratorBase<Item> {
 public:
  using ItemGeneratorBase::ItemGeneratorBase;
  calvane::SwigScriptObject GetScriptObject() override { return {}; }

 protected:
  molvo::IListItem* CreateItem(Item*) override { return new molvo::ComponentListItem(); }
};

// The caller receives a raw pointer to a new collection: the baseline wraps it in a unique_ptr,
// the other benchmark hands it to its generator.
Lumvik::SimpleCollection<Item>* MakeCollection() {
  auto* items = new Lumvik::SimpleCollection<Item>;
  for (int i = 0; i < kCollection; ++i) items->AddItem({i});
  return items;
}

void Scroll_Generator(benchmark::State& state) {
  const bool reuse = state.range(0) != 0;
  Host host;
  Generator generator(MakeCollection());
  generator.SetReuseRecycledItems(reuse);
  molvo::Ref<molvo::Movie> movie(new molvo::Movie);
  generator.Initialize(&host, movie.get(), movie->GetLibraryManager());
  for (auto _ : state) {
    generator.RealizeRange(0, kWindow);
    for (int first = 1; first <= kScroll; ++first) {
      // Moves the window on by one: at first = 1, entry 0 is queued and entry 50 realized, leaving
      // 1 to 50. The last step leaves 1000 to 1049.
      generator.QueueRecycle(first - 1);
      generator.Realize(first + kWindow - 1, nullptr);
      // Runs deferred work at the pace at which it is queued; without it the recycled entries
      // would stay attached and the peak would climb with the distance scrolled.
      host.dispatcher.DispatchOne();
    }
    // Clearing the last window is left out of the time, and the next iteration starts again with
    // no entries in view.
    state.PauseTiming();
    generator.RecycleAll();
    state.ResumeTiming();
  }
  // Done explicitly while the host and the movie still exist; the movie is declared after the
  // generator and so would be destroyed before it.
  generator.Uninitialize();
  state.counters["peak_entries"] = host.peak;
}
BENCHMARK(Scroll_Generator)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Scroll_VectorRebuild(benchmark::State& state) {
  std::unique_ptr<Lumvik::SimpleCollection<Item>> collection(MakeCollection());
  std::vector<std::unique_ptr<molvo::ComponentListItem>> window;
  for (auto _ : state) {
    // Counts from 0 to include the starting window, which the other benchmark gets from
    // RealizeRange: 1,001 windows of 50 items each.
    for (int first = 0; first <= kScroll; ++first) {
      window.clear();
      for (int index = first; index < first + kWindow; ++index) {
        // Keeps the item lookup in the measured work although its result is not used.
        benchmark::DoNotOptimize(collection->GetItem(index));
        window.push_back(std::make_unique<molvo::ComponentListItem>());
      }
    }
  }
  state.counters["peak_entries"] = kWindow;
}
BENCHMARK(Scroll_VectorRebuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv,
      {{"scroll 1,000 of 10,000, generator / vector rebuild", "Scroll_Generator/0", "Scroll_VectorRebuild"},
       {"the same with reuse", "Scroll_Generator/1", "Scroll_VectorRebuild"}});
}
