#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CReadAheadQueue.h"

// The read-ahead's bookkeeping alone, driven step by step as the walk and the readers would:
// after every step its rules must hold.

namespace {

struct Chunk : CReadAheadQueue::Chunk {
    explicit Chunk(size_t size) : size(size) {}
    size_t Bytes() const override { return size; }
    size_t size;
};

CReadAheadQueue::Limits Limits() {
    CReadAheadQueue::Limits limits;
    limits.ahead = 8;
    limits.bytes = 1000;
    limits.guessed = 8;
    limits.queued = 16;
    limits.pathLength = 40;
    return limits;
}

const char kRoot[] = "/r/";

// The walk's side and the readers' side of one queue. Paths are given below the root.
class Walk {
public:
    explicit Walk(const CReadAheadQueue::Limits& limits = Limits()) : queue(limits) {
        queue.Begin(kRoot, '/');
    }

    size_t Plan(const std::vector<std::string>& directories) {
        CStringList list;
        for (const std::string& directory : directories) list.AddTail(kRoot + directory);
        const size_t added = queue.Plan(list, true, false);
        EXPECT_TRUE(queue.Consistent());
        return added;
    }

    // The path a reader starts on, or "" when there is none.
    std::string Start() {
        std::shared_ptr<CReadAheadQueue::Origin> origin;
        std::shared_ptr<CReadAheadQueue::Item> item = queue.Start(origin);
        EXPECT_TRUE(queue.Consistent());
        if (!item)
            return "";
        reading[item->Path()] = item;
        return item->Path();
    }

    CReadAheadQueue::Finished Finish(const std::string& path, size_t bytes,
                                     const std::vector<std::string>& subdirectories = {}) {
        std::vector<std::string_view> names(subdirectories.begin(), subdirectories.end());
        std::shared_ptr<CReadAheadQueue::Item> item = reading.at(path);
        reading.erase(path);
        std::unique_ptr<Chunk> chunk;
        if (bytes != 0)
            chunk = std::make_unique<Chunk>(bytes);
        const CReadAheadQueue::Finished finished =
            queue.Finish(*item, std::move(chunk), names, nullptr);
        EXPECT_TRUE(queue.Consistent());
        return finished;
    }

    // The names of path are read: its subdirectories are guessed before it is done.
    size_t Found(const std::string& path, const std::vector<std::string>& subdirectories) {
        std::vector<std::string_view> names(subdirectories.begin(), subdirectories.end());
        const size_t found = queue.Found(*reading.at(path), names, nullptr);
        EXPECT_TRUE(queue.Consistent());
        return found;
    }

    // "wait" while it is being read, else the bytes of its chunk ("0" for none).
    std::string Take(const std::string& path) {
        std::unique_ptr<CReadAheadQueue::Chunk> chunk;
        const bool taken = queue.Take(kRoot + path, chunk);
        EXPECT_TRUE(queue.Consistent());
        if (!taken)
            return "wait";
        return std::to_string(chunk ? chunk->Bytes() : 0);
    }

    // The queue in order, each path marked "+" when ready and "*" while being read.
    std::string Queue() const {
        std::string text;
        for (size_t k = 0; k < queue.Size(); k++) {
            text += text.empty() ? "" : " ";
            text += queue.At(k).Path();
            text += queue.IsReady(k) ? "+" : queue.IsReading(k) ? "*" : "";
        }
        return text;
    }

