# Embeds files of resources/ into the program at build time.
#
# orvel_embed_resources(<target> <base_dir> <files...>) generates one C++
# source holding every file's bytes and adds it to <target>. Lookup goes
# through orvel::config::embedded_resource(path), where path is relative to
# <base_dir> (for example "scripts/core.js"); an entry written "name=path"
# is embedded under that name (for files generated into the build tree).

add_executable(orvel_embed_tool ${PROJECT_SOURCE_DIR}/tools/embed.cpp)
set_target_properties(orvel_embed_tool PROPERTIES CXX_STANDARD 20)

function(orvel_embed_resources target base_dir)
  set(files ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_resources.cpp")
  set(args)
  set(inputs)
  foreach(f IN LISTS files)
    if(f MATCHES "^([^=]+)=(.+)$")
      # Already "name=path" (a file generated into the build tree).
      list(APPEND args "${f}")
      list(APPEND inputs "${CMAKE_MATCH_2}")
    else()
      file(RELATIVE_PATH rel "${base_dir}" "${f}")
      list(APPEND args "${rel}=${f}")
      list(APPEND inputs "${f}")
    endif()
  endforeach()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND orvel_embed_tool "${out}" ${args}
    DEPENDS orvel_embed_tool ${inputs}
    COMMENT "Embedding resources"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()

# orvel_embed_asset_table(<target> <function> <folder>) generates one C++
# source defining `orvel::config::AssetTable <function>()` with every file
# below <folder> (paths relative to it, "/" separated) and the
# content-security-policy hashes of the inline scripts and styles of its
# HTML pages, and adds it to <target>. An empty <folder> gives an empty
# table.
add_executable(orvel_embed_assets_tool ${PROJECT_SOURCE_DIR}/tools/embed_assets.cpp)
set_target_properties(orvel_embed_assets_tool PROPERTIES CXX_STANDARD 20)

function(orvel_embed_asset_table target function folder)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${function}.cpp")
  set(files)
  set(args)
  if(folder)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
    list(SORT files)
    foreach(f IN LISTS files)
      file(RELATIVE_PATH rel "${folder}" "${f}")
      list(APPEND args "${rel}=${f}")
    endforeach()
  endif()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND orvel_embed_assets_tool "${out}" "${function}" ${args}
    DEPENDS orvel_embed_assets_tool ${files}
    COMMENT "Embedding the page files of ${function}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
