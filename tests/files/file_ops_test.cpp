#include "files/file_ops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/app_state.h"
#include "core/platform/files.h"
#include "support/sides_fixture.h"

namespace zv {
namespace {

using FileOpsTest = test::SidesTest;

TEST_F(FileOpsTest, AnOverwriteThatFailsKeepsTheOldTarget) {
    // Lets the operation pass the read-only target without a prompt, so that the failure comes
    // from the missing source.
    App().OverwriteAllDenied = 1;
    tmp.Write("L/t.txt", "new");
    tmp.Write("R/t.txt", "old");
    tmp.SetMode("R/t.txt", 0444);
    ASSERT_EQ(unlink(L("t.txt").c_str()), 0);
    // The request names the file acted on first and the source second; a delete leaves the source
    // empty.
    EXPECT_FALSE(PerformFileOperation({R("t.txt"), L("t.txt"), true}, ACT_COPY));
    EXPECT_EQ(tmp.Read("R/t.txt"), "old");
    EXPECT_TRUE(ReadOnly(R("t.txt")));  // not replaced, so still protected
    // The single box is for the copy that failed.
    EXPECT_EQ(host.Boxes().size(), 1u);

    // The same for a delete whose retry after "Delete this file" fails: a
    // directory is never removed, and keeps its protection.
    tmp.MkDir("R/d");
    tmp.SetMode("R/d", 0555);
    // Must be reset, or the delete would ask nothing and the queued answer would stay unused.
    App().OverwriteAllDenied = 0;
    host.QueueAccessAnswer(DID_OVERWRITE_THIS);
    EXPECT_FALSE(PerformFileOperation({R("d"), "", false}, ACT_DELETE_ONE));
    EXPECT_TRUE(tmp.Exists("R/d"));
    EXPECT_TRUE(ReadOnly(R("d")));
}

TEST_F(FileOpsTest, OtherFailuresShowTheSystemBox) {
    const OperationRequest gone{R("gone.txt"), L("gone.txt"), true};
    // The default answer is Ignore; then Retry once and Abort.
    EXPECT_FALSE(PerformFileOperation(gone, ACT_COPY));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].style & MB_BUTTONMASK, MB_ABORTRETRYIGNORE);
    EXPECT_FALSE(App().CancelEvent.IsPosted());
    host.QueueBoxAnswer(MBID_RETRY);
    host.QueueBoxAnswer(MBID_ABORT);
    EXPECT_FALSE(PerformFileOperation(gone, ACT_COPY));
    // The count runs over the whole test: one box from the ignored call, one answered with Retry,
    // and one more when the retry fails and is aborted.
    EXPECT_EQ(host.Boxes().size(), 3u);
    EXPECT_TRUE(App().CancelEvent.IsPosted());
    // Once cancelled, nothing prompts any more.
    EXPECT_FALSE(PerformFileOperation(gone, ACT_COPY));
    EXPECT_EQ(host.Boxes().size(), 3u);
}

}  // namespace
}  // namespace zv
