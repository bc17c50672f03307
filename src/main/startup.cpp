#include "main/startup.hpp"

namespace orvel::main {

int run_program() { return 0; }

}  // namespace orvel::main
