// Fuzz entry points: one per parser of outside input. Each takes any bytes,
// runs the parser on them and returns 0; a crash, a sanitizer finding or a
// hang is the fault. Usable by libFuzzer (fuzz/libfuzzer_main.cpp), AFL++ in
// its libFuzzer mode, and the deterministic mutation tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kplfuzz {

// A recorded-curve blob, parsed into each source-data kind and dumped.
int FuzzBlob(const std::uint8_t* data, std::size_t size);
// A graph command text, through every reader, then drawn as the graph
// command draws it.
int FuzzGraphText(const std::uint8_t* data, std::size_t size);
// A spline table file (the first byte picks age, sex and table kind).
int FuzzSplineTable(const std::uint8_t* data, std::size_t size);
// A formula text of the spreadsheet grid.
int FuzzFormula(const std::uint8_t* data, std::size_t size);
// A visit JSON document of the command-line program.
int FuzzVisitJson(const std::uint8_t* data, std::size_t size);
// A store content JSON file (predicted set or variable catalogue).
int FuzzStoreJson(const std::uint8_t* data, std::size_t size);

}  // namespace kplfuzz
