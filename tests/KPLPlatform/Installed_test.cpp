#include "KPLPlatform/Installed.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "KPLPlatform/Prompt.h"

namespace kpl::platform {
namespace {

// A thread's own prompt takes that thread's requests only; the process's
// takes the others, and each comes back when its scope ends.
TEST(InstalledTest, ThreadInstallTakesOnlyThatThreadsRequests) {
  auto process = std::make_shared<RecordingPrompt>();
  auto own = std::make_shared<RecordingPrompt>();
  const ScopedInstall<Prompt> processScope(process);
  {
    const ThreadScopedInstall<Prompt> ownScope(own);
    Ask({"mine"});
    std::thread([] { Ask({"other thread"}); }).join();
  }
  Ask({"after"});
  const auto mine = own->Requests();
  const auto others = process->Requests();
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].text, "mine");
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0].text, "other thread");
  EXPECT_EQ(others[1].text, "after");
}

}  // namespace
}  // namespace kpl::platform
