/*
 * Wraps another enumerator while the output file is being replaced: Open remembers the directory,
 * and Next drops the replacement's entry and turns the output's entry into a plain file. Is checks
 * a name loosely first and builds the full path only when it may match.
 */
#include "CReplacementFilter.h"

namespace {

// Names that some file systems take for the same one: the exact check follows.
bool LooselyEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        const char x = a[i], y = b[i];
        // ASCII letters match in either case, any other byte only itself; the range test keeps
        // pairs such as '@' and '`', which differ only in bit 0x20, apart.
        if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
            return false;
    }
    return true;
}

}  // namespace

CReplacementFilter::CReplacementFilter(CDirectoryEnumerator& inner, const COutputFile& output)
    : CWrappingEnumerator(inner), m_output(output) {}

bool CReplacementFilter::Open(const CString& directory, bool wantLength, bool wantTime) {
    m_strDirectory = directory;
    return CWrappingEnumerator::Open(directory, wantLength, wantTime);
}

bool CReplacementFilter::Next(CDirectoryEntry& entry) {
    while (CWrappingEnumerator::Next(entry)) {
        if (Is(entry, m_output.ReplacementName(), true))
            continue;
        if (Is(entry, m_output.FileName(), false)) {
            entry.isDirectory = false;
            entry.isLink = false;
            entry.detailsFailure = std::string_view();
            // The output's entry is reported as a plain, readable file, its length and time handed
            // to ReplacementState.
            m_output.ReplacementState(entry.length, entry.lastWrite);
        }
        return true;
    }
    return false;
}

bool CReplacementFilter::Is(const CDirectoryEntry& entry, std::string_view name, bool replacement) {
    if (!LooselyEqual(entry.name, name))
        return false;
    m_strPath = m_strDirectory;
    m_strPath += entry.name;
    return replacement ? m_output.IsReplacement(m_strPath) : m_output.IsReplaced(m_strPath);
}
