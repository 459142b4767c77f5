# Writes into the file OUT, one a line, every DLL that the given Windows binaries import, and
# what those import in turn, as found in the given folders (Qt's, then the
# MinGW run time's; the first folder that has a DLL gives it); a DLL found in
# none of them is Windows' own and is left out. CMake reads the imports with
# the cross toolchain's objdump.
#   cmake -DBINARIES=a;b -DDIRECTORIES=x;y -DOBJDUMP=x86_64-w64-mingw32-objdump
#         -DWORK=EMPTY_FOLDER -DOUT=FILE -P runtime-dlls.cmake
cmake_minimum_required(VERSION 3.25)

# CMake looks imports up by their lowercased names, as Windows' file system
# ignores case, so on Linux's it would find "qt6core.dll" nowhere: it looks
# in a folder of lowercased links to the folders' DLLs instead, and each
# DLL it finds is written by its real path and name.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(dir IN LISTS DIRECTORIES)
    file(GLOB dlls LIST_DIRECTORIES false "${dir}/*.dll")
    list(SORT dlls)
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" name)
        if(NOT EXISTS "${WORK}/${name}")
            file(CREATE_LINK "${dll}" "${WORK}/${name}" SYMBOLIC)
        endif()
    endforeach()
endforeach()

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${OBJDUMP}")
file(GET_RUNTIME_DEPENDENCIES
    LIBRARIES ${BINARIES}
    DIRECTORIES "${WORK}"
    RESOLVED_DEPENDENCIES_VAR found
    UNRESOLVED_DEPENDENCIES_VAR windows_own)

set(real)
foreach(dll IN LISTS found)
    file(READ_SYMLINK "${dll}" target)
    list(APPEND real "${target}")
endforeach()
list(SORT real)
list(JOIN real "\n" lines)
file(WRITE "${OUT}" "${lines}\n")
file(REMOVE_RECURSE "${WORK}")
