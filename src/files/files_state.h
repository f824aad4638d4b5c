#pragma once

// What the file layer keeps for the running engine: the command file of
// the action run and the files it left alone. A part of the engine object (engine/engine.h); its
// constructor makes it the one Files() reaches, its destructor leaves none.

#include "files/command_file.h"
#include "files/left_alone.h"

namespace zv {

struct FilesState {
    FilesState();
    ~FilesState();
    FilesState(const FilesState&) = delete;
    FilesState& operator=(const FilesState&) = delete;

    CommandFileState commandFile;
    LeftAloneNotes leftAlone;
};

// The live engine's file-layer state.
FilesState& Files();

}  // namespace zv
