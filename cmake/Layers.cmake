# Each folder of src/ is one layer: one library whose include root holds only
# the headers it lists as public. A layer sees its own headers and the public
# headers of the layers it links, so an include that runs back up a layer
# (engine including shell/shell.h, say) fails to compile.
#
#   kestrum_layer(<target> <folder> [PARTS <subfolder>...]
#                 [PUBLIC_HEADERS <header>...])
#
# Headers are named relative to src/<folder> and included as
# "<folder>/<header>". The layer's own sources also see its private headers,
# those of its PARTS (subfolders that belong to it) included.
# `<target>_internals` exposes them to the layer's own tests.
function(kestrum_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 LAYER "" "" "PARTS;PUBLIC_HEADERS")
  set(source_dir ${PROJECT_SOURCE_DIR}/src/${folder})
  string(REPLACE "/" "-" root_name ${folder})
  set(public_root ${PROJECT_BINARY_DIR}/layers/public/${root_name})
  set(private_root ${PROJECT_BINARY_DIR}/layers/private/${root_name})

  file(REMOVE_RECURSE ${public_root} ${private_root})
  foreach(header IN LISTS LAYER_PUBLIC_HEADERS)
    if(NOT EXISTS ${source_dir}/${header})
      message(FATAL_ERROR "${target}: public header ${folder}/${header} does not exist")
    endif()
    get_filename_component(header_dir ${public_root}/${folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${header_dir})
    file(CREATE_LINK ${source_dir}/${header} ${public_root}/${folder}/${header} SYMBOLIC)
  endforeach()
  # The private root holds the folder's own headers and its parts', not
  # other subfolders: one that is not a part (platform/gtk) is a layer of
  # its own.
  file(MAKE_DIRECTORY ${public_root})
  foreach(part IN ITEMS . ${LAYER_PARTS})
    file(MAKE_DIRECTORY ${private_root}/${folder}/${part})
    file(GLOB own_headers CONFIGURE_DEPENDS LIST_DIRECTORIES false ${source_dir}/${part}/*.h)
    foreach(header IN LISTS own_headers)
      get_filename_component(header_name ${header} NAME)
      file(CREATE_LINK ${header} ${private_root}/${folder}/${part}/${header_name} SYMBOLIC)
    endforeach()
  endforeach()

  get_target_property(target_type ${target} TYPE)
  if(target_type STREQUAL "INTERFACE_LIBRARY")
    # A layer of headers only has no sources of its own to see its privates.
    target_include_directories(${target} INTERFACE ${public_root})
  else()
    target_include_directories(${target} PUBLIC ${public_root} PRIVATE ${private_root})
  endif()
  add_library(${target}_internals INTERFACE)
  target_include_directories(${target}_internals INTERFACE ${private_root})
  target_link_libraries(${target}_internals INTERFACE ${target})
endfunction()
