# Every dependency comes from a Debian package (scripts/setup.sh installs them).
find_package(Threads REQUIRED)
find_package(Protobuf REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PkgConfig REQUIRED)
# The content service: an event-driven HTTP server.
pkg_check_modules(MHD REQUIRED IMPORTED_TARGET libmicrohttpd)
# The services' command lines.
find_package(CLI11 CONFIG REQUIRED)
if(TARN_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # The tests' small HTTP servers.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
find_package(benchmark QUIET)

# Standalone asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(tarn_asio INTERFACE)
target_include_directories(tarn_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(tarn_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(tarn_asio INTERFACE Threads::Threads)

# Adds one executable of GoogleTest tests and registers each test case with CTest, so that a
# case that needs a fresh process gets one. THREADED labels the cases "threaded": CI runs
# those again under ThreadSanitizer.
function(tarn_add_test name)
  cmake_parse_arguments(T "THREADED" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  set(labels "")
  if(T_THREADED)
    set(labels threaded)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS "${labels}")
endfunction()
