# Fails when a source of the Qt-free layers includes a Qt header.
file(GLOB_RECURSE sources ${SRC}/core/*.h ${SRC}/core/*.cpp ${SRC}/model/*.h ${SRC}/model/*.cpp
     ${SRC}/files/*.h ${SRC}/files/*.cpp ${SRC}/engine/*.h ${SRC}/engine/*.cpp
     ${SRC}/cli/*.h ${SRC}/cli/*.cpp)
foreach(f ${sources})
    file(STRINGS ${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|Qt)")
    if(hits)
        message(FATAL_ERROR "${f} includes Qt: ${hits}")
    endif()
endforeach()
message(STATUS "no Qt include in core, model, files, engine or cli")
