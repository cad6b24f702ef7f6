# The scanner settings script, run from its own file as the Studio runs its embedded copy.
add_test(NAME python_settings_script
  COMMAND /usr/bin/python3 -B -m unittest -v test_settings_script
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/python)
set_tests_properties(python_settings_script PROPERTIES
  LABELS "unit;python" TIMEOUT 300
  ENVIRONMENT "SETTINGS_SCRIPT=${CMAKE_SOURCE_DIR}/src/backend_manager/settings_script.py;SETTINGS_PYTHON=/usr/bin/python3")
