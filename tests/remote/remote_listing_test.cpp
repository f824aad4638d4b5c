/*
 * Feeds hand-built listings to the two parsers of a remote side, ReadFindListing for NUL-separated
 * records and ReadSideListing for the quoted snapshot form, and checks the entries or the error
 * they give. No connection is made: Record builds the input, and the find command is checked as
 * text only. A listing is taken whole or not at all, so one bad record must make the call fail and
 * leave no entries behind.
 */
#include "remote/remote_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_state.h"

namespace zv {
namespace {

using namespace std::string_literals;

// Joins type, size, time, mode and path, each ended by a NUL, so names with newlines or quotes
// need no escaping. The defaults make a valid 5-byte file, and a test states only the fields it is
// about.
std::string Record(const std::string& type, const std::string& path, const std::string& size = "5",
                   const std::string& time = "1700000000.5000000000",
                   const std::string& mode = "644") {
    return type + '\0' + size + '\0' + time + '\0' + mode + '\0' + path + '\0';
}

TEST(RemoteListing, ReadsEveryFieldAndKeepsOddNames) {
    const std::string side = "h:/srv/";
    const std::string odd = "new\nline \"q\" 'a' -dash \\x";
    // Mode 444 has no write bit and must give FILE_READONLY, the dot of .link must give
    // FILE_HIDDEN, and -1.5, a time before 1970, must be accepted. A.TXT and a.txt differ only in
    // case and stay two entries.
    const std::string data = Record("d", "sub", "4096", "1700000000.0", "755") +
                             Record("f", "sub/" + odd, "123", "1700000001.9", "444") +
                             Record("l", ".link", "3", "-1.5", "777") + Record("f", "A.TXT") +
                             Record("f", "a.txt");
    std::vector<FileEntry> entries;
    std::string error;
    ASSERT_TRUE(ReadFindListing(data, side, true, entries, error)) << error;
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].Name.str(), "h:/srv/sub");
    EXPECT_TRUE(entries[0].Attributes & FILE_DIRECTORY);
    EXPECT_EQ(entries[1].Name.str(), side + "sub/" + odd);
    EXPECT_EQ(BareName(entries[1]), odd);
    EXPECT_EQ(entries[1].Size, 123u);
    EXPECT_TRUE(entries[1].Attributes & FILE_READONLY);
    // The records have no field for this, so it is marked unknown.
    EXPECT_EQ(entries[1].EaSize, kEaUnknown);
    EXPECT_TRUE(entries[2].Attributes & FILE_HIDDEN);
    EXPECT_TRUE(entries[2].Attributes & FILE_SYSTEM);  // links are special entries, as locally
    EXPECT_EQ(entries[3].Name.str(), "h:/srv/A.TXT");
    EXPECT_EQ(entries[4].Name.str(), "h:/srv/a.txt");
    // An empty listing is valid, and it must clear the five entries left from the call before.
    EXPECT_TRUE(ReadFindListing("", side, true, entries, error));
    EXPECT_TRUE(entries.empty());
    ASSERT_TRUE(ReadFindListing(
        Record("d", "a") + Record("d", "a/b") + Record("f", "a/b/c", "18446744073709551615"), side,
        true, entries, error))
        << error;
    // This is 2^64 - 1, the largest 64-bit size; the next number up is among the refused cases
    // below.
    EXPECT_EQ(entries[2].Size, 18446744073709551615u);
}

