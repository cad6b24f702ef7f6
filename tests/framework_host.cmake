# The framework's own test program (tests/gui/framework_host): the desktop framework with a
# test page and test commands, started by the GUI tests of the channel and events.
add_executable(framework_host ${CMAKE_CURRENT_SOURCE_DIR}/gui/framework_host/framework_host.cpp)
target_link_libraries(framework_host PRIVATE pelmox_framework PkgConfig::WEBKIT PkgConfig::BROTLI)
foreach(test gui_framework_channel_test gui_studio_page_test)
  add_dependencies(${test} framework_host)
  target_compile_definitions(${test} PRIVATE FRAMEWORK_HOST_BIN="$<TARGET_FILE:framework_host>"
    PELMOX_FRONTEND_DIST="${PELMOX_FRONTEND_DIST}")
endforeach()
# The embedded-table test compares the generated table with the dist folder it came from.
target_link_libraries(unit_framework_assets_test PRIVATE pelmox_embedded_assets)
target_compile_definitions(unit_framework_assets_test PRIVATE PELMOX_FRONTEND_DIST="${PELMOX_FRONTEND_DIST}")
