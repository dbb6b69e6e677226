# Release builds, and so the package, are hardened as Debian hardens its own packages: fortified C
# library calls, a strong stack protector, a position-independent executable and a read-only
# relocation table bound at start. The flags are dpkg-buildflags' own when it is installed (with
# every hardening feature on, bindnow among them), so that they follow the release's policy; the
# same set is written out otherwise. Debug builds keep theirs: fortification needs the optimiser,
# and the sanitizers bring their own checks.
if(NOSOLEX_SANITIZE OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    return()
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)

find_program(NOSOLEX_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(NOSOLEX_DPKG_BUILDFLAGS)
set(hardening_compile "")
set(hardening_link "")
if(NOSOLEX_DPKG_BUILDFLAGS)
    foreach(variable CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${NOSOLEX_DPKG_BUILDFLAGS} --get ${variable}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "dpkg-buildflags --get ${variable} failed")
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        # The build type chooses the optimisation and the debug information, and the build tree's
        # paths stay as they are for the debugger.
        list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
        if(variable STREQUAL "LDFLAGS")
            list(APPEND hardening_link ${flags})
        else()
            list(APPEND hardening_compile ${flags})
        endif()
    endforeach()
else()
    set(hardening_compile -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -Wformat
                          -Werror=format-security)
    set(hardening_link -Wl,-z,relro -Wl,-z,now)
endif()
list(REMOVE_DUPLICATES hardening_compile)
message(STATUS "Hardening: ${hardening_compile} ${hardening_link}")
add_compile_options(${hardening_compile})
add_link_options(${hardening_link})
