# The C++ house rules, run by CTest like every other suite (scripts/install-deps.sh installs
# clang-format-14 and clang-tidy-14).
#   cpp_format  every C++ file of the tree is as clang-format leaves it (.clang-format)
#   cpp_tidy    clang-tidy finds nothing in the product's translation units (.clang-tidy), as
#               this build compiles them (its compile_commands.json and generated headers)
add_test(NAME cpp_format COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-format.sh 2)
set_tests_properties(cpp_format PROPERTIES LABELS lint TIMEOUT 120 PROCESSORS 2)

# About as much work as compiling the product once: four clang-tidy at a time (fewer on a
# smaller machine).
add_test(NAME cpp_tidy COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-tidy.sh ${CMAKE_BINARY_DIR} 4)
set_tests_properties(cpp_tidy PROPERTIES LABELS lint TIMEOUT 2400 PROCESSORS 4)
