#include "CArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>

#include "CArchiveNames.h"

namespace {

// After a seek the file is read in small blocks, as a zip's reader seeks to each member's own
// header and reads only that; reading on, the blocks grow to the large one, as a tar is read
// through.
const size_t kSmallBlock = 4 * 1024;
const size_t kBlock = 64 * 1024;

}  // namespace

struct CArchiveReader::Callbacks {
    static la_ssize_t Read(struct archive*, void* self, const void** buffer) {
        CArchiveReader& reader = *static_cast<CArchiveReader*>(self);
        *buffer = reader.m_buffer.data();
        const size_t n = reader.m_file.Read(reader.m_buffer.data(), reader.m_nBlock);
        reader.m_nBlock = std::min(reader.m_nBlock * 2, reader.m_buffer.size());
        return reader.m_file.Failed() ? -1 : static_cast<la_ssize_t>(n);
    }
    static la_int64_t Seek(struct archive*, void* self, la_int64_t offset, int whence) {
        CArchiveReader& reader = *static_cast<CArchiveReader*>(self);
        const CInputFile::Origin origin = whence == SEEK_SET   ? CInputFile::kFromStart
                                          : whence == SEEK_END ? CInputFile::kFromEnd
                                                               : CInputFile::kFromCurrent;
        int64_t position = 0;
        reader.m_nBlock = kSmallBlock;
        return reader.m_file.Seek(offset, origin, position) ? position : ARCHIVE_FATAL;
    }
    // Never past the end: a member that claims more than the file holds is found short by the
    // reading that follows, not skipped over in silence.
    static la_int64_t Skip(struct archive*, void* self, la_int64_t request) {
        CArchiveReader& reader = *static_cast<CArchiveReader*>(self);
        int64_t here = 0;
        if (request <= 0 || !reader.m_file.Seek(0, CInputFile::kFromCurrent, here))
            return 0;
        const int64_t to = std::min<int64_t>(here + request, std::max(here, reader.m_fileSize));
        int64_t position = 0;
        if (!reader.m_file.Seek(to, CInputFile::kFromStart, position))
            return 0;
        return position - here;
    }
};

CArchiveReader::CArchiveReader() = default;

CArchiveReader::~CArchiveReader() {
    Close();
}

bool CArchiveReader::ReadFile(const CString& path, const std::function<bool()>& stop) {
    m_path = path;
    m_data.reset();
    return ReadHeaders(stop);
}

bool CArchiveReader::ReadMemory(std::string data, const std::function<bool()>& stop) {
    m_path.Empty();
    m_data = std::make_shared<const std::string>(std::move(data));
    return ReadHeaders(stop);
}

// Every format asked for, and the compressions a tar comes in, so that what the archive is comes
// from its content. Each compression is one the library reads itself: the rest of them it would
// hand to an outside program, which listing a disc never starts. A zip with its central directory
// intact is read from there; one without it (cut short) from its members' own headers, as far as
// they go.
bool CArchiveReader::Open() {
    Close();
    m_problem.Empty();
    m_archive = archive_read_new();
    archive_read_support_filter_gzip(m_archive);
    archive_read_support_filter_bzip2(m_archive);
    archive_read_support_filter_xz(m_archive);
    archive_read_support_filter_lzma(m_archive);
    archive_read_support_filter_zstd(m_archive);
    archive_read_support_filter_compress(m_archive);
    archive_read_support_format_zip(m_archive);
    archive_read_support_format_tar(m_archive);
    archive_read_support_format_7zip(m_archive);
    archive_read_support_format_iso9660(m_archive);
    archive_read_support_format_empty(m_archive);
    // A zip member's name without the UTF-8 mark is in the code page the format prescribes. A
    // library without that conversion keeps the bytes as they are.
    archive_read_set_options(m_archive, "zip:hdrcharset=CP437");
    int opened;
    if (m_data) {
        opened = archive_read_open_memory(m_archive, m_data->data(), m_data->size());
    } else {
        if (m_file.Open(m_path, true) != CInputFile::kOpened) {
            Fail(m_file.Failed() ? m_file.Reason() : CString("it is not a regular file"));
            return false;
        }
        int64_t end = 0, start = 0;
        m_fileSize = m_file.Seek(0, CInputFile::kFromEnd, end) ? end : 0;
        m_file.Seek(0, CInputFile::kFromStart, start);
        m_buffer.resize(kBlock);
        m_nBlock = kBlock;
        archive_read_set_callback_data(m_archive, this);
        archive_read_set_read_callback(m_archive, Callbacks::Read);
        archive_read_set_seek_callback(m_archive, Callbacks::Seek);
        archive_read_set_skip_callback(m_archive, Callbacks::Skip);
        opened = archive_read_open1(m_archive);
    }
    if (opened != ARCHIVE_OK) {
        Fail(archive_error_string(m_archive));
        return false;
    }
    return true;
}

