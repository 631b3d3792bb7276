#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "CSystemHost.h"
#include "CWrappingEnumerator.h"
#include "ReadAheadSeam.h"
#include "TestSupport.h"

// What the read-ahead tests of both hosts share: a walk that reads ahead and one that never
// plans, and a bushy tree for them to list.

// The trees of these tests are cached, where the read-ahead would rest: it is made to work.
inline CReadAhead::Settings Eager() {
    CReadAhead::Settings settings;
    settings.eager = true;
    return settings;
}

// A walk whose plans go nowhere.
class PlainHost : public TestHost {
public:
    CDirectoryEnumerator& Enumerator() override { return m_withoutPlans; }

private:
    class WithoutPlans : public CWrappingEnumerator {
    public:
        using CWrappingEnumerator::CWrappingEnumerator;
        void Plan(const CStringList&) override {}
    };
    WithoutPlans m_withoutPlans{CSystemHost::Enumerator()};
};

// The same job run by a walk that reads ahead, made to work, and by one that never plans.
struct BothWalks {
    explicit BothWalks(CReadAhead::Settings settings = Eager()) : host(std::move(settings)) {}
    TestHost host;
    PlainHost plain;
    JobRunner with{host}, without{plain};
};

// A tree of levels levels below at, 3 subdirectories and a few files in each directory, links
// among them where the host's tests can make links.
void BuildBushyTree(TreeFixture& tree, const std::string& at, int levels);

// Counts the folders the threads have read, so that a test can wait until they are done before
// it changes a folder.
class FoldersRead {
public:
    CReadAhead::Settings Counting(CReadAhead::Settings settings);
    // False when count were not read within a generous time.
    bool Await(size_t count);
    size_t Count();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_count = 0;
};

// Plans a, b and c of a small tree, has the threads read them, applies change, and reads them:
// the walk sees what it would have seen without the plan. restore undoes what would keep the
// tree from being removed.
void ExpectSameAsWithoutPlan(const std::function<void(TreeFixture&)>& change,
                             const std::function<void(TreeFixture&)>& restore = nullptr);
