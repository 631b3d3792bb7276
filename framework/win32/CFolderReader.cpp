#include "CFolderReader.h"

#include <windows.h>

#include <cstdint>

#include "CString.h"
#include "SystemPath.h"
#include "Utf16.h"

namespace {

// The largest folder read ahead; a larger one the walk reads itself.
const size_t kMaxChunkBytes = 2 * 1024 * 1024;
const int64_t kTicksPerSecond = 10 * 1000 * 1000;

int64_t Microseconds(const FILETIME& time) {
    return CFolderChunk::TicksOf(time) / 10;
}

// The whole folder at path (ending in "\"); none when it cannot be read in full, is too large to
// be kept ahead, or is empty without even "." and "..": the walk reads such a folder itself and
// finds out why.
std::unique_ptr<CFolderChunk> ReadFolder(const std::string& path, int64_t age) {
    const int64_t began = CFolderChunk::Now() + age * kTicksPerSecond;
    CFolderChunk::Stamps stamps;
    if (!CFolderChunk::ReadStamps(ToSystemPath(CString(path)), stamps))
        return nullptr;
    auto chunk = std::make_unique<CFolderChunk>();
    chunk->Describe(stamps, began);
    const std::wstring pattern = ToSystemPath(CString(path) + "*");
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return nullptr;
    std::string name;
    bool complete = true;
    do {
        FromUtf16(data.cFileName, name);
        chunk->Add(name, CFolderChunk::FactsOf(data));
        if (chunk->Bytes() > kMaxChunkBytes) {
            complete = false;
            break;
        }
    } while (FindNextFileW(find, &data));
    if (complete && GetLastError() != ERROR_NO_MORE_FILES)
        complete = false;
    FindClose(find);
    return complete ? std::move(chunk) : nullptr;
}

}  // namespace

std::shared_ptr<CReadAheadQueue::Origin> CFolderReader::MakeRoot(std::string_view path) {
    auto root = std::make_shared<Root>();
    root->path.assign(path);
    return root;
}

// Handles are not limited as descriptors are; the budget still bounds what is open at once.
size_t CFolderReader::DescriptorLimit() {
    return 4096;
}

// Long paths are read through their long form, as the walk reads them.
size_t CFolderReader::PathLimit() {
    return SIZE_MAX;
}

// Guesses are read by their path below the root as well: a folder handle would not save a
// request.
std::unique_ptr<CReadAheadHost::Chunk> CFolderReader::Read(const CReadAheadQueue::Origin& root,
                                                           const CReadAheadQueue::Origin*,
                                                           const CReadAheadQueue::Item& item,
                                                           int64_t age, CDescriptorBudget& budget) {
    std::unique_ptr<CFolderChunk> chunk =
        ReadFolder(static_cast<const Root&>(root).path + item.Path(), age);
    // The search handle was closed: no chunk keeps one.
    budget.Give();
    return chunk;
}

CReadAheadHost::Sample CFolderReader::Measure(bool times, CDescriptorBudget&) {
    Sample sample;
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 1000000;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    sample.moment =
        now.QuadPart / frequency * 1000000 + now.QuadPart % frequency * 1000000 / frequency;
    FILETIME created, exited, kernel, user;
    if (times && GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        sample.run = Microseconds(kernel) + Microseconds(user);
    return sample;
}

bool CFolderReader::Waited(const Sample& before, const Sample& after) {
    return after.moment - before.moment > kWaitedAfter;
}
