/*
 * Takes one regular file's SHA-256 through a buffer it reuses from file to file, reading until the
 * end of the file, a failure, or a stop request. It reports which of these ended the reading.
 */
#include "CFileHasher.h"

CFileChecksum CFileHasher::Hash(const CString& path, CString& reason,
                                const std::function<bool()>& stop) {
    CFileChecksum checksum;
    const CInputFile::OpenResult opened = m_file.Open(path, true);
    if (opened == CInputFile::kNotRegular)
        return checksum;
    // From here on every early end counts as a failure, unless a stop turns it back to kNone.
    checksum.state = CFileChecksum::kFailed;
    if (opened == CInputFile::kFailed) {
        reason = m_file.Reason();
        return checksum;
    }
    m_buffer.resize(kBufferSize);
    bool hashed = m_sha.Start();
    bool stopped = false;
    // stop is asked before each buffer. The loop also ends when Add fails or Read delivers nothing
    // more.
    for (size_t n; hashed && !(stopped = stop && stop()) &&
                   (n = m_file.Read(m_buffer.data(), m_buffer.size())) > 0;)
        hashed = m_sha.Add(m_buffer.data(), n);
    // A stop is checked first, so a stopped file is kNone whatever else went wrong. Finish runs
    // only when every Add succeeded.
    if (stopped)
        checksum.state = CFileChecksum::kNone;
    else if (m_file.Failed())
        reason = m_file.Reason();
    else if (!hashed && !m_sha.Failure().empty())
        reason = m_sha.Failure();
    else if (!hashed || !m_sha.Finish(checksum.digest))
        reason = "the system's SHA-256 failed";
    else
        checksum.state = CFileChecksum::kDone;
    m_file.Close();
    return checksum;
}
