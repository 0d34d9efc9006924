#pragma once
#include <stdexcept>
#include <string>

namespace context_gen {

// A fault in the generator's input; main reports it and fails the build.
struct GenError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace context_gen
