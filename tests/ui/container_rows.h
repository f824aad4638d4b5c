#pragma once

// Fills both containers directly, as the fill thread would: one chain per
// side, partners crossed, categories mirrored.

#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "engine/engine_state.h"
#include "model/category.h"
#include "model/container.h"
#include "support/held_entry.h"

namespace zv::test {

inline FileEntry File(const std::string& dir, const std::string& rel, uint64_t size = 100,
                      uint32_t attrs = 0) {
    FileEntry e;
    e.Name = dir + rel;
    e.Size = size;
    e.Attributes = attrs;
    e.Date = CDate{2, 3, 124};
    e.Time = CTime{14, 5, 12, 0};
    e.NameOffset = static_cast<uint16_t>((dir + rel).rfind('/') + 1);
    return e;
}

struct Row {
    FileEntry left;                  // empty: the file exists on the right only
    FileEntry right;                 // empty: on the left only
    Category category = CAT_UNIQUE;  // seen from the left
    uint32_t leftAttr = 0;           // emphasis bits
    uint32_t rightAttr = 0;
};

// Appends the rows; returns each row's (left, right) record ids.
inline std::vector<std::pair<RecordId, RecordId>> AddRows(const std::vector<Row>& rows) {
    auto n = static_cast<uint32_t>(rows.size());
    RecordId l = Cnr().Allocate(Side::Left, n);
    RecordId r = Cnr().Allocate(Side::Right, n);
    std::vector<std::pair<RecordId, RecordId>> ids;
    RecordId li = l, ri = r;
    for (const Row& row : rows) {
        ContainerRecord lr;
        lr.SetEntry(HeldEntry(Cnr(), Side::Left, row.left));
        lr.Category = row.category;
        lr.Attr = row.leftAttr;
        lr.TextOffset = static_cast<uint32_t>(App().S(Side::Left).DirLen);
        ContainerRecord rr;
        rr.SetEntry(HeldEntry(Cnr(), Side::Right, row.right));
        rr.Category = Mirror(row.category);
        rr.Attr = row.rightAttr;
        rr.TextOffset = static_cast<uint32_t>(App().S(Side::Right).DirLen);
        Cnr().Fill(li, lr);
        Cnr().Fill(ri, rr);
        ids.emplace_back(li, ri);
        li = Containers::NextInChain(li);
        ri = Containers::NextInChain(ri);
    }
    if (n) {
        Cnr().Insert(Side::Left, l, n);
        Cnr().Insert(Side::Right, r, n);
    }
    return ids;
}

}  // namespace zv::test
