# kelvane_add_library(name FOLDER_SOURCES... [LINKS targets...])
#   One static library per source folder; the folder's parent of `src/` is the include root,
#   so code includes "engine/Timer.h", "platform/foundation/Value.h" and so on.
function(kelvane_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# kelvane_add_test(name SOURCES... LINKS targets... [QT | QT_CORE])
#   One GoogleTest executable registered with CTest. QT tests get a main that sets
#   QT_QPA_PLATFORM=offscreen when unset (tests/support/QtTestMain.cpp); QT_CORE tests run
#   under a core application only, with no window system (tests/support/QtCoreTestMain.cpp).
function(kelvane_add_test name)
  cmake_parse_arguments(ARG "QT;QT_CORE" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_QT)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock Qt6::Widgets)
  elseif(ARG_QT_CORE)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/QtCoreTestMain.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock Qt6::Core)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest_main GTest::gmock)
  endif()
  target_compile_definitions(${name} PRIVATE
    KELVANE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    KELVANE_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources"
    KELVANE_BUNDLE_DIR="${KELVANE_BUNDLE_DIR}")
  add_dependencies(${name} kelvane_bundle)
  # A test that hangs fails after ten minutes instead of stalling the whole run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# Adds each listed sub-folder that exists, in the given order (layer order).
function(kelvane_add_existing_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# kelvane_add_fuzzer(name SOURCES... LINKS targets...)
#   A libFuzzer target, built only with -DKELVANE_FUZZ=ON and clang; run it by hand.
function(kelvane_add_fuzzer name)
  if(NOT KELVANE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# The bundle as the build tree assembles it: the source tree's resources/ entries linked in, and
# images/ drawn by tools/artwork (target `kelvane_bundle` builds both).
set(KELVANE_BUNDLE_DIR ${CMAKE_BINARY_DIR}/resources)

# kelvane_bundle_resources(target)
#   Links the build tree's bundle next to an executable, where the main Bundle looks for it
#   ("resources" beside the executable; "../share/kelvane" once installed).
function(kelvane_bundle_resources target)
  add_dependencies(${target} kelvane_bundle)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${KELVANE_BUNDLE_DIR} $<TARGET_FILE_DIR:${target}>/resources
    VERBATIM)
endfunction()
