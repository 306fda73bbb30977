# Common settings of the project's extension modules: warnings on, every symbol hidden
# but the module's entry point, optional sanitizers.
set(VARNEL_EXPORTS_MAP "${CMAKE_CURRENT_LIST_DIR}/exports.map")

# How every source of the project is compiled, the shared frame's included.
function(varnel_compile_settings target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive- /EHsc /utf-8)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  endif()
  if(VARNEL_SANITIZE)
    # -g: the reports name the source lines; -O1 builds in two thirds of the time and
    # runs the suite as fast (the interpreter's own time dominates under the sanitizers).
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g -O1)
  endif()
endfunction()

function(varnel_extension target)
  varnel_compile_settings(${target})
  # g++ still exports libstdc++'s weak template instances; the version script keeps
  # PyInit_* as the only global symbol.
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${VARNEL_EXPORTS_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VARNEL_EXPORTS_MAP}")
  endif()
  if(VARNEL_SANITIZE)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION . RUNTIME DESTINATION .)
endfunction()
