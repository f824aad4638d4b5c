#include "cli/zorvcmp_actions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "core/scripted_ui_host.h"
#include "core/worker.h"
#include "engine/action_context.h"
#include "engine/dispatcher.h"
#include "engine/row_operations.h"
#include "files/file_ops.h"
#include "model/action_code.h"

namespace zv {

namespace {
void AddStepOnce(CmpRun& run) {
    for (auto& step : run.afterFill) {
        if (auto* f = step.target<int (*)(CmpRun&)>(); f && *f == &RunCmpAction) return;
    }
    run.afterFill.emplace_back(&RunCmpAction);
}

bool ActionOptionCode(int32_t number) {
    const std::optional<ActionCode> code = ActionCodeFromNumber(number);
    return code && (IsMarkAllFamily(*code) || IsMarkNewerFamily(*code));
}

bool CopiesOrMoves(ActionCode code) {
    ActionCode next = NextStage(code);
    return next == ACT_COPY || next == ACT_MOVE;
}
}  // namespace

void ApplyActionOption(CmpRun& run, const std::string& argument) {
    std::string number = argument.substr(0, argument.find(':'));
    std::string side = argument.size() > number.size() ? argument.substr(number.size() + 1) : "L";
    char* end = nullptr;
    long value = std::strtol(number.c_str(), &end, 10);
    std::optional<ActionCode> code;
    if (!number.empty() && *end == '\0') code = ActionCodeFromNumber(static_cast<int32_t>(value));
    if (!code || !ActionOptionCode(*code)) {
        run.optionError =
            "-K " + argument + ": the code must be one of 4210 to 4240 or 4310 to 4340";
        return;
    }
    const char letter =
        side.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(side[0]))) : 0;
    if (letter != 'L' && letter != 'R' && letter != 'B') {
        run.optionError = "-K " + argument + ": the side must be L, R or B";
        return;
    }
    run.actionCode = *code;
    run.actionSide = letter == 'R' ? Side::Right : Side::Left;
    run.actionBothSides = letter == 'B';
    AddStepOnce(run);
}

std::vector<std::string> ActionOptionValues() {
    std::vector<std::string> codes;
    // The context menus' codes lie in these hundreds.
    for (int32_t number = 4200; number < 4400; ++number) {
        if (ActionOptionCode(number)) codes.push_back(std::to_string(number));
    }
    std::vector<std::string> values = codes;
    for (const char* side : {":L", ":R", ":B"})
        for (const std::string& c : codes) values.push_back(c + side);
    return values;
}

void ApplyCommandFileOption(CmpRun& run, const std::string& argument) {
    if (argument.empty()) {
        run.optionError = "-E needs a file name";
        return;
    }
    run.commandFile = argument;
}

int RunCmpAction(CmpRun& run) {
    auto* host = dynamic_cast<ScriptedUiHost*>(&Host());
    if (!host || run.actionCode == 0) return -1;
    AppState& app = App();
    const auto code = static_cast<ActionCode>(run.actionCode);
    const Side side = run.actionSide;
    // Nothing is acted on when the comparison itself went wrong: a file left
    // out of it could be one the action would have to spare (a delete of
    // what the other side lacks) or count on.
    if (host->ProcessingDoneCount() == 0 || !host->Reports().empty() || !host->Boxes().empty()) {
        if (ChangesFiles(code))
            std::fprintf(stderr, "zorvcmp: No files were changed: the comparison is incomplete\n");
        run.trouble = true;
        return -1;
    }
    const bool both = run.actionBothSides;
    // With one directory there is no other side to copy or move to.
    if (app.SingleDirMode && (both || side == Side::Right || CopiesOrMoves(code))) {
        const char letter = both ? 'B' : side == Side::Left ? 'L' : 'R';
        std::fprintf(stderr, "zorvcmp: -K %d:%c needs two sides\n", run.actionCode, letter);
        return kCmpTrouble;
    }

    // As the context menu of that side leaves things for the client window;
    // with B both sides mark, and then act, in one run.
    ActionContext& context = Context();
    context.MarkLeft = context.ClearLeft = both || side == Side::Left;
    context.MarkRight = context.ClearRight = both || side == Side::Right;
    context.PopupContainer = side;
    context.PopupRecord = kNoRecord;

    host->DefaultAccessAnswer = run.yes ? DID_OVERWRITE_ALL : DID_SKIP_ALL;
    // Missing target folders are created, all of them after one question.
    host->AnswerForAll = true;
    host->DefaultFile = std::nullopt;
    bool keptCommandFile = false;
    // Marking alone writes nothing, so it neither opens nor refuses a file.
    const bool generating = !run.commandFile.empty() && ChangesFiles(code);
    if (generating) {
        app.GenerateCmdFile = 1;
        host->QueueFileAnswer(run.commandFile);
        // The overwrite question is the first box of the run when the file exists.
        if (fs::Exists(run.commandFile)) {
            host->QueueBoxAnswer(run.yes ? MBID_YES : MBID_NO);
            keptCommandFile = !run.yes;
        }
    }
    ResetTally();
    host->SendBusy(true);
    if (!StartAction(code)) return kCmpTrouble;
    WaitForWorkers();

    if (keptCommandFile) {
        std::fprintf(stderr, "zorvcmp: %s exists; give -Y to replace it\n",
                     run.commandFile.c_str());
    }
    // The name is the one answer of the file dialog: asking again means the
    // file could not be created, and the run then wrote nothing at all.
    const bool noCommandFile = generating && host->FileDialogs().size() > 1;
    if (noCommandFile) {
        std::fprintf(stderr, "zorvcmp: %s could not be created\n", run.commandFile.c_str());
    }
    const OperationTally& tally = Tally();
    if (tally.NotDone || tally.Refused) {
        std::fprintf(stderr, "zorvcmp: %u file(s) skipped or failed, %u refused\n",
                     tally.NotDone.load(), tally.Refused.load());
    }
    if (keptCommandFile || noCommandFile || tally.NotDone || tally.Refused ||
        !host->Reports().empty()) {
        run.trouble = true;
    }
    // The questions the run answered (a missing path created, the command
    // file chosen) are not trouble by themselves.
    host->ClearLog();
    return -1;
}

}  // namespace zv
