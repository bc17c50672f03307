# Warning flags for the project's own targets. Warnings become errors only
# when this is the top-level build and ORVEL_WARNINGS_AS_ERRORS is on (CI).
add_library(orvel_warnings INTERFACE)
add_library(orvel::warnings ALIAS orvel_warnings)
target_compile_options(orvel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
  -Wno-missing-field-initializers)
if(ORVEL_WARNINGS_AS_ERRORS AND PROJECT_IS_TOP_LEVEL)
  target_compile_options(orvel_warnings INTERFACE -Werror)
endif()
