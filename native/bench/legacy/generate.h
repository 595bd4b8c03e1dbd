#pragma once
// Writes a large data file of the older organizer for the import benchmarks. The file is made
// when the benchmark runs and written straight to disk, so making it costs no memory.

#include <cstddef>
#include <filesystem>

namespace dayweaver::legacy::bench {

struct Shape {
  size_t tasks = 10'000;  // each with work sessions, comments, logged time and materials
  size_t events = 2'000;
  size_t notes = 2'000;
  size_t routines = 50;
};

// Writes the file (creating its folders) and answers its size in bytes.
size_t generate(const std::filesystem::path& file, const Shape& shape = {});

}  // namespace dayweaver::legacy::bench
