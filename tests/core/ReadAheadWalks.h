#pragma once

#include <string>

#include "CSystemHost.h"
#include "CWrappingEnumerator.h"
#include "ReadAheadSeam.h"
#include "TestSupport.h"

// What the read-ahead tests of both hosts share: a walk that reads ahead and one that never
// plans, and a bushy tree for them to list.

// The trees of these tests are cached, where the read-ahead would rest: it is made to work.
class EagerReadAhead {
public:
    EagerReadAhead() { SetReadAheadEager(true); }
    ~EagerReadAhead() { SetReadAheadEager(false); }
    EagerReadAhead(const EagerReadAhead&) = delete;
    EagerReadAhead& operator=(const EagerReadAhead&) = delete;
};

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
    TestHost host;
    PlainHost plain;
    JobRunner with{host}, without{plain};
    EagerReadAhead eager;
};

// A tree of levels levels below at, 3 subdirectories and a few files in each directory, links
// among them where the host's tests can make links.
void BuildBushyTree(TreeFixture& tree, const std::string& at, int levels);
