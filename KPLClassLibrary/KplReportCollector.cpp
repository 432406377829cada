/*
 * Installs, for its lifetime, a thread interceptor that keeps each report's message and claims the
 * report. The destructor puts back the interceptor it replaced.
 */
#include "KPLClassLibrary/KplReportCollector.h"

#include <utility>

KplReportCollector::KplReportCollector() {
  previous_ = SetThreadAssertionInterceptor([this](const KplAssertionReport& report) {
    messages_.push_back(report.message);
    return true;
  });
}

KplReportCollector::~KplReportCollector() { SetThreadAssertionInterceptor(std::move(previous_)); }
