// Start-up and run: builder, setup hook, generated context, event loop.
#pragma once

namespace orvel::main {

// The program's main body. Returns the process exit status (fatal paths
// exit with status 101 themselves).
int run_program();

}  // namespace orvel::main
