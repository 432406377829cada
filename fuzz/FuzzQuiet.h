// While it lives, the library's reports and prompts go nowhere: a fuzzed
// parser reports on nearly every input, and must not start the report
// program or wait for an answer.
#pragma once

#include <memory>

#include "KPLClassLibrary/KplGlobal.h"
#include "KPLPlatform/Installed.h"
#include "KPLPlatform/Prompt.h"

namespace kplfuzz {

class SilentPrompt final : public kpl::platform::Prompt {
 public:
  kpl::platform::PromptAnswer Ask(const kpl::platform::PromptRequest& request) override {
    return request.defaultAnswer;
  }
};

class FuzzQuiet {
 public:
  FuzzQuiet()
      : previousInterceptor(SetAssertionInterceptor([](const KplAssertionReport&) { return true; })),
        previousPrompt(kpl::platform::Installed<kpl::platform::Prompt>::Install(std::make_shared<SilentPrompt>())) {}
  ~FuzzQuiet() {
    SetAssertionInterceptor(std::move(previousInterceptor));
    kpl::platform::Installed<kpl::platform::Prompt>::Install(std::move(previousPrompt));
  }
  FuzzQuiet(const FuzzQuiet&) = delete;
  FuzzQuiet& operator=(const FuzzQuiet&) = delete;

 private:
  KplAssertionInterceptor previousInterceptor;
  std::shared_ptr<kpl::platform::Prompt> previousPrompt;
};

}  // namespace kplfuzz
