#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "CFileFind.h"
#include "CFileSystem.h"
#include "ReadAheadWalks.h"

// The read-ahead's threads at fault, on every host: whatever they do, and whatever they cannot
// do, the walk ends, with what it would have read without them.

namespace {

const int64_t kWritten = 1316088000;

// A point a reader reaches, and where it may be held until the test lets it go on.
class Gate {
public:
    // Called by a reader: marks the point reached, then waits while the gate is closed.
    void Reach() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        m_left = true;
        m_changed.notify_all();
    }
    // Waits until the reader held has gone past the gate, so that the gate may go.
    void AwaitLeft() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_left; });
    }
    // Whether a reader reached it within a generous time.
    bool AwaitReached() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_reached; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool Reached() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reached;
    }
    void Close() { m_open = false; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false, m_open = true, m_left = false;
};

std::string Directory(const TreeFixture& tree, const std::string& name) {
    return tree.Path(name) + CFileSystem::kSeparator;
}

// Every entry of directory as the walk reads it: name, kind, length and time.
std::vector<std::string> Read(CFileFind& finder, const std::string& directory) {
    std::vector<std::string> entries;
    if (!finder.Open(CString(directory), true, true))
        return {"cannot be read"};
    CDirectoryEntry entry;
    while (finder.Next(entry))
        if (!entry.IsDots())
            entries.push_back(std::string(entry.name) + (entry.isDirectory ? "/" : "") + "," +
                              std::to_string(entry.length) + "," +
                              std::to_string(entry.lastWrite.GetTime()));
    finder.Close();
    return entries;
}

// A directory of many files, whose lookups are handed out in batches, and a few beside it.
void BuildLargeDirectory(TreeFixture& tree) {
    for (int k = 0; k < 100; k++) {
        const std::string name = "big/f" + std::to_string(k);
        tree.File(name, static_cast<uint64_t>(k) * 3 + 1).Time(name, kWritten + k * 86400);
    }
    tree.File("small/one", 1).Time("small/one", kWritten).Dir("big/sub");
}

// The read-ahead plans big, a reader reads its names and is held there; the walk then opens it.
struct HeldReading {
    explicit HeldReading(CReadAhead::Settings settings) : finder(Held(std::move(settings))) {}

    CReadAhead::Settings Held(CReadAhead::Settings settings) {
        settings.eager = true;
        settings.reader = [this](std::string_view path, CReadAhead::Point point) {
            // big itself: its subfolder, guessed as soon as its names are read, is let be.
            if (path != "big" + std::string(1, CFileSystem::kSeparator))
                return;
            if (point == CReadAhead::Point::kNamesRead)
                gate.Reach();
            else
                done.Reach();
        };
        return settings;
    }
    // Opens the root and plans big, and waits until a reader holds it.
    void Plan(const TreeFixture& tree) {
        Read(finder, tree.Root());
        CStringList planned;
        planned.AddTail(Directory(tree, "big"));
        finder.Plan(planned);
        ASSERT_TRUE(gate.AwaitReached()) << "no reader started big";
    }

    Gate gate;
    Gate done;  // reached when the reading of big is finished, by whichever thread
    CFileFind finder;
};

std::vector<std::string> ReadWithoutReadAhead(const std::string& directory) {
    CFileFind plain;
    return Read(plain, directory);
}

// A reader that read a directory's names goes on with their lookups only while the count of
// readers allows it: lowered to none meanwhile, every reader rests, and the walk, waiting for that
// directory, makes the lookups handed out itself, all of them: having made one, it goes on waiting
// for what was read rather than reading the directory a second time.
TEST(ReadAheadFault, ReadersLoweredToNoneWhileTheWalkWaits) {
    TreeFixture tree;
    BuildLargeDirectory(tree);
    std::atomic<size_t> allowed{SIZE_MAX};
    CReadAhead::Settings settings;
    settings.threads = [&](size_t measured) { return std::min(measured, allowed.load()); };
    HeldReading held(settings);
    held.gate.Close();
    held.Plan(tree);
    allowed = 0;
    held.gate.Open();
    const std::vector<std::string> entries = Read(held.finder, Directory(tree, "big"));
    EXPECT_EQ(entries.size(), 101u);
    // Left by the walk after one lookup, the reading would never be finished: every reader rests.
    EXPECT_TRUE(held.done.AwaitReached()) << "the walk read big itself while it was being read";
    EXPECT_EQ(entries, ReadWithoutReadAhead(Directory(tree, "big")));
    EXPECT_EQ(Read(held.finder, Directory(tree, "small")),
              ReadWithoutReadAhead(Directory(tree, "small")));
    held.finder.Finish();
}

