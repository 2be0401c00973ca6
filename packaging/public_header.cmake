# SPDX-License-Identifier: Apache-2.0
# Writes one public header in its installed form:
#   cmake -DIN=SOURCE -DOUT=FILE -DPUBLIC=a.h,b/c.h -P public_header.cmake
# Every quoted include of another public header (a path of PUBLIC, relative
# to the source root) gains the prefix "varno/", so the installed headers
# find one another under include/varno/. A quoted include of any other header
# is an error: an installed header may need nothing that is not installed.
cmake_minimum_required(VERSION 3.20)
string(REPLACE "," ";" public "${PUBLIC}")
file(READ "${IN}" text)
string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
foreach(line ${includes})
  string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" path "${line}")
  if(path IN_LIST public)
    string(REPLACE "${line}" "#include \"varno/${path}\"" text "${text}")
  elseif(NOT path MATCHES "^varno/")
    message(FATAL_ERROR "${IN}: includes \"${path}\", which is not a public header")
  endif()
endforeach()
file(WRITE "${OUT}.tmp" "${text}")
file(RENAME "${OUT}.tmp" "${OUT}")
