// The orvel program: everything happens in orvel::main::run_program.
#include "main/startup.hpp"

int main() { return orvel::main::run_program(); }
