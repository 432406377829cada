#include "KPLClassLibrary/KplReportCollector.h"

#include <utility>

KplReportCollector::KplReportCollector() {
  previous_ = SetAssertionInterceptor([this](const KplAssertionReport& report) {
    messages_.push_back(report.message);
    return true;
  });
}

KplReportCollector::~KplReportCollector() { SetAssertionInterceptor(std::move(previous_)); }
