#pragma once

// Files an action leaves as they are for a reason of their own, found only
// as it acts on them: a source that changed while it was copied (its target
// is not replaced, its source not deleted), and a device node, FIFO or
// socket, which is never copied or moved. Each reason gets one message at
// the end of the run, naming how many files and the first of them.

#include <array>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

enum class LeftAlone { Changed, NotRegular };

// The files left alone so far in a run, for its messages (one per engine,
// files/files_state.h).
struct LeftAloneNotes {
    struct Tally {
        std::size_t count = 0;
        std::vector<std::string> first;
    };
    std::mutex mutex;
    bool inRun = false;
    std::array<Tally, 2> tallies;
};

// A run starts: nothing left alone yet, and notes are kept for its messages.
void BeginLeftAlone();
// A file left alone, by its name below its side's directory. Safe from any
// thread. Outside a run the file gets a message of its own at once.
void NoteLeftAlone(LeftAlone why, std::string_view name);
// The run ends: one warning for each reason that left files alone.
void ReportLeftAlone();
// The text of such a warning.
std::string LeftAloneText(LeftAlone why, std::size_t count,
                          const std::vector<std::string>& firstNames);

}  // namespace zv