void CArchiveReader::Close() {
    if (m_archive)
        archive_read_free(m_archive);
    m_archive = nullptr;
    m_file.Close();
}

bool CArchiveReader::ReadHeaders(const std::function<bool()>& stop) {
    const CArchiveNames names;
    m_members.clear();
    m_kind = kOther;
    if (!Open())
        return false;
    archive_entry* entry = nullptr;
    int result;
    while ((result = archive_read_next_header(m_archive, &entry)) == ARCHIVE_OK ||
           result == ARCHIVE_WARN) {
        m_members.push_back(Describe(entry, KindOf(archive_format(m_archive)) == kIso));
        // Only headers are read: a zip's members are stepped over, a compressed tar's are read
        // through by the decompressor and thrown away.
        if (archive_read_data_skip(m_archive) != ARCHIVE_OK) {
            result = ARCHIVE_FATAL;
            break;
        }
        if (stop && stop()) {
            result = ARCHIVE_EOF;
            break;
        }
    }
    m_kind = KindOf(archive_format(m_archive));
    // Before the first header the archive's kind was not even recognised.
    const bool nothing = result != ARCHIVE_EOF && m_members.empty();
    if (result != ARCHIVE_EOF)
        Fail(archive_error_string(m_archive));
    Close();
    return !nothing;
}

CArchiveReader::Member CArchiveReader::Describe(archive_entry* entry, bool image) {
    Member member;
    member.name = CArchiveNames::Name(entry, image);
    const auto type = archive_entry_filetype(entry);
    member.isDirectory = type == AE_IFDIR;
    member.isLink = type == AE_IFLNK;
    member.encrypted = archive_entry_is_encrypted(entry) != 0;
    member.sizeKnown = archive_entry_size_is_set(entry) != 0;
    member.size = member.sizeKnown ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
    member.timeKnown = archive_entry_mtime_is_set(entry) != 0;
    if (member.timeKnown)
        member.time = CTime(archive_entry_mtime(entry));
    return member;
}

CArchiveReader::Kind CArchiveReader::KindOf(int format) {
    switch (format & ARCHIVE_FORMAT_BASE_MASK) {
        case ARCHIVE_FORMAT_ZIP:
            return kZip;
        case ARCHIVE_FORMAT_TAR:
            return kTar;
        case ARCHIVE_FORMAT_7ZIP:
            return k7z;
        case ARCHIVE_FORMAT_ISO9660:
            return kIso;
        default:
            return kOther;
    }
}

bool CArchiveReader::Extract(size_t member, std::string& data, size_t limit) {
    const CArchiveNames names;
    data.clear();
    if (!Open())
        return false;
    archive_entry* entry = nullptr;
    size_t index = 0;
    bool found = false;
    while (!found && archive_read_next_header(m_archive, &entry) == ARCHIVE_OK)
        found = index++ == member || archive_read_data_skip(m_archive) != ARCHIVE_OK;
    if (!found || index != member + 1) {
        Fail(archive_error_string(m_archive));
        Close();
        return false;
    }
    char block[kBlock];
    la_ssize_t n;
    while ((n = archive_read_data(m_archive, block, sizeof block)) > 0) {
        if (data.size() + static_cast<size_t>(n) > limit) {
            Fail("it is too large to be opened inside the archive");
            Close();
            return false;
        }
        data.append(block, static_cast<size_t>(n));
    }
    if (n < 0)
        Fail(archive_error_string(m_archive));
    Close();
    return n == 0;
}

void CArchiveReader::Fail(const CString& why) {
    m_problem = why.IsEmpty() ? CString("it could not be read as an archive") : why;
}
