# Front-end suites, run by CTest like every other suite. scripts/install-deps.sh has run
# `npm ci` in frontend/ from the committed lock file.
#   frontend_vitest  the page's pure logic and hooks (Vitest, jsdom), and the lint's layer check
#                    against a table of imports
#   frontend_lint    the page's house rules: ESLint (hooks rules, typescript-eslint, the layers)
#                    and the TypeScript compiler in strict mode, over the page and over its
#                    browser suites (tsconfig.e2e.json: Node's types instead of the page's)
#   frontend_e2e     the built page in Debian's Chromium (Playwright), served on loopback with
#                    the program's policy and a mocked native bridge
find_program(PELMOX_NPM npm)
if(PELMOX_NPM)
  set(frontend_dir ${CMAKE_SOURCE_DIR}/frontend)

  add_test(NAME frontend_vitest COMMAND ${PELMOX_NPM} test --silent WORKING_DIRECTORY ${frontend_dir})
  set_tests_properties(frontend_vitest PROPERTIES LABELS frontend TIMEOUT 300 PROCESSORS 2)

  add_test(NAME frontend_lint
    COMMAND sh -c "${PELMOX_NPM} run --silent lint && ./node_modules/.bin/tsc --noEmit -p . && exec ./node_modules/.bin/tsc --noEmit -p tsconfig.e2e.json"
    WORKING_DIRECTORY ${frontend_dir})
  set_tests_properties(frontend_lint PROPERTIES LABELS frontend TIMEOUT 300)

  # Test the very files this build embeds when it built the front end; with the stand-in
  # page embedded, build the front end into a folder of this build first.
  if(DEFINED PELMOX_FRONTEND_DIST AND NOT PELMOX_FRONTEND_DIST MATCHES "placeholder_dist$")
    set(e2e_dist ${PELMOX_FRONTEND_DIST})
    set(e2e_build "true")
  else()
    set(e2e_dist ${CMAKE_BINARY_DIR}/frontend-e2e-dist)
    set(e2e_build "${PELMOX_NPM} run --silent build -- --outDir ${e2e_dist} --emptyOutDir")
  endif()
  add_test(NAME frontend_e2e
    COMMAND sh -c "${e2e_build} && exec ${PELMOX_NPM} run --silent e2e"
    WORKING_DIRECTORY ${frontend_dir})
  # Playwright runs up to four browsers at once, one per core (playwright.config.ts). On two
  # cores the suite takes about ten minutes: the limit only bounds a hung run.
  set_tests_properties(frontend_e2e PROPERTIES
    LABELS frontend
    TIMEOUT 1800
    PROCESSORS 4
    ENVIRONMENT "PELMOX_E2E_DIST=${e2e_dist};PELMOX_E2E_OUTPUT=${CMAKE_BINARY_DIR}/frontend-e2e-results;PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1")
endif()
