/*
 * Serves scripted directories to a walk. Tests record entries, unreadable directories and failures
 * partway through a read in maps keyed by the exact path string, trailing backslash included.
 * ScriptEnumerator reads those maps when a directory is opened. It logs each open, checks it
 * against the front of the planned queue, and keeps count of open enumerations. A directory must
 * be scripted before the walk opens it, because only QueryPath falls back to the real file system.
 */
#include "ScriptedHost.h"

#include <algorithm>
#include <chrono>

ScriptedEntry File(const std::string& name, uint64_t length, CTime lastWrite) {
    return ScriptedEntry{name, false, length, lastWrite, false, {}};
}

ScriptedEntry Dir(const std::string& name, CTime lastWrite) {
    return ScriptedEntry{name, true, 0, lastWrite, false, {}};
}

// Midnight UTC of the date plus 12 hours. For example, Noon(1970, 1, 2) is 86400 + 43200 = 129600
// seconds.
CTime Noon(int year, int month, int day) {
    using namespace std::chrono;
    const sys_days date = std::chrono::year(year) / month / day;
    return CTime(duration_cast<seconds>(date.time_since_epoch()).count() + 12 * 3600);
}

void ScriptedHost::Script(const std::string& directory, std::vector<ScriptedEntry> entries) {
    // Because "." and ".." are placed in front, positions in the stored list are two ahead of the
    // test's own count, which Open corrects for.
    entries.insert(entries.begin(), {Dir("."), Dir("..")});
    m_tree[directory] = std::move(entries);
}

void ScriptedHost::Unreadable(const std::string& directory, const std::string& reason) {
    m_unreadable[directory] = reason;
}

void ScriptedHost::FailsAfter(const std::string& directory, size_t count,
                              const std::string& reason) {
    m_failsAfter[directory] = {count, reason};
}

CFileSystem::PathKind ScriptedHost::QueryPath(const CString& path) {
    // An unreadable directory also counts as a directory, so the walk tries to open it and
    // receives its reason.
    if (m_tree.count(path.GetString()) || m_unreadable.count(path.GetString()))
        return CFileSystem::kDirectory;
    return CSystemHost::QueryPath(path);
}

bool ScriptedHost::ScriptEnumerator::Open(const CString& directory, bool, bool) {
    m_host.opened.push_back(directory.GetString());
    // The first open is the root the walk starts from, which is never planned. Every later open is
    // expected to match the front of the queue.
    if (m_host.opened.size() > 1) {
        if (!m_host.planned.empty() && m_host.planned.front() == directory.GetString())
            m_host.planned.pop_front();
        else
            m_host.unplannedOpens.push_back(directory.GetString());
    }
    auto found = m_host.m_tree.find(directory.GetString());
    if (found == m_host.m_tree.end()) {
        auto unreadable = m_host.m_unreadable.find(directory.GetString());
        // A path that was never scripted fails the way a missing directory does.
        m_failure = unreadable != m_host.m_unreadable.end() ? unreadable->second
                                                            : "No such file or directory";
        return false;
    }
    m_entries = &found->second;
    m_next = 0;
    m_end = m_entries->size();
    m_failure.clear();
    auto fails = m_host.m_failsAfter.find(directory.GetString());
    if (fails != m_host.m_failsAfter.end())
        m_end = std::min(m_end, fails->second.first + 2);  // after "." and ".."
    m_endFailure = m_end < m_entries->size() ? fails->second.second : std::string();
    m_open = true;
    m_host.openEnumerations++;
    m_host.mostOpenEnumerations = std::max(m_host.mostOpenEnumerations, m_host.openEnumerations);
    return true;
}

bool ScriptedHost::ScriptEnumerator::Next(CDirectoryEntry& entry) {
    if (!m_open)
        return false;
    if (m_next >= m_end) {
        // At the end, Failure() gives m_endFailure, which is empty when the directory was read in
        // full.
        m_failure = m_endFailure;
        return false;
    }
    const ScriptedEntry& e = (*m_entries)[m_next++];
    entry.name = e.name;
    entry.isDirectory = e.isDirectory;
    entry.isLink = e.isLink;
    entry.length = e.length;
    entry.lastWrite = e.lastWrite;
    entry.detailsFailure = e.detailsFailure;
    return true;
}

void ScriptedHost::ScriptEnumerator::Plan(const CStringList& directories) {
    // Walking backwards and pushing each one to the front keeps the plan in its own order ahead of
    // earlier plans. For example, planning {x, y} onto {z} gives {x, y, z}.
    for (size_t k = directories.GetCount(); k-- > 0;)
        m_host.planned.emplace_front(directories.GetAt(k));
}

void ScriptedHost::ScriptEnumerator::Close() {
    // Only an open enumeration lowers the count, so closing twice or after a failed Open never
    // takes it below zero.
    if (m_open)
        m_host.openEnumerations--;
    m_open = false;
}
