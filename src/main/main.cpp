// The orvel program: everything happens in orvel::main::run_program.
#include "main/startup.hpp"

#ifdef ORVEL_BACKEND_HEADLESS
int main() { return orvel::main::run_program(orvel::shell::BackendKind::Headless); }
#else
int main() { return orvel::main::run_program(); }
#endif
