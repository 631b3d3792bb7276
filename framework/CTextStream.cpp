/*
 * Gathers written lines in a buffer and hands it to the COutputFile once it holds at least 256
 * KiB, or when Commit is called. After the first failed write every later line is dropped, and
 * Commit reports false. Open and OpenStandardOutput first abandon whatever the stream held, so one
 * stream can be opened again.
 */
#include "CTextStream.h"

#include <cstring>
#include <string>

namespace {

const size_t kBufferSize = 256 * 1024;

}  // namespace

struct CTextStream::Impl {
    std::unique_ptr<COutputFile> file = std::make_unique<COutputFile>();
    bool crlf = true;
    bool failed = false;
    std::string buffer;

    void Flush() {
        // The buffer is cleared even when nothing is written, so after a failure it stops growing
        // and the file sees no further writes.
        if (!failed && !buffer.empty() && !file->Write(buffer.data(), buffer.size()))
            failed = true;
        buffer.clear();
    }
};

CTextStream::CTextStream() : m_impl(new Impl) {
    // The extra room lets a buffer just under the limit take one more ordinary line without
    // growing before it is flushed.
    m_impl->buffer.reserve(kBufferSize + 4096);
}

CTextStream::~CTextStream() {
    Abandon();
}

bool CTextStream::Open(const CString& path, const char* mode, bool crlf) {
    return Open(std::make_unique<COutputFile>(), path, mode, crlf);
}

bool CTextStream::Open(std::unique_ptr<COutputFile> file, const CString& path, const char* mode,
                       bool crlf) {
    Abandon();
    m_impl->file = std::move(file);
    // Only the exact mode "a+" appends; any other mode string replaces the file.
    if (!m_impl->file->Open(path, std::strcmp(mode, "a+") == 0))
        return false;
    m_impl->crlf = crlf;
    m_impl->failed = false;
    return true;
}

bool CTextStream::OpenStandardOutput(bool crlf) {
    Abandon();
    // This uses the file object already held, which may be a caller's from an earlier Open.
    m_impl->file->OpenStandardOutput();
    m_impl->crlf = crlf;
    m_impl->failed = false;
    return true;
}

bool CTextStream::IsOpen() const {
    return m_impl->file->IsOpen();
}

void CTextStream::WriteLine(std::string_view text) {
    Impl& d = *m_impl;
    if (d.failed)
        return;
    if (d.crlf) {
        // Each "\n" becomes CR LF: "a\nb" is written as "a\r\nb\r\n".
        for (size_t nl; (nl = text.find('\n')) != std::string_view::npos;) {
            d.buffer.append(text.data(), nl);
            d.buffer += "\r\n";
            text.remove_prefix(nl + 1);
        }
    }
    d.buffer += text;
    d.buffer += d.crlf ? "\r\n" : "\n";
    // The flush comes only after a whole line, so a line is never split between two writes.
    if (d.buffer.size() >= kBufferSize)
        d.Flush();
}

void CTextStream::WriteRecord(std::string_view text) {
    Impl& d = *m_impl;
    if (d.failed)
        return;
    d.buffer += text;
    d.buffer += d.crlf ? "\r\n" : "\n";
    if (d.buffer.size() >= kBufferSize)
        d.Flush();
}

bool CTextStream::Failed() const {
    return m_impl->failed;
}

bool CTextStream::ReaderGone() const {
    return m_impl->file->ReaderGone();
}

bool CTextStream::Commit() {
    Impl& d = *m_impl;
    // Commit writes what is still buffered before the file's own Commit.
    d.Flush();
    // After a failed write the file's Commit fails too, leaving it as it was and keeping why.
    if (!d.file->Commit())
        d.failed = true;
    return !d.failed;
}

void CTextStream::Abandon() {
    m_impl->buffer.clear();
    m_impl->file->Abandon();
}

const COutputFile& CTextStream::File() const {
    return *m_impl->file;
}
