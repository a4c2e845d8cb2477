# One static library per source folder. Each library is reached through an
# include root of its own (build/include/<name>/<name> -> the folder), so a
# target can include only the headers of the libraries it links: an engine
# file that includes an account or Qt header fails to compile.
#
# A library passes on to its users only what its own headers expose: the
# PUBLIC dependencies are the libraries whose headers its headers include;
# everything its sources alone use is PRIVATE. A static library still hands
# its PRIVATE dependencies to the linker of its users, but not their include
# roots, so the layers hold at compile time and the program still links.
#
# corvane_library(<name> [FOLDER <dir>] [INCLUDE_AS <prefix>] [EXCLUDE <regex>]
#                 [PUBLIC <targets...>] [PRIVATE <targets...>])
function(corvane_library name)
  cmake_parse_arguments(A "" "FOLDER;INCLUDE_AS;EXCLUDE" "PUBLIC;PRIVATE" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "corvane_library(${name}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT A_FOLDER)
    set(A_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT A_INCLUDE_AS)
    set(A_INCLUDE_AS ${name})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${A_FOLDER}/*.cpp ${A_FOLDER}/*.h ${A_FOLDER}/*.ui)
  if(A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  get_filename_component(link_parent ${root}/${A_INCLUDE_AS} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  file(CREATE_LINK ${A_FOLDER} ${root}/${A_INCLUDE_AS} SYMBOLIC)
  if(cpps)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
  else()
    # A folder with headers only (or nothing yet) still gives its include
    # root; having no sources, it has no private side.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${A_PUBLIC} ${A_PRIVATE})
  endif()
endfunction()

# corvane_test(<name> LIBS <targets...> [SOURCES <files...>])
# Builds every *.cpp of the current test folder (or SOURCES) into one
# GoogleTest executable and registers its cases with CTest. Tests look
# inside the libraries they test, so LIBS names every library whose headers
# the tests include, not only the one under test.
function(corvane_test name)
  cmake_parse_arguments(A "" "" "LIBS;SOURCES" ${ARGN})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # Shared test helpers: "support/..." under tests/.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    CORVANE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    CORVANE_BINARY="${CMAKE_BINARY_DIR}/corvane-ftpserver")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
