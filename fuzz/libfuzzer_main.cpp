// One libFuzzer program per entry point: KPL_FUZZ_ENTRY names the function.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kplfuzz::KPL_FUZZ_ENTRY(data, size);
}
