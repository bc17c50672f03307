# Links the modules of the global page API object into one immediately
# invoked script at build time (tools/bundle_js.cpp). The list is in
# dependency order: a module may import only from modules before it; the
# last one is the entry, whose exports are the object's namespaces.
#
# Sets ORVEL_PAGE_API_SCRIPT to the generated file (in the build tree).

add_executable(orvel_bundle_js ${PROJECT_SOURCE_DIR}/tools/bundle_js.cpp)
set_target_properties(orvel_bundle_js PROPERTIES CXX_STANDARD 20)

set(ORVEL_PAGE_API_MODULES
  core dpi event local_events image app path window webview webview_window menu tray mocks
  index)
set(page_api_inputs)
foreach(module IN LISTS ORVEL_PAGE_API_MODULES)
  list(APPEND page_api_inputs "${PROJECT_SOURCE_DIR}/resources/scripts/api/${module}.js")
endforeach()

set(ORVEL_PAGE_API_SCRIPT "${PROJECT_BINARY_DIR}/generated/scripts/global_api.js")
add_custom_command(
  OUTPUT "${ORVEL_PAGE_API_SCRIPT}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/generated/scripts"
  COMMAND orvel_bundle_js "${ORVEL_PAGE_API_SCRIPT}" __TARVIK_IIFE__ __TARVIK__ ${page_api_inputs}
  DEPENDS orvel_bundle_js ${page_api_inputs}
  COMMENT "Linking the global page API script"
  VERBATIM)