TEST(RemoteListing, RefusesAMalformedOrHostileListingWhole) {
    // A valid pair, with the directory listed ahead of the file in it. Where a case puts one more
    // record after it, that record alone is the cause of the refusal.
    const std::string good = Record("d", "d") + Record("f", "d/x");
    const std::string cases[] = {
        good + Record("f", ""),
        good + Record("f", "/etc/passwd"),
        good + Record("f", "../up"),
        good + Record("f", "d/../../up"),
        good + Record("f", "./x"),
        good + Record("f", "d//x"),
        good + Record("f", "d/"),
        good + Record("f", "nodir/x"),          // below nothing listed as a directory
        Record("f", "d") + Record("f", "d/x"),  // below a file
        good + Record("f", "d/e/x"),            // below a directory never listed
        good + Record("f", "d/x/y"),            // below a file, deeper down
        good + Record("f", "d/x"),              // twice
        good + Record("q", "y"),
        good + Record("ff", "y"),
        good + Record("f", "y", "-1"),
        good + Record("f", "y", "12a"),
        good + Record("f", "y", "99999999999999999999999"),
        good + Record("f", "y", "18446744073709551616"),  // one past the largest size
        good + Record("f", "y", "5", "soon"),
        good + Record("f", "y", "5", "1.2.3"),
        good + Record("f", "y", "5", "1", "9"),
        good + Record("f", "y", "5", "1", "17777"),
        good + "f\0005\0001\000644"s,  // cut short
        good + "f"s,
        good + Record("f", std::string(70000, 'n')),  // too long for an entry
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string& data = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        std::vector<FileEntry> entries;
        std::string error;
        EXPECT_FALSE(ReadFindListing(data, "h:/s/", true, entries, error));
        // Valid records read ahead of the bad one must not be left here either.
        EXPECT_TRUE(entries.empty());
        EXPECT_NE(error.find("malformed"), std::string::npos) << error;
    }
    // Without subdirectories nothing may lie below one.
    std::vector<FileEntry> entries;
    std::string error;
    // The pair fails because d/x lies below d, while d beside x at the top is accepted: the
    // directory itself may be listed, only nothing in it.
    EXPECT_FALSE(ReadFindListing(good, "h:/s/", false, entries, error));
    EXPECT_TRUE(
        ReadFindListing(Record("d", "d") + Record("f", "x"), "h:/s/", false, entries, error));
}

// The snapshot form a remote zorvcmp sends is held to the same rules, a NUL
// byte in a quoted name too.
TEST(RemoteListing, RefusesAHostileSnapshotFormListingWhole) {
    // The first line gives the folder as the remote machine names it, /srv/, while the side is
    // called h:/s/ here. The parser has to swap one prefix for the other, so /srv/d/x becomes
    // h:/s/d/x. The second line lists d, which gives d/x its parent.
    const std::string head = "\"/srv/\"\n\"/srv/d\",5,0,120/01/01,00:00:00,16,0,N\n";
    auto line = [](const std::string& name) {
        return "\"/srv/" + name + "\",5,1,120/01/01,00:00:00,0,0,N\n";
    };
    // The s suffix keeps the text behind the NUL. Without it the literal would end there, and the
    // first case would be the harmless name d/a.
    const std::string cases[] = {
        head + line("d/a\0b"s), head + line("a\0/../../etc/passwd"s),
        head + line("d/../x"),  head + line("d//x"),
        head + line("./x"),     head + line("x/y"),
        head + line("d/"),      "\"/srv/\"\n\"/etc/passwd\",5,1,120/01/01,00:00:00,0,0,N\n",
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        std::vector<FileEntry> entries;
        std::string error;
        EXPECT_FALSE(ReadSideListing(cases[i], "h:/s/", true, entries, error));
        EXPECT_TRUE(entries.empty());
        EXPECT_NE(error.find("malformed"), std::string::npos) << error;
    }
    std::vector<FileEntry> entries;
    std::string error;
    // The same head with a proper line is accepted, so the refusals above don't come from the
    // head.
    ASSERT_TRUE(ReadSideListing(head + line("d/x"), "h:/s/", true, entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].Name.str(), "h:/s/d/x");
}

TEST(RemoteListing, CommandQuotesThePathAsOneWord) {
    // A single quote in the path closes the quoted word, adds an escaped quote and opens the word
    // again, so it's turns into 'it'\''s and the semicolon behind it stays part of the path.
    const std::string command = FindListingCommand("/srv/it's; rm -rf ~", true);
    EXPECT_NE(command.find("'/srv/it'\\''s; rm -rf ~'"), std::string::npos) << command;
    // With subdirectories wanted no depth limit is given; without them find must stop after one
    // level.
    EXPECT_EQ(command.find("-maxdepth"), std::string::npos);
    EXPECT_NE(FindListingCommand("", false).find("-maxdepth 1"), std::string::npos);
}

}  // namespace
}  // namespace zv
