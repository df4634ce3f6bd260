# Shared build helpers.

function(qrd_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations)
endfunction()

# Moc reruns when the list of sources changes. With globbed sources and
# Ninja, CMake 3.25 reruns it only when a header that it already knows
# changes, so a newly added header with Q_OBJECT would never be moc'ed and the
# link would fail. At configure time (which a changed glob triggers) the
# moc stamp is dropped whenever the list differs from the last one.
function(qrd_autogen_follows_sources target)
  string(SHA1 digest "${ARGN}")
  set(seen "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_sources.sha1")
  set(old "")
  if(EXISTS "${seen}")
    file(READ "${seen}" old)
  endif()
  if(NOT old STREQUAL digest)
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    file(WRITE "${seen}" "${digest}")
  endif()
endfunction()

# Collects the sources below the given folders (minus the excluded ones).
function(qrd_glob_sources out)
  cmake_parse_arguments(G "" "" "DIRS;EXCLUDE;PATTERNS" ${ARGN})
  if(NOT G_PATTERNS)
    set(G_PATTERNS *.cpp *.h *.qrc)
  endif()
  set(files)
  foreach(dir IN LISTS G_DIRS)
    foreach(pat IN LISTS G_PATTERNS)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/${pat})
      list(APPEND files ${found})
    endforeach()
  endforeach()
  foreach(ex IN LISTS G_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${ex}/")
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One static library per layer. An empty layer is an interface library until
# its first source arrives.
function(qrd_layer name)
  cmake_parse_arguments(L "" "" "DIRS;EXCLUDE;LIBS" ${ARGN})
  qrd_glob_sources(srcs DIRS ${L_DIRS} EXCLUDE ${L_EXCLUDE})
  set(cpp ${srcs})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LIBS})
    qrd_warnings(${name})
    qrd_autogen_follows_sources(${name} ${srcs})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
endfunction()
