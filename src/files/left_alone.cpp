/*
 * Tallies, by reason, the files a run leaves alone and turns each tally into one warning. The
 * tallies and the in-run flag live in the engine's Files() state under one mutex, so notes may
 * come from several threads between BeginLeftAlone and ReportLeftAlone.
 */
#include "files/left_alone.h"

#include "core/report.h"
#include "files/files_state.h"

namespace zv {

namespace {
constexpr const char* kModule = "zorvdisk";

LeftAloneNotes& Notes() {
    return Files().leftAlone;
}

std::size_t Index(LeftAlone why) {
    // The tallies have two slots, so a further reason would fall into NotRegular's unless both
    // this and the array grow.
    return why == LeftAlone::Changed ? 0 : 1;
}
}  // namespace

std::string LeftAloneText(LeftAlone why, std::size_t count,
                          const std::vector<std::string>& firstNames) {
    const bool one = count == 1;
    std::string text = std::to_string(count) + (one ? " file was " : " files were ");
    if (why == LeftAlone::Changed) {
        // A move's delete can meet the change after its copy is in place:
        // the target then holds the version read, never a mix of two.
        text += one ? "left as it is: it changed while it was copied (a move keeps it;"
                    : "left as they are: each changed while it was copied (a move keeps them;";
        text += " no target gets a mix of versions): ";
    } else {
        text += one ? "not copied or moved: it is not a regular file"
                    : "not copied or moved: each is not a regular file";
        text += " (a device node, FIFO or socket): ";
    }
    return text + ListedNames(count, firstNames);
}

void BeginLeftAlone() {
    LeftAloneNotes& n = Notes();
    std::lock_guard lock(n.mutex);
    n.inRun = true;
    n.tallies = {};
}

void NoteLeftAlone(LeftAlone why, std::string_view name) {
    LeftAloneNotes& n = Notes();
    {
        std::lock_guard lock(n.mutex);
        if (n.inRun) {
            LeftAloneNotes::Tally& t = n.tallies[Index(why)];
            ++t.count;
            // Only the names are capped; the count goes on, so the warning still gives the full
            // number.
            if (t.first.size() < kListedNamesKept) t.first.emplace_back(name);
            return;
        }
    }
    // Reached only outside a run, with the mutex already released.
    ZV_REPORT(REPORT_WARNING, 0, LeftAloneText(why, 1, {std::string(name)}));
}

void ReportLeftAlone() {
    std::array<LeftAloneNotes::Tally, 2> tallies;
    {
        LeftAloneNotes& n = Notes();
        std::lock_guard lock(n.mutex);
        // Cleared under the same lock as the swap: a note from another thread is either in this
        // report or gets its own message.
        n.inRun = false;
        tallies.swap(n.tallies);
    }
    for (LeftAlone why : {LeftAlone::Changed, LeftAlone::NotRegular}) {
        const LeftAloneNotes::Tally& t = tallies[Index(why)];
        if (t.count > 0) ZV_REPORT(REPORT_WARNING, 0, LeftAloneText(why, t.count, t.first));
    }
}

}  // namespace zv
