/*
 * Answers the host's queries from CFileSystem and CTime, and hands out two owned members, the
 * enumerator and the checksum queue, by reference.
 */
#include "CSystemHost.h"

namespace {

CReadAhead::Settings Cancellable(CReadAhead::Settings settings, CReportHost& host) {
    // Settings that bring their own cancelled callback keep it; otherwise the read-ahead asks the
    // host's Cancelled through a captured reference.
    if (!settings.cancelled)
        settings.cancelled = [&host] { return host.Cancelled(); };
    return settings;
}

}  // namespace

CSystemHost::CSystemHost(CReadAhead::Settings settings)
    : m_finder(Cancellable(std::move(settings), *this)) {}

CFileSystem::PathKind CSystemHost::QueryPath(const CString& path) {
    return CFileSystem::QueryPath(path);
}

bool CSystemHost::FileExists(const CString& path) {
    return CFileSystem::FileExists(path);
}

size_t CSystemHost::MaxPathLength() {
    return CFileSystem::kMaxPath;
}

char CSystemHost::Separator() {
    return CFileSystem::kSeparator;
}

bool CSystemHost::OpenOutput(CTextStream& stream, const CString& path, const char* mode) {
    return stream.Open(path, mode);
}

CDirectoryEnumerator& CSystemHost::Enumerator() {
    return m_finder;
}

CChecksumQueue& CSystemHost::Checksums() {
    return m_checksums;
}

CTime CSystemHost::Now() {
    return CTime::Now();
}
