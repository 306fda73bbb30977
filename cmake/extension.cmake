# Common settings of the project's extension modules: those of every C++ target, and
# every symbol hidden but the module's entry point.
include("${CMAKE_CURRENT_LIST_DIR}/cxx_settings.cmake")
set(VARNEL_EXPORTS_MAP "${CMAKE_CURRENT_LIST_DIR}/exports.map")

# How every source of the modules is compiled, the shared frame's included.
function(varnel_compile_settings target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  varnel_cxx_settings(${target})
endfunction()

# varnel_extension(target [DESTINATION folder]): a module installed at the top of the
# wheel, or in the package folder given.
function(varnel_extension target)
  cmake_parse_arguments(PARSE_ARGV 1 module "" "DESTINATION" "")
  if(NOT module_DESTINATION)
    set(module_DESTINATION .)
  endif()
  varnel_compile_settings(${target})
  # g++ still exports libstdc++'s weak template instances; the version script keeps
  # PyInit_* as the only global symbol.
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${VARNEL_EXPORTS_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${VARNEL_EXPORTS_MAP}")
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${module_DESTINATION}
                            RUNTIME DESTINATION ${module_DESTINATION})
endfunction()

# varnel_module_version(target): the module's sources get the project's version, the one
# of pyproject.toml that scikit-build-core passes on, as VARNEL_VERSION, which
# frame/module_version.hpp binds as __version__.
function(varnel_module_version target)
  if(NOT DEFINED SKBUILD_PROJECT_VERSION_FULL)
    message(FATAL_ERROR
      "The project's version comes from pyproject.toml through scikit-build-core: "
      "build the modules with pip (pip install . or pip wheel .)")
  endif()
  target_compile_definitions(${target} PRIVATE VARNEL_VERSION="${SKBUILD_PROJECT_VERSION_FULL}")
endfunction()
