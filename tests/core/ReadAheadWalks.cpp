/*
 * Builds bushy test trees and counts the directories that read-ahead threads finish. Counting
 * wraps the given settings with a reader hook that counts each kDone point under a mutex. Await
 * blocks until that count reaches a target, and Count reads it.
 */
#include "ReadAheadWalks.h"

#include <gtest/gtest.h>

#include <chrono>

void BuildBushyTree(TreeFixture& tree, const std::string& at, int levels) {
    for (int f = 0; f < 4; f++)
        tree.File(at + "f" + std::to_string(f), static_cast<uint64_t>(f) * 1000 + at.size())
            .Time(at + "f" + std::to_string(f), 1316088000 + f * 86400 * 40 + at.size() * 3600);
    // At levels 0 only the four files are made, which ends the recursion.
    if (levels == 0)
        return;
    for (int d = 0; d < 3; d++)
        BuildBushyTree(tree, at + "d" + std::to_string(d) + "/", levels - 1);
    // The link is made only where the host allows it. Its result is ignored, so hosts without
    // links still build the rest of the tree.
    MakeDirectoryLink("d0", tree.Path(at + "link"));
}

CReadAhead::Settings FoldersRead::Counting(CReadAhead::Settings settings) {
    settings.reader = [this](std::string_view, CReadAhead::Point point) {
        // Points other than kDone are ignored, so each directory is counted once, when its reading
        // ends.
        if (point != CReadAhead::Point::kDone)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_count++;
        m_changed.notify_all();
    };
    return settings;
}

bool FoldersRead::Await(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns false after 30 seconds, so a stalled reader fails the test instead of hanging it.
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_count >= count; });
}

size_t FoldersRead::Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}
