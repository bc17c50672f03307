# Configure-time checks of the two build-time settings.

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

function(orvel_check_settings)
  # ORVEL_APP_URL: http or https, a host, optional port, path exactly "/",
  # no userinfo, query or fragment. (Empty for a folder frontend.)
  set(url "${ORVEL_APP_URL}")
  set(host_re "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")
  if(NOT ORVEL_FRONTEND_DIR AND NOT url MATCHES "^(https?)://(${host_re}|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?/$")
    message(FATAL_ERROR
      "ORVEL_FRONTEND='${url}' is not valid: it must be an absolute http or https URL "
      "with a host and the path \"/\", without user info, query or fragment "
      "(for example https://app.orvel.example/).")
  endif()

  # ORVEL_BUNDLE_ID: four reverse-DNS labels, the last one "desktop".
  set(label_re "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  if(NOT ORVEL_BUNDLE_ID MATCHES "^${label_re}\\.${label_re}\\.${label_re}\\.desktop$")
    message(FATAL_ERROR
      "ORVEL_BUNDLE_ID='${ORVEL_BUNDLE_ID}' is not valid: it must be four reverse-DNS "
      "labels separated by \".\", the last one \"desktop\" (for example example.orvel.app.desktop).")
  endif()

  if(NOT ORVEL_SHELL_BACKEND MATCHES "^(gtk|headless)$")
    message(FATAL_ERROR "ORVEL_SHELL_BACKEND must be gtk or headless, not '${ORVEL_SHELL_BACKEND}'")
  endif()
endfunction()