    CReadAheadQueue queue;
    std::map<std::string, std::shared_ptr<CReadAheadQueue::Item>> reading;
};

TEST(ReadAheadQueue, PlanGoesInFrontOfEarlierPlansInItsOrder) {
    Walk walk;
    EXPECT_EQ(walk.Plan({"a/", "b/"}), 2u);
    EXPECT_EQ(walk.Start(), "a/");
    CStringList elsewhere;
    elsewhere.AddTail("/other/c/");
    elsewhere.AddTail("/r/" + std::string(40, 'x') + "/");
    walk.queue.Plan(elsewhere, true, false);
    EXPECT_EQ(walk.Plan({"a/x/", "a/y/"}), 2u);
    EXPECT_EQ(walk.Queue(), "a/x/ a/y/ a/* b/");
    EXPECT_EQ(walk.Start(), "a/x/");
}

TEST(ReadAheadQueue, TakeDropsWhatThePlanHadBeforeAndWaitsWhileReading) {
    Walk walk;
    walk.Plan({"a/", "b/", "c/", "d/"});
    EXPECT_EQ(walk.Start(), "a/");
    EXPECT_EQ(walk.Start(), "b/");
    EXPECT_EQ(walk.Start(), "c/");
    EXPECT_EQ(walk.Take("b/"), "wait");
    EXPECT_EQ(walk.Queue(), "b/* c/* d/");
    EXPECT_FALSE(walk.Finish("c/", 30).awaited);
    EXPECT_TRUE(walk.Finish("b/", 20).awaited);
    EXPECT_EQ(walk.Take("b/"), "20");
    EXPECT_EQ(walk.Take("unplanned/"), "0");
    EXPECT_EQ(walk.Queue(), "c/+ d/");
    EXPECT_EQ(walk.queue.Bytes(), 30u);
    EXPECT_EQ(walk.Take("d/"), "0");  // not started: the walk reads it itself
    EXPECT_EQ(walk.Queue(), "");
    EXPECT_EQ(walk.queue.Bytes(), 0u);
    // The reader of a, dropped, is done: nobody waits for it, its chunk is thrown away.
    EXPECT_FALSE(walk.Finish("a/", 10).awaited);
    EXPECT_EQ(walk.queue.Bytes(), 0u);
}

TEST(ReadAheadQueue, GuessesFollowTheirDirectoryAndTheWalksPlanTakesThemOver) {
    Walk walk;
    walk.Plan({"a/", "b/"});
    EXPECT_EQ(walk.Start(), "a/");
    EXPECT_EQ(walk.Finish("a/", 10, {"x", "y", "z"}).guesses, 3u);
    EXPECT_EQ(walk.Queue(), "a/+ a/x/ a/y/ a/z/ b/");
    EXPECT_EQ(walk.Start(), "a/x/");
    walk.Finish("a/x/", 20, {"deep"});
    EXPECT_EQ(walk.Queue(), "a/+ a/x/+ a/x/deep/ a/y/ a/z/ b/");
    EXPECT_EQ(walk.Take("a/"), "10");
    // Sorted otherwise, z excluded: the guesses planned take the plan's order with those found
    // below them, the other one is dropped.
    EXPECT_EQ(walk.Plan({"a/y/", "a/x/"}), 0u);
    EXPECT_EQ(walk.Queue(), "a/y/ a/x/+ a/x/deep/ b/");
    EXPECT_EQ(walk.Take("a/y/"), "0");
    EXPECT_EQ(walk.Take("a/x/"), "20");
    EXPECT_EQ(walk.Plan({"a/x/deep/", "a/x/new/"}), 1u);
    EXPECT_EQ(walk.Queue(), "a/x/deep/ a/x/new/ b/");
}

TEST(ReadAheadQueue, GuessesStayWithinTheirLimitAndThePathLength) {
    Walk walk;
    walk.Plan({"a/"});
    walk.Start();
    const std::string longName(37, 'n');
    walk.Finish("a/", 10, {"1", longName, "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    EXPECT_EQ(walk.Queue(), "a/+ a/1/ a/2/ a/3/ a/4/ a/5/ a/6/ a/7/ a/8/");
}

// When the bytes run out, the ready chunk the walk needs last gives way, to be read again.
// Read again, its subdirectories are not guessed a second time.
TEST(ReadAheadQueue, EvictedChunkIsReadAgainWithoutGuessingTwice) {
    CReadAheadQueue::Limits limits = Limits();
    limits.bytes = 100;
    Walk walk(limits);
    walk.Plan({"a/", "b/"});
    EXPECT_EQ(walk.Start(), "a/");
    EXPECT_EQ(walk.Start(), "b/");
    walk.Finish("b/", 60, {"s"});
    walk.Finish("a/", 60, {"x"});
    EXPECT_EQ(walk.Queue(), "a/+ a/x/ b/+ b/s/");
    EXPECT_EQ(walk.Start(), "a/x/");
    EXPECT_EQ(walk.Queue(), "a/+ a/x/* b/ b/s/");
    EXPECT_EQ(walk.queue.Bytes(), 60u);
    EXPECT_EQ(walk.Start(), "b/");
    EXPECT_EQ(walk.Finish("b/", 60, {"s"}).guesses, 0u);
    EXPECT_EQ(walk.Queue(), "a/+ a/x/* b/+ b/s/");
    // Nothing ready lies behind the next one to read: nothing gives way, nothing is started.
    EXPECT_EQ(walk.Start(), "");
    EXPECT_EQ(walk.Take("a/"), "60");
    EXPECT_EQ(walk.Start(), "b/s/");
}

TEST(ReadAheadQueue, ItemsAheadStayWithinTheirLimit) {
    CReadAheadQueue::Limits limits = Limits();
    limits.ahead = 2;
    Walk walk(limits);
    walk.Plan({"a/", "b/", "c/"});
    EXPECT_EQ(walk.Start(), "a/");
    EXPECT_EQ(walk.Start(), "b/");
    EXPECT_EQ(walk.Start(), "");
    walk.Finish("a/", 10);
    EXPECT_EQ(walk.Start(), "");
    EXPECT_EQ(walk.Take("a/"), "10");
    EXPECT_EQ(walk.Start(), "c/");
}

// Past the plans kept, those the walk needs last are forgotten, being read or not; a reader of
// one of them is never waited for.
TEST(ReadAheadQueue, TrimForgetsThePlansNeededLast) {
    CReadAheadQueue::Limits limits = Limits();
    limits.queued = 4;
    Walk walk(limits);
    walk.Plan({"a/", "b/", "c/"});
    EXPECT_EQ(walk.Start(), "a/");
    EXPECT_EQ(walk.Start(), "b/");
    walk.Finish("a/", 10, {"x", "y"});
    EXPECT_EQ(walk.Queue(), "a/+ a/x/ a/y/ b/*");
    walk.Plan({"p/", "q/"});
    EXPECT_EQ(walk.Queue(), "p/ q/ a/+ a/x/");
    EXPECT_EQ(walk.Take("b/"), "0");
    EXPECT_FALSE(walk.Finish("b/", 20).awaited);
    EXPECT_EQ(walk.queue.Bytes(), 10u);
}

TEST(ReadAheadQueue, BeginAndClearDropEverything) {
    Walk walk;
    walk.Plan({"a/", "b/"});
    EXPECT_EQ(walk.Start(), "a/");
    walk.queue.Clear();
    EXPECT_TRUE(walk.queue.Consistent());
    EXPECT_EQ(walk.Queue(), "");
    walk.Finish("a/", 10, {"x"});
    EXPECT_EQ(walk.Queue(), "");
    EXPECT_EQ(walk.queue.Bytes(), 0u);
    walk.queue.Begin("/s/", '\\');
    CStringList planned;
    planned.AddTail("/s/c\\");
    walk.queue.Plan(planned, false, false);
    EXPECT_EQ(walk.Start(), "c\\");
    walk.Finish("c\\", 10, {"d"});
    EXPECT_EQ(walk.Queue(), "c\\+ c\\d\\");
}

// Readers go down the tree as soon as a directory's names are read, while its entries are still
// looked up; the guesses are not queued again when it is done.
TEST(ReadAheadQueue, GuessesFoundBeforeTheDirectoryIsDoneAreQueuedOnce) {
    Walk walk;
    walk.Plan({"a/", "b/"});
    EXPECT_EQ(walk.Start(), "a/");
    EXPECT_EQ(walk.Found("a/", {"x", "y"}), 2u);
    EXPECT_EQ(walk.Queue(), "a/* a/x/ a/y/ b/");
    EXPECT_EQ(walk.Start(), "a/x/");
    EXPECT_EQ(walk.Finish("a/", 10, {"x", "y"}).guesses, 0u);
    EXPECT_EQ(walk.Queue(), "a/+ a/x/* a/y/ b/");
    EXPECT_EQ(walk.Found("a/x/", {}), 0u);
    EXPECT_EQ(walk.Take("a/"), "10");
}

// Ready chunks taken back to be confirmed are being read again: the walk waits for them, the
// bytes no longer count them, and each comes back as confirmed, or without a chunk when its
// directory changed.
TEST(ReadAheadQueue, RecheckedChunksAreBeingReadUntilGivenBack) {
    Walk walk;
    walk.Plan({"a/", "b/", "c/", "d/"});
    for (int k = 0; k < 4; k++) walk.Start();
    walk.Finish("a/", 10);
    walk.Finish("b/", 20);
    walk.Finish("c/", 30);
    auto rechecked = walk.queue.Recheck(
        3, [](const CReadAheadQueue::Chunk& chunk) { return chunk.Bytes() != 20; });
    EXPECT_TRUE(walk.queue.Consistent());
    ASSERT_EQ(rechecked.size(), 2u);
    EXPECT_EQ(walk.Queue(), "a/* b/+ c/* d/*");
    EXPECT_EQ(walk.queue.Bytes(), 20u);
    EXPECT_EQ(walk.Take("a/"), "wait");
    EXPECT_TRUE(walk.queue.Finish(*rechecked[0].first, std::move(rechecked[0].second), {}, nullptr)
                    .awaited);
    EXPECT_EQ(walk.Take("a/"), "10");
    walk.queue.Finish(*rechecked[1].first, nullptr, {}, nullptr);
    EXPECT_TRUE(walk.queue.Consistent());
    EXPECT_EQ(walk.Take("b/"), "20");
    EXPECT_EQ(walk.Take("c/"), "0");
}

}  // namespace
