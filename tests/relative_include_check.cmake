# Fails when a source includes a header by a path that climbs out of its own
# folder: found beside the including file, it would pass by the include
# roots that keep each layer to itself and the layers below it.
file(GLOB_RECURSE sources ${SRC}/*.h ${SRC}/*.cpp)
foreach(f ${sources})
    file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
    if(hits)
        message(FATAL_ERROR "${f} includes by a relative path: ${hits}")
    endif()
endforeach()
message(STATUS "every include of the sources names its layer")
