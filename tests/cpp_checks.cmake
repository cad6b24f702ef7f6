# The C++ house rules, run by CTest like every other suite (scripts/install-deps.sh installs
# clang-format-14).
#   cpp_format  every C++ file of the tree is as clang-format leaves it (.clang-format)
add_test(NAME cpp_format COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-format.sh 2)
set_tests_properties(cpp_format PROPERTIES LABELS lint TIMEOUT 120 PROCESSORS 2)
