/*
 * Keeps assertion reports in one process-wide list that is built on first use. Each access holds
 * the list's lock, and readers get a copy, which later reports do not change.
 */
#include "molvo/base/test_control.h"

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

}  // namespace

std::vector<std::string> AssertionLog() {
  std::lock_guard guard(Reports().lock);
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

}  // namespace molvo::testing
