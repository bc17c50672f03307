// The program's backend when the build chose the headless one: a loop
// without windows, for running the program where there is no display.
#include "shell/headless/headless_backend.hpp"

namespace orvel::shell {

std::unique_ptr<Backend> make_backend() { return std::make_unique<headless::HeadlessBackend>(); }

}  // namespace orvel::shell
