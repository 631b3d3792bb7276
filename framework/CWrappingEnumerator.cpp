/*
 * Each method forwards to the wrapped enumerator and returns its result unchanged. Every call goes
 * through m_inner, so the constructor or Wrap must set it before the first call.
 */
#include "CWrappingEnumerator.h"

bool CWrappingEnumerator::Open(const CString& directory, bool wantLength, bool wantTime) {
    return m_inner->Open(directory, wantLength, wantTime);
}

bool CWrappingEnumerator::Next(CDirectoryEntry& entry) {
    return m_inner->Next(entry);
}

CString CWrappingEnumerator::Failure() {
    return m_inner->Failure();
}

void CWrappingEnumerator::Close() {
    m_inner->Close();
}

void CWrappingEnumerator::Finish() {
    m_inner->Finish();
}

void CWrappingEnumerator::Plan(const CStringList& directories) {
    m_inner->Plan(directories);
}

bool CWrappingEnumerator::WantsPlans() {
    return m_inner->WantsPlans();
}

bool CWrappingEnumerator::InArchive() {
    return m_inner->InArchive();
}

void CWrappingEnumerator::Reading(const CString& directory, uint64_t count) {
    m_inner->Reading(directory, count);
}
