/*
 * Sorts the numeric action codes into groups and turns raw numbers into codes. A combined code
 * such as ACT_MARK_ALL_COPY counts as file-changing from the start, while NextStage yields the
 * plain code for its second half. The functions keep no state and can be called in any order.
 */
#include "model/action_code.h"

#include <algorithm>
#include <array>

namespace zv {

namespace {
// ActionCodeFromNumber accepts only what is listed here, so a new enumerator must be added or its
// number will be turned away.
constexpr std::array kAllCodes{
    ACT_MARK_ALL,
    ACT_CLEAR_ALL,
    ACT_COPY,
    ACT_MOVE,
    ACT_DELETE,
    ACT_SAVE_SNAPSHOT,
    ACT_MARK_NEWER,
    ACT_NONE,
    ACT_COPY_ONE,
    ACT_MOVE_ONE,
    ACT_DELETE_ONE,
    ACT_MARK_ALL_ONLY,
    ACT_MARK_ALL_COPY,
    ACT_MARK_ALL_MOVE,
    ACT_MARK_ALL_DELETE,
    ACT_MARK_NEWER_ONLY,
    ACT_MARK_NEWER_COPY,
    ACT_MARK_NEWER_MOVE,
    ACT_MARK_NEWER_DELETE,
};
}  // namespace

bool ChangesFiles(ActionCode code) {
    switch (code) {
        case ACT_COPY:
        case ACT_MOVE:
        case ACT_DELETE:
        case ACT_COPY_ONE:
        case ACT_MOVE_ONE:
        case ACT_DELETE_ONE:
        case ACT_MARK_ALL_COPY:
        case ACT_MARK_ALL_MOVE:
        case ACT_MARK_ALL_DELETE:
        case ACT_MARK_NEWER_COPY:
        case ACT_MARK_NEWER_MOVE:
        case ACT_MARK_NEWER_DELETE:
            return true;
        default:
            return false;
    }
}

ActionCode NextStage(ActionCode code) {
    switch (code) {
        case ACT_MARK_ALL_COPY:
        case ACT_MARK_NEWER_COPY:
            return ACT_COPY;
        case ACT_MARK_ALL_MOVE:
        case ACT_MARK_NEWER_MOVE:
            return ACT_MOVE;
        case ACT_MARK_ALL_DELETE:
        case ACT_MARK_NEWER_DELETE:
            return ACT_DELETE;
        default:
            return ACT_NONE;
    }
}

// The enum's int32_t base lets it hold numbers with no enumerator; the remainder test turns away
// 4215, which the range alone would let through.
bool IsMarkAllFamily(ActionCode code) {
    return code >= ACT_MARK_ALL_ONLY && code <= ACT_MARK_ALL_DELETE && code % 10 == 0;
}

bool IsMarkNewerFamily(ActionCode code) {
    return code >= ACT_MARK_NEWER_ONLY && code <= ACT_MARK_NEWER_DELETE && code % 10 == 0;
}

// Combined codes are not matched: 4220 gives false here until NextStage has turned it into
// ACT_COPY.
bool IsCopyCode(ActionCode code) {
    return code == ACT_COPY || code == ACT_COPY_ONE;
}
bool IsMoveCode(ActionCode code) {
    return code == ACT_MOVE || code == ACT_MOVE_ONE;
}
bool IsDeleteCode(ActionCode code) {
    return code == ACT_DELETE || code == ACT_DELETE_ONE;
}
bool IsSingleFileCode(ActionCode code) {
    return code == ACT_COPY_ONE || code == ACT_MOVE_ONE || code == ACT_DELETE_ONE;
}

std::optional<ActionCode> ActionCodeFromNumber(int32_t number) {
    // Compares plain integers, so an unlisted number is never cast to ActionCode.
    auto it = std::find(kAllCodes.begin(), kAllCodes.end(), number);
    if (it == kAllCodes.end()) return std::nullopt;
    return *it;
}

}  // namespace zv
