# cmake -DSOURCE_DIR=<repository> -P CheckIncludeLayers.cmake
#
# Fails when a file under src/ includes a header of a library that comes later in the layer
# order of src/CMakeLists.txt: a folder may use only the folders listed before it (and itself).
# A file belongs to the longest listed folder its path starts with. Files outside every listed
# folder (headers the bridges and the shell share) may be included from anywhere, so they may
# include no layer's header themselves.

cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(src "${SOURCE_DIR}/src")

# The layer order: the arguments of kelvane_add_existing_subdirectories in src/CMakeLists.txt.
file(READ "${src}/CMakeLists.txt" listing)
string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
string(REGEX MATCH "kelvane_add_existing_subdirectories\\(([^)]*)\\)" found "${listing}")
if(NOT found)
  message(FATAL_ERROR "src/CMakeLists.txt lists no layers")
endif()
string(REGEX REPLACE "[ \t\r\n]+" ";" layers "${CMAKE_MATCH_1}")
list(FILTER layers EXCLUDE REGEX "^$")
list(LENGTH layers layerCount)
if(layerCount LESS 2)
  message(FATAL_ERROR "src/CMakeLists.txt lists fewer than two layers")
endif()

# Sets `out` to the index of the layer of a path relative to src/, or -1 for none.
function(layer_of path out)
  set(best -1)
  set(bestLength 0)
  set(index 0)
  foreach(layer IN LISTS layers)
    string(LENGTH "${layer}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${layer}/" AND length GREATER bestLength)
      set(best ${index})
      set(bestLength ${length})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE "${src}" "${src}/*.h" "${src}/*.cpp")
list(SORT files)
set(violations "")
set(checked 0)
foreach(file IN LISTS files)
  layer_of("${file}" own)
  if(own EQUAL -1)
    set(ownName "no layer")
  else()
    list(GET layers ${own} ownName)
  endif()
  file(STRINGS "${src}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    # A name without a folder is the file's neighbour.
    if(NOT included MATCHES "/")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    layer_of("${included}" target)
    if(target GREATER own)
      list(GET layers ${target} targetName)
      string(APPEND violations "  ${file} (${ownName}) includes ${included} (${targetName})\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the layer order of src/CMakeLists.txt:\n${violations}")
endif()
if(checked EQUAL 0)
  message(FATAL_ERROR "no include was checked: the sources were not found under ${src}")
endif()
message(STATUS "${checked} includes follow the layer order of ${layerCount} layers")
