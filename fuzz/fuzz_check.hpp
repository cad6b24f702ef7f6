// The one check the fuzz targets make of a property: say which broke, then crash so libFuzzer
// keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace pelmox::fuzzing {

inline void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace pelmox::fuzzing
