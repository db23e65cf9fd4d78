# DLLs of Windows that are not on its KnownDLLs list are imported on first use
# (delay-loaded) by the installer, never by the loader: the loader would search
# the installer's own folder first, where anything may have been downloaded
# beside it. The entry point restricts LoadLibrary to the system folder before
# any of them is called. vx_use_delay_loading(TARGET) makes TARGET's -lNAME of
# these DLLs resolve to delay-import libraries of the same name.
set(VX_DELAY_LOADED_DLLS
  bcrypt comctl32 crypt32 gdiplus iphlpapi msimg32 secur32 uxtheme version winhttp winmm)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VX_DELAY_IMPORT_DIR ${CMAKE_BINARY_DIR}/delay-import)
set(VX_DELAY_IMPORT_LIBS "")
foreach(_dll IN LISTS VX_DELAY_LOADED_DLLS)
  set(_import_lib ${CMAKE_FIND_ROOT_PATH}/lib/lib${_dll}.a)
  set(_out ${VX_DELAY_IMPORT_DIR}/lib${_dll}.a)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VX_DELAY_IMPORT_DIR}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_delay_lib.py
            ${MINGW_TRIPLE} ${_import_lib} ${_dll}.dll ${_out}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_delay_lib.py ${_import_lib}
    VERBATIM)
  list(APPEND VX_DELAY_IMPORT_LIBS ${_out})
endforeach()
add_custom_target(vx_delay_import_libs DEPENDS ${VX_DELAY_IMPORT_LIBS})

function(vx_use_delay_loading target)
  add_dependencies(${target} vx_delay_import_libs)
  # Searched before the toolchain's own folder, so -lcrypt32 finds the delay library.
  # The linker orders import data by the libraries' paths: named relative to the
  # build folder (Ninja links from there), they give the same program in any folder.
  if(CMAKE_GENERATOR MATCHES "Ninja")
    file(RELATIVE_PATH dir ${CMAKE_BINARY_DIR} ${VX_DELAY_IMPORT_DIR})
    target_link_options(${target} BEFORE PRIVATE -L${dir})
  else()
    target_link_directories(${target} BEFORE PRIVATE ${VX_DELAY_IMPORT_DIR})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VX_DELAY_IMPORT_LIBS})
endfunction()
