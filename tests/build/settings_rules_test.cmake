# Runs the configure-time rules of cmake/Settings.cmake on tables of values.
# Usage: cmake -DSOURCE_DIR=<source tree> -P settings_rules_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${SOURCE_DIR}/cmake/Settings.cmake")

# expect_url(<url> ok|invalid|http): ok, rejected as malformed, or rejected
# as an http address of a host that may be public.
function(expect_url url expected)
  orvel_app_url_problem("${url}" problem)
  if(problem STREQUAL "")
    set(got ok)
  elseif(problem MATCHES "is not allowed: http is accepted only")
    set(got http)
  elseif(problem MATCHES "is not valid")
    set(got invalid)
  else()
    set(got "unexpected text: ${problem}")
  endif()
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "ORVEL_APP_URL ${url}: expected ${expected}, got ${got}")
  endif()
endfunction()

# https is fine for any host.
expect_url("https://app.orvel.example/" ok)
expect_url("https://todo.example.com/" ok)
expect_url("https://8.8.8.8:8443/" ok)
# http for hosts that cannot be on the public internet.
expect_url("http://127.0.0.1:8080/" ok)
expect_url("http://127.255.0.9/" ok)
expect_url("http://[::1]:3000/" ok)
expect_url("http://[0:0:0:0:0:0:0:1]/" ok)
expect_url("http://localhost/" ok)
expect_url("http://LocalHost:5173/" ok)
expect_url("http://app.localhost/" ok)
expect_url("http://orvel.test/" ok)
expect_url("http://app.orvel.example/" ok)
expect_url("http://nothing.invalid/" ok)
# http for anything that may be public.
expect_url("http://todo.example.com/" http)
expect_url("http://10.0.0.1/" http)
expect_url("http://192.168.1.20/" http)
expect_url("http://128.0.0.1/" http)
expect_url("http://127.0.0.256/" http)       # not an address
expect_url("http://127.0.0.010/" http)       # octal in a URL: not taken as written
expect_url("http://127.1/" http)             # short forms are not accepted
expect_url("http://127.0.0.1.nip.io/" http)  # a public name that starts like loopback
expect_url("http://localhost.evil.com/" http)
expect_url("http://example/" http)           # the TLD itself is no name under it
expect_url("http://test.com/" http)
expect_url("http://orvel.testing/" http)
expect_url("http://[::2]/" http)
expect_url("http://[::ffff:127.0.0.1]/" http)
# Malformed addresses stay malformed, whatever the scheme.
expect_url("ftp://localhost/" invalid)
expect_url("http://localhost/app/" invalid)
expect_url("http://user@localhost/" invalid)
expect_url("https://app.orvel.example/?q" invalid)

# The backend must be one of those listed.
function(expect_backend backend expected)
  orvel_shell_backend_problem("${backend}" "gtk;headless" problem)
  if(problem STREQUAL "")
    set(got ok)
  elseif(problem MATCHES "is not a shell backend: choose one of gtk, headless")
    set(got refused)
  else()
    set(got "unexpected text: ${problem}")
  endif()
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "ORVEL_SHELL_BACKEND '${backend}': expected ${expected}, got ${got}")
  endif()
endfunction()
expect_backend(gtk ok)
expect_backend(headless ok)
expect_backend(macos refused)
expect_backend(GTK refused)
expect_backend("" refused)

# The bundle id: four labels, the last one "desktop".
orvel_bundle_id_problem("example.orvel.app.desktop" problem)
if(NOT problem STREQUAL "")
  message(SEND_ERROR "a valid bundle id was refused: ${problem}")
endif()
orvel_bundle_id_problem("orvel.app.desktop" problem)
if(problem STREQUAL "")
  message(SEND_ERROR "a bundle id of three labels was accepted")
endif()
