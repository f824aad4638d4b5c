#pragma once

// The numbered pieces of work the user starts on the files shown.

#include <cstdint>
#include <optional>

namespace zv {

// Many numbers are the command ids of the menu items that start them, so
// they are fixed.
enum ActionCode : int32_t {
    ACT_MARK_ALL = 0,
    ACT_CLEAR_ALL = 1,
    ACT_COPY = 2,
    ACT_MOVE = 3,
    ACT_DELETE = 4,
    ACT_SAVE_SNAPSHOT = 9,
    ACT_MARK_NEWER = 10,
    ACT_NONE = 12,
    ACT_COPY_ONE = 4080,
    ACT_MOVE_ONE = 4090,
    ACT_DELETE_ONE = 4100,
    ACT_MARK_ALL_ONLY = 4210,
    ACT_MARK_ALL_COPY = 4220,
    ACT_MARK_ALL_MOVE = 4230,
    ACT_MARK_ALL_DELETE = 4240,
    ACT_MARK_NEWER_ONLY = 4310,
    ACT_MARK_NEWER_COPY = 4320,
    ACT_MARK_NEWER_MOVE = 4330,
    ACT_MARK_NEWER_DELETE = 4340,
};

// Codes that change files; also the codes a command file is opened for.
bool ChangesFiles(ActionCode code);

// The code a combined code continues with after its marking stage; ACT_NONE
// when there is none.
ActionCode NextStage(ActionCode code);

// The 4210..4240 and 4310..4340 families.
bool IsMarkAllFamily(ActionCode code);
bool IsMarkNewerFamily(ActionCode code);

// Copy, move and delete, in their all-marked and single-file forms.
bool IsCopyCode(ActionCode code);
bool IsMoveCode(ActionCode code);
bool IsDeleteCode(ActionCode code);
bool IsSingleFileCode(ActionCode code);

// A code from its number, when the number is one of the codes.
std::optional<ActionCode> ActionCodeFromNumber(int32_t number);

}  // namespace zv
