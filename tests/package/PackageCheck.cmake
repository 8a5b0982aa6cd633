# Builds the Debian package with CPack into its own folder and checks what it
# holds and what it declares, and that lintian finds no error in it:
#   cmake -DBINARY_DIR=<build> -DCPACK=<cpack> -P tests/package/PackageCheck.cmake
set(out "${BINARY_DIR}/package-check")
file(REMOVE_RECURSE "${out}")
execute_process(COMMAND "${CPACK}" -G DEB -B "${out}" --config "${BINARY_DIR}/CPackConfig.cmake"
  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB debs "${out}/tabhaul_*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one tabhaul_*.deb in ${out}, found: ${debs}")
endif()

execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE contents RESULT_VARIABLE status)
execute_process(COMMAND dpkg-deb --field ${debs} Package Maintainer Depends Recommends
  OUTPUT_VARIABLE fields RESULT_VARIABLE status2)
if(NOT status EQUAL 0 OR NOT status2 EQUAL 0)
  message(FATAL_ERROR "dpkg-deb cannot read ${debs}")
endif()

set(problems "")
# Every file a user needs, at the place the programs and the desktop look.
foreach(path
    ./usr/bin/tabhaul
    ./usr/bin/tabhaul-convert
    ./usr/share/applications/tabhaul.desktop
    ./usr/share/icons/hicolor/scalable/apps/tabhaul.svg
    ./usr/share/doc/tabhaul/guide.html
    ./usr/share/doc/tabhaul/copyright
    ./usr/share/doc/tabhaul/changelog.Debian.gz
    ./usr/share/man/man1/tabhaul.1.gz
    ./usr/share/man/man1/tabhaul-convert.1.gz)
  string(FIND "${contents}" " ${path}\n" at)
  if(at EQUAL -1)
    string(APPEND problems "  missing ${path}\n")
  endif()
endforeach()
# Nothing of the developers' side: tools, tests, benchmarks, headers, libraries.
foreach(word jet-dump jet-sql paradox-dump window-shot gradient-demo _tests bench_ "\\.h\n" "\\.a\n")
  if(contents MATCHES "${word}")
    string(APPEND problems "  holds a developer file matching ${word}\n")
  endif()
endforeach()
# The shared libraries as dpkg-shlibdeps found them, and what is loaded at run
# time without being linked.
foreach(dep libc6 libstdc\\+\\+6 libqt6core6 libqt6gui6 libqt6widgets6 libicu[0-9]+ qt6-qpa-plugins)
  if(NOT fields MATCHES "Depends:[^\n]*${dep}")
    string(APPEND problems "  Depends lacks ${dep}\n")
  endif()
endforeach()
if(NOT fields MATCHES "Recommends:[^\n]*fonts-wine")
  string(APPEND problems "  Recommends lacks fonts-wine\n")
endif()

# A real maintainer, name and address, never a placeholder.
if(NOT fields MATCHES "Maintainer: [^\n<]+ <[^\n>@]+@[^\n>]+>" OR
   fields MATCHES "Maintainer:[^\n]*(example\\.(org|com|net)|localhost|invalid)")
  string(APPEND problems "  Maintainer is not a name and a real address\n")
endif()

# Debian's own checker: no errors. Its warnings are printed for the reader
# of the test's output.
find_program(LINTIAN lintian)
set(lintian_log "")
if(LINTIAN)
  execute_process(COMMAND ${LINTIAN} --no-cfg --display-level ">=warning" ${debs}
    RESULT_VARIABLE lintian_status OUTPUT_VARIABLE lintian_log ERROR_VARIABLE lintian_log)
  string(REGEX MATCHALL "(^|\n)E: [^\n]*" lintian_errors "${lintian_log}")
  if(lintian_errors)
    string(APPEND problems "  lintian reports errors:\n${lintian_log}\n")
  endif()
else()
  string(APPEND problems "  lintian is not installed (./quickstart test installs it)\n")
endif()

if(problems)
  message(FATAL_ERROR "${debs}:\n${problems}\nContents:\n${contents}\n${fields}")
endif()
message(STATUS "${debs}\n${fields}\nlintian:\n${lintian_log}")
