# Configure-time checks of the two build-time settings.

function(orvel_check_settings)
  # ORVEL_APP_URL: http or https, a host, optional port, path exactly "/",
  # no userinfo, query or fragment.
  set(url "${ORVEL_APP_URL}")
  set(host_re "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*")
  if(NOT url MATCHES "^(https?)://(${host_re}|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?/$")
    message(FATAL_ERROR
      "ORVEL_APP_URL='${url}' is not valid: it must be an absolute http or https URL "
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
