# How every C++ target of the project is compiled and linked, the modules' and the
# tests' native checkers' alike: C++20, warnings on, optional sanitizers. Free of the
# interpreter, so that a program of plain C++ can be built with it.
option(VARNEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

function(varnel_cxx_settings target)
  set_target_properties(${target} PROPERTIES
    CXX_STANDARD 20
    CXX_STANDARD_REQUIRED ON
    CXX_EXTENSIONS OFF)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive- /EHsc /utf-8)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  endif()
  if(VARNEL_SANITIZE)
    # -g: the reports name the source lines; -O1 builds in two thirds of the time and
    # runs the suite as fast (the interpreter's own time dominates under the sanitizers).
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g -O1)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
