# Warning flags for the project's own targets. Warnings become errors only
# when this is the top-level build and ORVEL_WARNINGS_AS_ERRORS is on (CI).
add_library(orvel_warnings INTERFACE)
add_library(orvel::warnings ALIAS orvel_warnings)
target_compile_options(orvel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wimplicit-fallthrough
  -Wno-missing-field-initializers)
# GCC 12 reports std::string copies inlined at -O2/-O3 as overlapping
# memcpy calls (-Wrestrict), a false positive from the library's own code.
# -Wnull-dereference is left out for the same reason (std::optional and
# stream buffers at -O3).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(orvel_warnings INTERFACE -Wno-restrict)
endif()
if(ORVEL_WARNINGS_AS_ERRORS AND PROJECT_IS_TOP_LEVEL)
  target_compile_options(orvel_warnings INTERFACE -Werror)
endif()
