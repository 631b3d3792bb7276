#pragma once

#include "CDirectoryEnumerator.h"

// An enumeration that wraps another and passes every call on to it. A wrapper derives from this
// and overrides only what it changes, so that no call (a plan, say) is dropped on the way.
class CWrappingEnumerator : public CDirectoryEnumerator {
public:
    explicit CWrappingEnumerator(CDirectoryEnumerator& inner) : m_inner(&inner) {}

    bool Open(const CString& directory, bool wantLength, bool wantTime) override;
    bool Next(CDirectoryEntry& entry) override;
    CString Failure() override;
    void Close() override;
    void Finish() override;
    void Plan(const CStringList& directories) override;
    bool WantsPlans() override;
    bool InArchive() override;
    void Reading(const CString& directory, uint64_t count) override;

protected:
    // For a wrapper that is made before it knows what it wraps, and is told before its first use.
    CWrappingEnumerator() = default;
    void Wrap(CDirectoryEnumerator& inner) { m_inner = &inner; }

private:
    CDirectoryEnumerator* m_inner = nullptr;
};
