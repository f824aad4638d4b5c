/*
 * Tells what each numbered action does to files and what follows it. Describe turns a number into
 * one record of facts, and ChangesFiles, NextStage and ActionCodeFromNumber each read a field of
 * it. The family and kind tests compare codes directly instead, so a new code has to be fitted
 * into them by hand. Nothing here keeps state.
 */
#include "model/action_code.h"

namespace zv {

namespace {

struct ActionInfo {
    ActionCode code;
    bool changesFiles;
    ActionCode nextStage;  // what a combined code goes on with after marking
};

// Every code answers here, in a switch without a default, so that a code
// added to the enumeration does not build until it says what it is; a
// number that is none of them falls out of the switch.
constexpr std::optional<ActionInfo> Describe(int32_t number) {
    // The enumeration has a fixed underlying type, so the cast is defined for every int32_t, also
    // for numbers that no enumerator has.
    switch (static_cast<ActionCode>(number)) {
        case ACT_MARK_ALL:
            return ActionInfo{ACT_MARK_ALL, false, ACT_NONE};
        case ACT_CLEAR_ALL:
            return ActionInfo{ACT_CLEAR_ALL, false, ACT_NONE};
        case ACT_COPY:
            return ActionInfo{ACT_COPY, true, ACT_NONE};
        case ACT_MOVE:
            return ActionInfo{ACT_MOVE, true, ACT_NONE};
        case ACT_DELETE:
            return ActionInfo{ACT_DELETE, true, ACT_NONE};
        case ACT_SAVE_SNAPSHOT:
            return ActionInfo{ACT_SAVE_SNAPSHOT, false, ACT_NONE};
        case ACT_MARK_NEWER:
            return ActionInfo{ACT_MARK_NEWER, false, ACT_NONE};
        case ACT_NONE:
            return ActionInfo{ACT_NONE, false, ACT_NONE};
        case ACT_COPY_ONE:
            return ActionInfo{ACT_COPY_ONE, true, ACT_NONE};
        case ACT_MOVE_ONE:
            return ActionInfo{ACT_MOVE_ONE, true, ACT_NONE};
        case ACT_DELETE_ONE:
            return ActionInfo{ACT_DELETE_ONE, true, ACT_NONE};
        case ACT_MARK_ALL_ONLY:
            return ActionInfo{ACT_MARK_ALL_ONLY, false, ACT_NONE};
        case ACT_MARK_ALL_COPY:
            return ActionInfo{ACT_MARK_ALL_COPY, true, ACT_COPY};
        case ACT_MARK_ALL_MOVE:
            return ActionInfo{ACT_MARK_ALL_MOVE, true, ACT_MOVE};
        case ACT_MARK_ALL_DELETE:
            return ActionInfo{ACT_MARK_ALL_DELETE, true, ACT_DELETE};
        case ACT_MARK_NEWER_ONLY:
            return ActionInfo{ACT_MARK_NEWER_ONLY, false, ACT_NONE};
        case ACT_MARK_NEWER_COPY:
            return ActionInfo{ACT_MARK_NEWER_COPY, true, ACT_COPY};
        case ACT_MARK_NEWER_MOVE:
            return ActionInfo{ACT_MARK_NEWER_MOVE, true, ACT_MOVE};
        case ACT_MARK_NEWER_DELETE:
            return ActionInfo{ACT_MARK_NEWER_DELETE, true, ACT_DELETE};
    }
    return std::nullopt;
}

}  // namespace

bool ChangesFiles(ActionCode code) {
    const std::optional<ActionInfo> info = Describe(code);
    return info && info->changesFiles;
}

// 4220 (ACT_MARK_ALL_COPY) answers 2 (ACT_COPY). A number Describe does not know gives ACT_NONE,
// the same answer as a code without a second stage.
ActionCode NextStage(ActionCode code) {
    const std::optional<ActionInfo> info = Describe(code);
    return info ? info->nextStage : ACT_NONE;
}

bool IsMarkAllFamily(ActionCode code) {
    // The range alone would let in numbers between the codes: 4215 lies within 4210 to 4240, but
    // leaves 5 when divided by 10 and is refused.
    return code >= ACT_MARK_ALL_ONLY && code <= ACT_MARK_ALL_DELETE && code % 10 == 0;
}

bool IsMarkNewerFamily(ActionCode code) {
    return code >= ACT_MARK_NEWER_ONLY && code <= ACT_MARK_NEWER_DELETE && code % 10 == 0;
}

// ACT_MARK_ALL_COPY is no copy code here; the ACT_COPY that NextStage gives for it is.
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

// 12 gives ACT_NONE, a code in its own right, while 5 gives nullopt.
std::optional<ActionCode> ActionCodeFromNumber(int32_t number) {
    const std::optional<ActionInfo> info = Describe(number);
    if (!info) return std::nullopt;
    return info->code;
}

}  // namespace zv
