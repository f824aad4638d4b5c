#pragma once

// Shared set-up for the tests of actions: the two sides of SidesTest, and
// container rows built from relative names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "model/category.h"
#include "model/container.h"
#include "support/captured_run.h"
#include "support/sides_fixture.h"

namespace zv::test {

struct RowPlan {
    std::string left;               // relative name below the left directory; "" for a blank half
    std::string right;              // the same for the right
    Category category = CAT_ALIKE;  // of the left half; the right half gets its mirror
};

struct RowIds {
    RecordId left = kNoRecord;
    RecordId right = kNoRecord;
};

class ActionsTest : public SidesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Inserts the rows into both containers, left and right in step. An
    // entry's size and attributes come from the file when it exists.
    std::vector<RowIds> AddRows(const std::vector<RowPlan>& rows);

    // Loads both sides through the real pipeline and waits until it ends.
    void Load();
    // The record of the side whose file has this relative name (kNoRecord
    // when none).
    RecordId Find(Side side, const std::string& rel) const;

    bool Selected(RecordId id) const { return (Cnr().QueryEmphasis(id) & CRA_SELECTED) != 0; }
};

}  // namespace zv::test
