# Checks that every folder includes only the folders below it, and that only
# the window's folders include Qt. Run as a test:
#   cmake -DSOURCE_DIR=<root> -P tests/LayerIncludes.cmake
# Each rule: a folder, then the include prefixes its files may use. The
# application object and dialogs (application/) sit below the window, which
# uses them; the start-up (app/), which makes the window, sits above it.
set(rules
  "db|db/"
  "paradox|db/,paradox/"
  "jet/text|db/,jet/Format.h,jet/Schema.h,jet/text/"
  "jet/sql|db/,jet/Format.h,jet/Schema.h,jet/text/,jet/sql/"
  "jet/pages|db/,jet/Format.h,jet/Schema.h,jet/text/,jet/pages/"
  "jet/records|db/,jet/Format.h,jet/Schema.h,jet/text/,jet/pages/,jet/records/"
  "jet/index|db/,jet/Format.h,jet/Schema.h,jet/text/,jet/pages/,jet/index/"
  "jet/catalog|db/,jet/Format.h,jet/Schema.h,jet/text/,jet/pages/,jet/records/,jet/index/,jet/catalog/"
  "jet|db/,jet/"
  "components|db/,components/,paradox/,jet/"
  "convert|db/,components/,convert/"
  "cli|db/,components/,convert/,cli/"
  "controls|db/,controls/"
  "util|util/"
  "application|db/,application/"
  "main|db/,components/,convert/,controls/,util/,application/,main/"
  "app|db/,application/,main/,app/")
set(qt_free db paradox jet components convert cli)

set(problems "")
foreach(rule ${rules})
  string(REPLACE "|" ";" parts "${rule}")
  string(REPLACE "," ";" parts "${parts}")
  list(GET parts 0 folder)
  list(SUBLIST parts 1 -1 allowed)
  # jet's own rule covers only the files directly in jet/.
  if(folder STREQUAL "jet")
    file(GLOB files "${SOURCE_DIR}/jet/*.h" "${SOURCE_DIR}/jet/*.cpp")
  else()
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  endif()
  foreach(f ${files})
    file(STRINGS "${f}" includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" path "${line}")
      # A file's own neighbours, named without a folder, are its own layer.
      if(NOT path MATCHES "/")
        continue()
      endif()
      set(ok FALSE)
      foreach(prefix ${allowed})
        string(FIND "${path}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
        string(APPEND problems "  ${rel} includes ${path}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(folder ${qt_free})
  file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(f ${files})
    file(STRINGS "${f}" qt REGEX "^#include <Q")
    if(qt)
      file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
      string(APPEND problems "  ${rel} includes Qt\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that run the wrong way:\n${problems}")
endif()
message(STATUS "Every folder includes only the layers below it.")
