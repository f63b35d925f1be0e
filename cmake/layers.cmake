# The door's layers as libraries. The order is tools/layers.txt, lowest first:
# terminal <- platform <- dropfile <- screen <- door <- watch <- serve <- game. Each layer's
# folder has its own CMakeLists.txt with an explicit source list (a new .cpp goes into
# its folder's list).
#
# A layer's sources are compiled against an include directory of its own,
# <build>/layer-include/<layer>, that holds links to only its own and the lower layers'
# folders. The source tree itself is on no layer's include path, so an include of a
# higher layer's header does not compile. The back-edges that still exist
# (tools/layer-back-edges.txt) are let through one header at a time: each listed header,
# and the higher-layer headers it includes in turn, is linked into the including
# layer's directory, and the including layer links the higher layer's library.
# tools/check-layers reports any back-edge not in the list.

# A line of the list is a layer's name, and may be followed by marks for tools/check-layers.
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/layers.txt HK_LAYER_LINES REGEX "^[a-z_]+([ \t].*)?$")
set(HK_LAYERS "")
foreach(line ${HK_LAYER_LINES})
  string(REGEX REPLACE "[ \t].*" "" name "${line}")
  list(APPEND HK_LAYERS ${name})
endforeach()
file(STRINGS ${CMAKE_SOURCE_DIR}/tools/layer-back-edges.txt HK_BACK_EDGES REGEX "^[^#]")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/tools/layers.txt ${CMAKE_SOURCE_DIR}/tools/layer-back-edges.txt)
set(HK_LAYER_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/layer-include)

# The library of a layer.
function(hk_layer_target layer out)
  if(layer STREQUAL "game")
    set(${out} splitjack_game PARENT_SCOPE)
  else()
    set(${out} hk_${layer} PARENT_SCOPE)
  endif()
endfunction()

# The rank of the layer a path ("door/door.hpp") lies in; -1 for none.
function(hk_layer_rank path out)
  string(REGEX REPLACE "/.*" "" folder "${path}")
  list(FIND HK_LAYERS "${folder}" rank)
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# Makes <build>/layer-include/<name> afresh with links to the given folders of the source
# tree.
function(hk_include_dir name)
  set(dir ${HK_LAYER_INCLUDE_ROOT}/${name})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  foreach(folder ${ARGN})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  endforeach()
endfunction()

# Makes the include directory of `layer` (once per configure run): its own and the lower
# layers' folders, and the higher-layer headers that the listed back-edges of this layer
# and of the lower ones need, with what those headers include in turn.
function(hk_layer_dir layer)
  get_property(made GLOBAL PROPERTY HK_LAYER_DIR_${layer})
  if(made)
    return()
  endif()
  set_property(GLOBAL PROPERTY HK_LAYER_DIR_${layer} TRUE)
  list(FIND HK_LAYERS ${layer} rank)
  if(rank LESS 0)
    message(FATAL_ERROR "${layer} is not in tools/layers.txt")
  endif()
  list(SUBLIST HK_LAYERS 0 ${rank} lower)
  hk_include_dir(${layer} ${lower} ${layer})

  set(queue "")
  foreach(edge ${HK_BACK_EDGES})
    string(REGEX MATCHALL "[^ \t]+" parts "${edge}")
    list(GET parts 0 from)
    list(GET parts 1 header)
    hk_layer_rank(${from} from_rank)
    if(from_rank LESS_EQUAL rank)
      list(APPEND queue ${header})
    endif()
  endforeach()
  set(done "")
  while(queue)
    list(POP_FRONT queue header)
    hk_layer_rank(${header} header_rank)
    if(header IN_LIST done OR header_rank LESS_EQUAL rank)
      continue()
    endif()
    list(APPEND done ${header})
    set(link ${HK_LAYER_INCLUDE_ROOT}/${layer}/${header})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${link} SYMBOLIC)
    # A new include in such a header changes what must be linked in.
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${header})
    file(STRINGS ${CMAKE_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*" "\\1" included "${line}")
      list(APPEND queue ${included})
    endforeach()
  endwhile()
endfunction()

# Gives `target` the include directory of `layer` as its only way into the source tree,
# and links it with the higher layers its listed back-edges call into. For a layer's
# library (hk_layer) and for a program built from a layer's folder.
function(hk_layer_includes target layer)
  hk_layer_dir(${layer})
  target_include_directories(${target} PRIVATE ${HK_LAYER_INCLUDE_ROOT}/${layer})
  foreach(edge ${HK_BACK_EDGES})
    string(REGEX MATCHALL "[^ \t]+" parts "${edge}")
    list(GET parts 0 from)
    list(GET parts 1 header)
    if(from MATCHES "^${layer}/")
      hk_layer_rank(${header} upper_rank)
      list(GET HK_LAYERS ${upper_rank} upper)
      hk_layer_target(${upper} upper_target)
      target_link_libraries(${target} PRIVATE ${upper_target})
    endif()
  endforeach()
endfunction()

# hk_layer(<layer> <source>...): the library of a layer from its folder's sources, on
# the libraries of the layers below it.
function(hk_layer layer)
  hk_layer_target(${layer} target)
  add_library(${target} STATIC ${ARGN})
  hk_layer_includes(${target} ${layer})
  list(FIND HK_LAYERS ${layer} rank)
  if(rank GREATER 0)
    math(EXPR below "${rank} - 1")
    list(GET HK_LAYERS ${below} lower)
    hk_layer_target(${lower} lower_target)
    target_link_libraries(${target} PUBLIC ${lower_target})
  endif()
endfunction()
