# The C++ house rules, run by CTest like every other suite (scripts/install-deps.sh installs
# clang-format-14, clang-tidy-14 and libclang's Python module, python3-clang-14).
#   cpp_format  every C++ file of the tree is as clang-format leaves it (.clang-format)
#   cpp_tidy    clang-tidy finds nothing in the product's translation units (.clang-tidy), as
#               this build compiles them (its compile_commands.json and generated headers)
#   cpp_layers  every include of src/ follows the arrows between its folders that
#               docs/ARCHITECTURE.md lists under "Layers", and the toolkit stays in the framework,
#               as this build compiles them (its compile_commands.json and generated headers)
#   cpp_layers_cases  the layer check on small trees, each with a crossing it must find (or a
#               good include it must let through)
add_test(NAME cpp_format COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-format.sh 2)
set_tests_properties(cpp_format PROPERTIES LABELS lint TIMEOUT 120 PROCESSORS 2)

# About as much work as compiling the product once: four clang-tidy at a time (fewer on a
# smaller machine).
add_test(NAME cpp_tidy COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-tidy.sh ${CMAKE_BINARY_DIR} 4)
set_tests_properties(cpp_tidy PROPERTIES LABELS lint TIMEOUT 2400 PROCESSORS 4)

# libclang preprocesses every translation unit of src/ as this build compiles it: two at a time,
# about ten seconds on two cores (its cases, about half a minute).
add_test(NAME cpp_layers COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/scripts/check-layers.py ${CMAKE_SOURCE_DIR}
  ${CMAKE_BINARY_DIR} 2)
set_tests_properties(cpp_layers PROPERTIES LABELS lint TIMEOUT 300 PROCESSORS 2)

add_test(NAME cpp_layers_cases COMMAND /usr/bin/python3 -B -m unittest -v test_check_layers
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/python)
set_tests_properties(cpp_layers_cases PROPERTIES LABELS lint TIMEOUT 300 PROCESSORS 2)
