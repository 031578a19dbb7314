/*
 * Carries state between engine and tests: a list of reports behind one mutex, and an atomic flag
 * that requests a failing resize.
 */
#include "molvo_base/test_control.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace molvo::testing {

namespace {

struct AssertionReports {
  std::mutex lock;
  std::vector<std::string> reports;
};

AssertionReports& Reports() {
  static AssertionReports reports;
  return reports;
}

std::atomic<bool> failNextTextureResize{false};

}  // namespace

std::vector<std::string> AssertionLog() {
  std::lock_guard guard(Reports().lock);
  // The copy is made before the guard releases the lock.
  return Reports().reports;
}

void ClearAssertionLog() {
  std::lock_guard guard(Reports().lock);
  Reports().reports.clear();
}

void RecordAssertion(std::string report) {
  std::lock_guard guard(Reports().lock);
  Reports().reports.push_back(std::move(report));
}

void FailNextTextureResize() { failNextTextureResize = true; }

// Reads and clears in one step, so racing threads cannot both take the same request.
bool TakeTextureResizeFailure() { return failNextTextureResize.exchange(false); }

}  // namespace molvo::testing
