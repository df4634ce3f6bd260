# Shared build helpers.

function(qrd_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-error=deprecated-declarations)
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
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_LIBS})
  endif()
endfunction()
