# Third-party packages, all from Debian 12 (scripts/install-deps.sh installs them).
find_package(Threads REQUIRED)
find_package(TBB REQUIRED)
find_package(PkgConfig REQUIRED)

# Loki ships no CMake package: wrap its header folder and library in one target.
find_path(LOKI_INCLUDE_DIR loki/SmartPtr.h REQUIRED)
find_library(LOKI_LIBRARY NAMES loki REQUIRED)
add_library(Loki::loki INTERFACE IMPORTED GLOBAL)
target_include_directories(Loki::loki INTERFACE ${LOKI_INCLUDE_DIR})
target_link_libraries(Loki::loki INTERFACE ${LOKI_LIBRARY})

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network DBus PrintSupport Svg Xml Test)

if(KELVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KELVANE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
