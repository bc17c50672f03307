# Decodes the window icon (resources/icons/32x32.png) into raw RGBA pixels
# at build time and compiles them into orvel_core as
# orvel::config::default_window_icon(). Included from src/CMakeLists.txt.

find_package(ZLIB REQUIRED)

add_executable(orvel_bake_icon "${PROJECT_SOURCE_DIR}/tools/bake_icon.cpp")
set_target_properties(orvel_bake_icon PROPERTIES CXX_STANDARD 20)
target_link_libraries(orvel_bake_icon PRIVATE ZLIB::ZLIB orvel::warnings)

set(orvel_icon_png "${PROJECT_SOURCE_DIR}/resources/icons/32x32.png")
set(orvel_icon_cpp "${CMAKE_CURRENT_BINARY_DIR}/default_window_icon.cpp")
add_custom_command(
  OUTPUT "${orvel_icon_cpp}"
  COMMAND orvel_bake_icon "${orvel_icon_png}" "${orvel_icon_cpp}"
  DEPENDS orvel_bake_icon "${orvel_icon_png}"
  COMMENT "Baking the window icon"
  VERBATIM)
target_sources(orvel_core PRIVATE "${orvel_icon_cpp}")
