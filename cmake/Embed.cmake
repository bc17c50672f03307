# Embeds files of resources/ into the program at build time.
#
# orvel_embed_resources(<target> <base_dir> <files...>) generates one C++
# source holding every file's bytes and adds it to <target>. Lookup goes
# through orvel::config::embedded_resource(path), where path is relative to
# <base_dir> (for example "scripts/core.js").

add_executable(orvel_embed_tool ${PROJECT_SOURCE_DIR}/tools/embed.cpp)
set_target_properties(orvel_embed_tool PROPERTIES CXX_STANDARD 20)

function(orvel_embed_resources target base_dir)
  set(files ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_resources.cpp")
  set(args)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel "${base_dir}" "${f}")
    list(APPEND args "${rel}=${f}")
  endforeach()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND orvel_embed_tool "${out}" ${args}
    DEPENDS orvel_embed_tool ${files}
    COMMENT "Embedding resources"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
