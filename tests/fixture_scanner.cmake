# The fixture scanner (tests/fixtures/scanner_project): its own Python tests, and a test
# of the C++ helper in tests/support that starts it for the other suites.
find_program(PELMOX_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(PELMOX_SYSTEM_PYTHON)
  add_test(NAME fixture_scanner_python
           COMMAND ${PELMOX_SYSTEM_PYTHON} -B -m unittest discover -s ${CMAKE_CURRENT_LIST_DIR}/fixtures
           WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/fixtures)
  set_tests_properties(fixture_scanner_python PROPERTIES LABELS "fixture;python" TIMEOUT 120)
endif()

pelmox_add_test(support_fixture_scanner_test ${CMAKE_CURRENT_LIST_DIR}/fixtures/fixture_scanner_test.cpp
                unit)
