#pragma once

// Starting the editor and the comparison program on a row's files.

#include <string>
#include <vector>

#include "core/side.h"
#include "model/container.h"

namespace zv {

struct ExternalProgramRequest {
    std::string Program;  // Editor or Comparitor
    std::string Options;  // EditorOptions or ComparitorOptions; may be empty
    Side Container = Side::Left;
    RecordId Record = kNoRecord;
};

// Thread body: marks the row in use, starts the program (never through a
// shell) with the options' words, the row's file and the partner's file
// when there is one, offers Retry/Cancel when it cannot be started, waits
// for that one child to end, and takes the in-use mark away again, unless a
// refill removed the record meanwhile. The record is one of `containers`.
void StartExternalProgram(Containers& containers, ExternalProgramRequest request);

// Starts StartExternalProgram on a worker thread; false (after a report)
// when no thread could be started.
bool StartExternalProgramThread(ExternalProgramRequest request);

}  // namespace zv
