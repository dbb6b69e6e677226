# The Firebird client library, its series (NOSOLEX_FIREBIRD_SERIES) and the engine it is configured
# for on the build machine.
#
# A Debian release pairs its client library with one engine series: Debian 12's 3.0 client names
# the provider Engine12 in its configuration, Debian 13's 4.0 client Engine13. The probe, linked
# with the client, reads the client's own configuration and finds the engine's plugin there. The
# program and the builder open local files through that engine alone (NOSOLEX_FIREBIRD_ENGINE) and
# the package depends on the package that holds its plugin (NOSOLEX_FIREBIRD_ENGINE_LIBRARY,
# NOSOLEX_FIREBIRD_ENGINE_PACKAGE), which the program names when the engine cannot be loaded.

# The Debian package that holds a file of the build machine; empty when none does.
function(nosolex_package_holding variable file)
    execute_process(COMMAND dpkg-query --search ${file} OUTPUT_VARIABLE owner RESULT_VARIABLE status
                    ERROR_QUIET)
    set(${variable} "" PARENT_SCOPE)
    if(status EQUAL 0 AND owner MATCHES "^([a-z0-9][a-z0-9+.-]+)(:[a-z0-9]+)?: ")
        set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
    endif()
endfunction()

find_path(FIREBIRD_INCLUDE_DIR ibase.h REQUIRED)
find_library(FIREBIRD_CLIENT_LIBRARY NAMES fbclient REQUIRED)

try_run(NOSOLEX_FIREBIRD_PROBE_RUN NOSOLEX_FIREBIRD_PROBE_BUILT ${CMAKE_BINARY_DIR}/firebird-probe
    ${CMAKE_CURRENT_LIST_DIR}/FirebirdProbe.cpp
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${FIREBIRD_INCLUDE_DIR}"
    LINK_LIBRARIES ${FIREBIRD_CLIENT_LIBRARY}
    COMPILE_OUTPUT_VARIABLE probe_build_output
    RUN_OUTPUT_VARIABLE probe_output)
if(NOT NOSOLEX_FIREBIRD_PROBE_BUILT)
    message(FATAL_ERROR "Could not build a program with the Firebird client library:\n${probe_build_output}")
endif()
if(NOT NOSOLEX_FIREBIRD_PROBE_RUN EQUAL 0 OR
   NOT probe_output MATCHES "client=([0-9]+)\\.([0-9]+)\nengine=([A-Za-z0-9_]+)\nengine_library=([^\n]+)")
    message(FATAL_ERROR "The Firebird client's configuration names no engine that is installed "
                        "(${probe_output}). Install the engine package of the client's version, "
                        "firebird<version>-server-core, or run scripts/install-deps.sh.")
endif()
set(NOSOLEX_FIREBIRD_SERIES ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
math(EXPR next_minor "${CMAKE_MATCH_2} + 1")
set(NOSOLEX_FIREBIRD_NEXT_SERIES ${CMAKE_MATCH_1}.${next_minor})
set(NOSOLEX_FIREBIRD_ENGINE ${CMAKE_MATCH_3})
set(NOSOLEX_FIREBIRD_ENGINE_LIBRARY ${CMAKE_MATCH_4})
nosolex_package_holding(NOSOLEX_FIREBIRD_ENGINE_PACKAGE ${NOSOLEX_FIREBIRD_ENGINE_LIBRARY})
message(STATUS "Firebird ${NOSOLEX_FIREBIRD_SERIES}, engine for local files: ${NOSOLEX_FIREBIRD_ENGINE} "
               "(${NOSOLEX_FIREBIRD_ENGINE_LIBRARY}, package ${NOSOLEX_FIREBIRD_ENGINE_PACKAGE})")