// The user cancels while the walk waits for a reader that a stalled share holds: the walk's wait
// ends, it reads nothing more, and the walk ends without waiting for the reader.
TEST(ReadAheadFault, CancelEndsTheWaitForAStalledReader) {
    TreeFixture tree;
    BuildLargeDirectory(tree);
    std::atomic<bool> cancelled{false};
    CReadAhead::Settings settings;
    settings.cancelled = [&] { return cancelled.load(); };
    auto held = std::make_unique<HeldReading>(settings);
    held->gate.Close();
    held->Plan(tree);
    cancelled = true;
    auto walk = std::async(std::launch::async, [&] {
        const std::vector<std::string> entries = Read(held->finder, Directory(tree, "big"));
        held->finder.Finish();
        return entries;
    });
    const bool ended = walk.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    held->gate.Open();
    ASSERT_TRUE(ended) << "the walk still waits for the stalled reader";
    EXPECT_TRUE(walk.get().empty());
    // The walk did not wait for the reader; the test does, until the reader has finished big,
    // before the gates its hook stands at go.
    held->gate.AwaitLeft();
    held->done.AwaitLeft();
    held.reset();
}

// No thread can be started: the walk reads alone, as when the read-ahead rests, and lists the
// same.
TEST(ReadAheadFault, NoThreadCanStart) {
    TreeFixture tree;
    BuildBushyTree(tree, "", 3);
    BuildLargeDirectory(tree);
    std::atomic<size_t> tried{0}, read{0};
    CReadAhead::Settings settings = Eager();
    settings.threadStarts = [&] {
        tried++;
        return false;
    };
    settings.reader = [&](std::string_view, CReadAhead::Point) { read++; };
    BothWalks walks(settings);
    const std::string expected = Body(walks.without.Run(tree.Root(), 1, 1, 1));
    EXPECT_EQ(Body(walks.with.Run(tree.Root(), 1, 1, 1)), expected);
    EXPECT_EQ(tried.load(), 1u);
    EXPECT_EQ(read.load(), 0u);
    EXPECT_TRUE(walks.host.failures.empty());
}

// Only some threads start: those read ahead, and the listing is the same.
TEST(ReadAheadFault, SomeThreadsCannotStart) {
    TreeFixture tree;
    BuildBushyTree(tree, "", 4);
    std::atomic<size_t> started{0};
    CReadAhead::Settings settings = Eager();
    settings.threadStarts = [&] { return started++ < 2; };
    BothWalks walks(settings);
    const std::string expected = Body(walks.without.Run(tree.Root(), 1, 1, 1));
    EXPECT_EQ(Body(walks.with.Run(tree.Root(), 1, 1, 1)), expected);
    // The two that started read what is planned: waited for, since a walk of a tree this small
    // may well be over before a reader is given anything.
    started = 0;
    FoldersRead read;
    CFileFind finder(read.Counting(settings));
    Read(finder, tree.Root());
    CStringList planned;
    for (const char* name : {"d0", "d1", "d2"}) planned.AddTail(Directory(tree, name));
    finder.Plan(planned);
    EXPECT_TRUE(read.Await(3)) << "the threads that started read nothing";
    for (const char* name : {"d0", "d1", "d2"})
        EXPECT_EQ(Read(finder, Directory(tree, name)), ReadWithoutReadAhead(Directory(tree, name)));
    finder.Finish();
}

}  // namespace
