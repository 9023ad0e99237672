# Each folder of src/ is one layer: one library whose include root holds only
# the headers it lists as public. A layer sees its own headers and the public
# headers of the layers it links, so an include that runs back up a layer
# (engine including shell/shell.h, say) fails to compile.
#
#   kestrum_layer(<target> <folder> [PUBLIC_HEADERS <header>...])
#
# Headers are named relative to src/<folder> and included as
# "<folder>/<header>". The layer's own sources also see its private headers.
# `<target>_internals` exposes them to the layer's own tests.
function(kestrum_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 LAYER "" "" "PUBLIC_HEADERS")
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
  # The private root holds the folder's own headers, not its subfolders:
  # a subfolder (platform/gtk) is a layer of its own.
  file(MAKE_DIRECTORY ${public_root} ${private_root}/${folder})
  file(GLOB own_headers CONFIGURE_DEPENDS LIST_DIRECTORIES false ${source_dir}/*.h)
  foreach(header IN LISTS own_headers)
    get_filename_component(header_name ${header} NAME)
    file(CREATE_LINK ${header} ${private_root}/${folder}/${header_name} SYMBOLIC)
  endforeach()

  target_include_directories(${target} PUBLIC ${public_root} PRIVATE ${private_root})
  add_library(${target}_internals INTERFACE)
  target_include_directories(${target}_internals INTERFACE ${private_root})
  target_link_libraries(${target}_internals INTERFACE ${target})
endfunction()
