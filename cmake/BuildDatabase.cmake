# Builds a classification database with nosolex-mkdb, run as a script:
#   cmake -DMKDB=<nosolex-mkdb> -DOVERLAY=<titles-ro.tsv> -DSOURCE=<icd10.xml> -DOUTPUT=<nosolex.gdb>
#         [-DNOTES=<icd-en.csv>] -P BuildDatabase.cmake
# NOTES, when it names a file that exists, adds the WHO's notes.
# The embedded engine gets a lock directory of its own, removed afterwards: run as root with the
# default one, it would leave a root-owned /tmp/firebird behind in which no other user can lock.

# In a sanitizer build the builder runs without the leak checker, as the sanitizer test run does:
# its exit-time tracer crashes now and then in a process that ends beside the engine's threads,
# and the build must not fail on a sound program. The suppressions hold for a leak check by hand.
if(NOT DEFINED ENV{ASAN_OPTIONS})
    set(ENV{ASAN_OPTIONS} "detect_leaks=0")
endif()
if(NOT DEFINED ENV{LSAN_OPTIONS})
    set(ENV{LSAN_OPTIONS} "suppressions=${CMAKE_CURRENT_LIST_DIR}/../tests/lsan.supp:print_suppressions=0")
endif()

execute_process(COMMAND mktemp -d OUTPUT_VARIABLE lock OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(ENV{FIREBIRD_LOCK} "${lock}")
set(notes)
if(NOTES AND EXISTS "${NOTES}")
    set(notes --notes "${NOTES}")
endif()
execute_process(COMMAND "${MKDB}" --overlay "${OVERLAY}" ${notes} "${SOURCE}" "${OUTPUT}"
                RESULT_VARIABLE status)
file(REMOVE_RECURSE "${lock}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nosolex-mkdb could not build ${OUTPUT} from ${SOURCE}")
endif()
