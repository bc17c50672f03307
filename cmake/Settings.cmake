# Configure-time checks of the build-time settings. The rules are functions
# that give back a problem text ("" when the value is fine), so that
# tests/build/settings_rules_test.cmake can run them on a table of values.

# ---- Frontend: a URL or a folder ---------------------------------------------
# ORVEL_FRONTEND is the hosted application's address, or a folder of page
# files (relative to the source tree or absolute) that is embedded into the
# program and served from "tarvik://localhost". Sets, in the caller's scope,
# ORVEL_APP_URL to the address (empty for a folder) and ORVEL_FRONTEND_DIR to
# the folder's absolute path (empty for an address).
function(orvel_resolve_frontend)
  set(frontend "${ORVEL_FRONTEND}")
  if(frontend MATCHES "^[A-Za-z][A-Za-z0-9+.-]*:")
    set(ORVEL_APP_URL "${frontend}" PARENT_SCOPE)
    set(ORVEL_FRONTEND_DIR "" PARENT_SCOPE)
    return()
  endif()
  cmake_path(ABSOLUTE_PATH frontend BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" NORMALIZE
             OUTPUT_VARIABLE dir)
  string(REGEX REPLACE "/$" "" dir "${dir}")
  if(NOT IS_DIRECTORY "${dir}" OR NOT EXISTS "${dir}/index.html")
    message(FATAL_ERROR
      "ORVEL_FRONTEND='${frontend}' is neither an http(s) URL nor a folder holding an "
      "index.html (for example resources/demo).")
  endif()
  message(STATUS "Orvel frontend: the page files of ${dir}, served from tarvik://localhost")
  set(ORVEL_APP_URL "" PARENT_SCOPE)
  set(ORVEL_FRONTEND_DIR "${dir}" PARENT_SCOPE)
endfunction()

# An http address gives a cleartext origin the whole capability, so http is
# accepted only for hosts that cannot be on the public internet: loopback
# addresses (127.0.0.0/8 written as four decimal numbers, [::1]), localhost
# and names under the special-use TLDs localhost, test, example and invalid.
function(orvel_is_private_http_host host out_var)
  string(TOLOWER "${host}" host)
  set(octet "(0|[1-9][0-9]?|1[0-9][0-9]|2[0-4][0-9]|25[0-5])")
  if(host MATCHES "^127\\.${octet}\\.${octet}\\.${octet}$"
     OR host MATCHES "^\\[(::1|0:0:0:0:0:0:0:1)\\]$"
     OR host MATCHES "^localhost$"
     OR host MATCHES "\\.(localhost|test|example|invalid)$")
    set(${out_var} TRUE PARENT_SCOPE)
  else()
    set(${out_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# ORVEL_APP_URL: http or https, a host, optional port, path exactly "/",
# no userinfo, query or fragment; http only for a private host.
function(orvel_app_url_problem url out_var)
  set(host_re "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")
  set(problem "")
  if(NOT url MATCHES "^(https?)://(${host_re}|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?/$")
    string(CONCAT problem
      "ORVEL_FRONTEND='${url}' is not valid: it must be an absolute http or https URL "
      "with a host and the path \"/\", without user info, query or fragment "
      "(for example https://app.orvel.example/).")
  elseif(CMAKE_MATCH_1 STREQUAL "http")
    set(host "${CMAKE_MATCH_2}")
    orvel_is_private_http_host("${host}" private)
    if(NOT private)
      string(CONCAT problem
        "ORVEL_FRONTEND='${url}' is not allowed: http is accepted only for a host that cannot "
        "be on the public internet (127.0.0.0/8, [::1], localhost, or a name under .localhost, "
        ".test, .example or .invalid); use https for '${host}'.")
    endif()
  endif()
  set(${out_var} "${problem}" PARENT_SCOPE)
endfunction()

# ORVEL_BUNDLE_ID: four reverse-DNS labels, the last one "desktop".
function(orvel_bundle_id_problem id out_var)
  set(label_re "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  set(problem "")
  if(NOT id MATCHES "^${label_re}\\.${label_re}\\.${label_re}\\.desktop$")
    string(CONCAT problem
      "ORVEL_BUNDLE_ID='${id}' is not valid: it must be four reverse-DNS "
      "labels separated by \".\", the last one \"desktop\" (for example example.orvel.app.desktop).")
  endif()
  set(${out_var} "${problem}" PARENT_SCOPE)
endfunction()

# ORVEL_SHELL_BACKEND: one of the backends listed in ORVEL_SHELL_BACKENDS.
function(orvel_shell_backend_problem backend backends out_var)
  set(problem "")
  if(NOT backend IN_LIST backends)
    string(JOIN ", " listed ${backends})
    set(problem "ORVEL_SHELL_BACKEND='${backend}' is not a shell backend: choose one of ${listed}.")
  endif()
  set(${out_var} "${problem}" PARENT_SCOPE)
endfunction()

function(orvel_check_settings)
  set(url_problem "")
  if(NOT ORVEL_FRONTEND_DIR)  # a folder frontend has no address to check
    orvel_app_url_problem("${ORVEL_APP_URL}" url_problem)
  endif()
  orvel_bundle_id_problem("${ORVEL_BUNDLE_ID}" id_problem)
  orvel_shell_backend_problem("${ORVEL_SHELL_BACKEND}" "${ORVEL_SHELL_BACKENDS}" backend_problem)
  foreach(problem IN ITEMS "${url_problem}" "${id_problem}" "${backend_problem}")
    if(NOT problem STREQUAL "")
      message(FATAL_ERROR "${problem}")
    endif()
  endforeach()
endfunction()
