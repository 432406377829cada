// The acceptability and reproducibility code characters of FVC efforts, in words.
#pragma once

namespace kpljobs {

// The meaning of one code character; a generic text for characters that other
// programs store.
[[nodiscard]] const char* CodeText(char code);

}  // namespace kpljobs
