/*
 * Checks that CListingComparison, given an old listing held in a CListingIndex and a new one told
 * to it as events, reports added, removed and changed entries by path. It also checks that it
 * counts each entry once and counts a directory that could not be read instead of taking its
 * contents for removed. The checksum tests check that CChecksumQueue gives results back in the
 * order paths were added, matches CFileHasher digest for digest, and takes work again after
 * Finish. Tell turns compact text lines into the EnterDirectory, Entry and LeaveDirectory calls
 * both sides need, and RecordedDifferences turns each reported difference back into a line, so
 * each case reads as two lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CChecksumQueue.h"
#include "CListingComparison.h"
#include "CFileHasher.h"
#include "CListingIndex.h"
#include "TreeFixture.h"

// The comparison of two streams of listing events, entry by entry, and the checksums the walk
// takes on threads.

namespace {

// A side of a comparison written down as lines: "f name size time [sha]" for a file, "l name
// size time" for a link, "d name" for a directory that is entered (its entries follow up to
// "end"), "D name" for one that is not, "u name" for one that could not be read in full.
void Tell(CListingEvents& events, const std::vector<std::string>& lines) {
    // The root is entered before the first line and left with true after the last, so every side
    // is wrapped in one complete top-level directory that the lines never open or close
    // themselves.
    events.EnterDirectory();
    // One flag per entered directory not yet closed by "end"; a "u" directory pushes false, so its
    // LeaveDirectory reports it as read only in part.
    std::vector<bool> complete;
    for (const std::string& line : lines) {
        if (line == "end") {
            events.LeaveDirectory(complete.back());
            complete.pop_back();
            continue;
        }
        std::vector<std::string> words;
        // Splits on single spaces; clamping find to the line's size makes the last word run to the
        // end, so "f a 5 100" gives the words f, a, 5 and 100.
        for (size_t at = 0; at <= line.size();) {
            const size_t space = std::min(line.find(' ', at), line.size());
            words.push_back(line.substr(at, space - at));
            at = space + 1;
        }
        CListedEntry entry;
        entry.name = words[1];
        const char kind = words[0][0];
        // "D" makes a directory that is listed but never entered, so no entries follow it and no
        // "end" closes it.
        entry.isDirectory = kind == 'd' || kind == 'D' || kind == 'u';
        entry.isLink = kind == 'l';
        if (!entry.isDirectory) {
            entry.hasSize = true;
            entry.size = std::stoull(words[2]);
            entry.hasTime = true;
            entry.modified = CTime(std::stoll(words[3]));
            // The optional fifth word sets only the first digest byte and marks the checksum done,
            // so in these cases two files differ in content only when that one byte differs; a
            // file without it keeps the default checksum state.
            if (words.size() > 4) {
                entry.checksum.state = CFileChecksum::kDone;
                entry.checksum.digest[0] = static_cast<unsigned char>(std::stoi(words[4]));
            }
        }
        // Only "d" and "u" descend; the following lines then belong to the nested directory until
        // its "end".
        entry.entered = kind == 'd' || kind == 'u';
        events.Entry(entry);
        if (entry.entered) {
            events.EnterDirectory();
            complete.push_back(kind != 'u');
        }
    }
    events.LeaveDirectory(true);
}

// Changed appends only the aspects the change flags, always in the order type, size, date,
// content, so a grown file gives "~ a size 5>9" and a file whose only change is its checksum gives
// "~ same content".
class RecordedDifferences : public CDifferenceWriter {
public:
    void Begin(const CString&, const CString&) override {}
    void Added(std::string_view path) override { lines.push_back("+ " + std::string(path)); }
    void Removed(std::string_view path) override { lines.push_back("- " + std::string(path)); }
    void Changed(std::string_view path, const CChange& c) override {
        std::string line = "~ " + std::string(path);
        if (c.type)
            line += " type " + std::string(CChange::KindName(c.oldKind)) + ">" +
                    std::string(CChange::KindName(c.newKind));
        if (c.size)
            line += " size " + std::to_string(c.oldSize) + ">" + std::to_string(c.newSize);
        if (c.date)
            line += " date " + std::to_string(c.oldTime.GetTime()) + ">" +
                    std::to_string(c.newTime.GetTime());
        if (c.content)
            line += " content";
        lines.push_back(line);
    }
    void End(const CDifferenceCounts&) override {}

    std::vector<std::string> lines;
};

// What one comparison produced: the difference lines, the counts, and how many directories on the
// new side could not be read.
struct Compared {
    std::vector<std::string> lines;
    CDifferenceCounts counts;
    uint64_t unreadable;
};

// The index is filled from the old side first, and the comparison then reads the new side against
// it; Complete is expected once the new side has closed its root.
Compared Compare(const std::vector<std::string>& oldSide, const std::vector<std::string>& newSide) {
    CListingIndex index;
    Tell(index, oldSide);
    RecordedDifferences writer;
    CListingComparison comparison(index, writer, '/');
    Tell(comparison, newSide);
    EXPECT_TRUE(comparison.Complete());
    return {writer.lines, comparison.Counts(), comparison.UnreadableDirectories()};
}

using Lines = std::vector<std::string>;

// The old tree: files a and same (the only one with a checksum), a link, sub holding b and deep/c,
// gone holding x, and flat, which is listed but not entered.
const Lines kOld = {"f a 5 100", "f same 5 100 7", "l link 5 100", "d sub",
                    "f b 6 100", "d deep",         "f c 1 100",    "end",
                    "end",       "d gone",         "f x 1 1",      "end",
                    "D flat"};

}  // namespace

// Directory paths end in '/', and a directory added or removed whole is one line, not one per
// entry. Entries given in another order compare equal. A checksum on one side only is not a
// content change. Nothing below a directory the old side never entered is reported.
TEST(Comparison, ATableOfChanges) {
    struct Case {
        const char* what;
        Lines newSide;
        Lines differences;
    } cases[] = {
        {"nothing", kOld, {}},
        {"added and removed files",
         {"f a 5 100", "f same 5 100 7", "f new 1 1", "l link 5 100", "d sub", "d deep",
          "f c 1 100", "end", "end", "d gone", "f x 1 1", "end", "D flat"},
         {"+ new", "- sub/b"}},
        {"grown, touched, rewritten",
         {"f a 9 100", "f same 5 100 8", "l link 5 200", "d sub", "f b 6 101", "d deep",
          "f c 2 100", "end", "end", "d gone", "f x 1 1", "end", "D flat"},
         {"~ a size 5>9", "~ same content", "~ link date 100>200", "~ sub/b date 100>101",
          "~ sub/deep/c size 1>2"}},
        {"types turned",
         {"d a", "end", "f same 5 100 7", "f link 5 100", "f sub 1 1", "d gone", "f x 1 1", "end",
          "l flat 1 1"},
         {"~ a/ type file>directory", "~ link type link>file", "~ sub type directory>file",
          "~ flat type directory>link"}},
        {"a directory gone with its content, one added with its own",
         {"f a 5 100", "f same 5 100 7", "l link 5 100", "d sub", "f b 6 100", "end", "d fresh",
          "f y 1 1", "end", "D flat"},
         {"- sub/deep/", "+ fresh/", "- gone/"}},
        {"another order, the same entries",
         {"D flat", "d gone", "f x 1 1", "end", "d sub", "d deep", "f c 1 100", "end", "f b 6 100",
          "end", "l link 5 100", "f same 5 100 7", "f a 5 100"},
         {}},
        {"content without checksums on one side",
         {"f a 5 100", "f same 5 100", "l link 5 100", "d sub", "f b 6 100", "d deep", "f c 1 100",
          "end", "end", "d gone", "f x 1 1", "end", "D flat"},
         {}},
        {"below a directory not entered on the old side, nothing is compared",
         {"f a 5 100", "f same 5 100 7", "l link 5 100", "d sub", "f b 6 100", "d deep",
          "f c 1 100", "end", "end", "d gone", "f x 1 1", "end", "d flat", "f new 1 1", "end"},
         {}},
    };
    // Every case is compared against the same old tree.
    for (const Case& c : cases) {
        const Compared compared = Compare(kOld, c.newSide);
        EXPECT_EQ(compared.lines, c.differences) << c.what;
    }
}

// The new side keeps a (grown), same, flat and adds new: the removed link, sub and gone count once
// each and not with their contents, while same and flat are the two unchanged.
TEST(Comparison, CountsEveryEntryOnce) {
    const Compared compared = Compare(kOld, {"f a 9 100", "f same 5 100 7", "f new 1 1", "D flat"});
    EXPECT_EQ(compared.counts.added, 1u);
    EXPECT_EQ(compared.counts.removed, 3u);  // link, sub/, gone/
    EXPECT_EQ(compared.counts.changed, 1u);
    EXPECT_EQ(compared.counts.unchanged, 2u);
}

// What lies in a directory that could not be read now is not taken for removed.
TEST(Comparison, ADirectoryThatCannotBeReadLosesNothing) {
    // Sub is entered with "u" and nothing in it, yet b and deep are not reported removed; only the
    // unreadable count shows the gap.
    const Compared compared = Compare(kOld, {"f a 5 100", "f same 5 100 7", "l link 5 100", "u sub",
                                             "end", "d gone", "f x 1 1", "end", "D flat"});
    EXPECT_EQ(compared.lines, Lines{});
    EXPECT_EQ(compared.unreadable, 1u);
}

// Names match as bytes, whatever they are.
TEST(Comparison, NamesAreBytes) {
    // Two names that differ only in their last byte: equal names give nothing, different ones one
    // added and one removed line, with the raw bytes passed to the writer.
    const std::string bad = "f bad\xff\xfe 1 1", worse = "f bad\xff\xfd 1 1";
    EXPECT_EQ(Compare({bad}, {bad}).lines, Lines{});
    EXPECT_EQ(Compare({bad}, {worse}).lines, (Lines{"+ bad\xff\xfd", "- bad\xff\xfe"}));
}

TEST(ChecksumQueue, DeliversInOrderWhateverTheSizes) {
    TreeFixture tree;
    // A large file first, so that the small ones after it are done before it.
    tree.Text("0", std::string(3 << 20, 'x'));
    // Files 1 to 299 hold 0 to 6 bytes each.
    for (int i = 1; i < 300; i++) tree.Text(std::to_string(i), std::string(i % 7, 'a' + i % 26));
    CChecksumQueue queue(3);
    for (int i = 0; i < 300; i++) queue.Add(tree.Path(std::to_string(i)).c_str());
    // A missing path and a directory come after the files, and their results are taken last, in
    // that order.
    queue.Add(tree.Path("missing").c_str());
    queue.Add(tree.Root().c_str());
    CFileHasher hasher;
    // Each result comes back in Add order even though file 0 takes the longest, and its 32 digest
    // bytes match a single-threaded hash of the same file.
    for (int i = 0; i < 300; i++) {
        CString reason, expectedReason;
        const CFileChecksum got = queue.Take(reason);
        const CFileChecksum expected =
            hasher.Hash(tree.Path(std::to_string(i)).c_str(), expectedReason);
        ASSERT_EQ(got.state, CFileChecksum::kDone) << i;
        ASSERT_EQ(std::string(got.digest, got.digest + 32),
                  std::string(expected.digest, expected.digest + 32))
            << i;
    }
    CString reason;
    // The missing file fails with a reason given; the directory yields no checksum at all (kNone),
    // not a failure.
    EXPECT_EQ(queue.Take(reason).state, CFileChecksum::kFailed);
    EXPECT_FALSE(reason.IsEmpty());
    EXPECT_EQ(queue.Take(reason).state, CFileChecksum::kNone);  // a directory
}

TEST(ChecksumQueue, KnownDigests) {
    TreeFixture tree;
    tree.Text("abc", "abc").Text("empty", "");
    CFileHasher hasher;
    CString reason;
    const CFileChecksum abc = hasher.Hash(tree.Path("abc").c_str(), reason);
    // Checks the hasher's full digest of a three-byte file against fixed bytes.
    const unsigned char expected[] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea,
                                      0x41, 0x41, 0x40, 0xde, 0x5d, 0xae, 0x22, 0x23,
                                      0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17, 0x7a, 0x9c,
                                      0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    ASSERT_EQ(abc.state, CFileChecksum::kDone);
    EXPECT_EQ(std::string(abc.digest, abc.digest + 32), std::string(expected, expected + 32));
    const CFileChecksum empty = hasher.Hash(tree.Path("empty").c_str(), reason);
    // For the empty file only the first and last bytes of the digest are checked.
    EXPECT_EQ(empty.digest[0], 0xe3);
    EXPECT_EQ(empty.digest[31], 0x55);
}

// Dropped half-way, the queue ends its threads and starts again for the next walk.
TEST(ChecksumQueue, FinishDropsWhatWasNotTaken) {
    TreeFixture tree;
    tree.Text("a", "abc");
    CChecksumQueue queue(2);
    // Five hundred paths are queued but only one result is taken, so Finish must drop the rest.
    // The queue then serves the next Add, whose digest starts with the same byte as the expected
    // digest in KnownDigests.
    for (int i = 0; i < 500; i++) queue.Add(tree.Path("a").c_str());
    CString reason;
    EXPECT_EQ(queue.Take(reason).state, CFileChecksum::kDone);
    queue.Finish();
    queue.Add(tree.Path("a").c_str());
    EXPECT_EQ(queue.Take(reason).digest[0], 0xba);
}
