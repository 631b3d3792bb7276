#include "CMountedVolumes.h"

#include "Utf16.h"
#include "VolumeSerial.h"

namespace {

bool AskSerial(const CString& drive, CString& serial) {
    DWORD number = 0;
    if (!AskVolume(ToUtf16(drive.View()), nullptr, number, nullptr))
        return false;
    serial = SerialText(number);
    return true;
}

}  // namespace

// One lookup, kept by the window until it is forgotten and by its scan until that has ended.
struct CMountedVolumes::Lookup {
    Lister lister;
    Asker asker;
    DWORD limitMs = kLimitMs;
    UINT message = 0;
    // Guarded by the lock: the window to tell, null once the lookup is forgotten; the end.
    SRWLOCK lock = SRWLOCK_INIT;
    HWND window = nullptr;
    bool ended = false;
    std::map<std::string, CString> mounted;
};

// One drive's question, kept by its thread and by the scan; the scan reads the answer only once
// the thread has ended.
struct CMountedVolumes::Question {
    Asker asker;
    CString drive;
    CString serial;
    bool mounted = false;
};

CMountedVolumes::CMountedVolumes(UINT message) : m_nMessage(message) {}

CMountedVolumes::~CMountedVolumes() {
    Stop();
}

void CMountedVolumes::Start(HWND window) {
    Stop();
    auto lookup = std::make_shared<Lookup>();
    lookup->lister = m_lister ? m_lister : DriveRoots;
    lookup->asker = m_asker ? m_asker : AskSerial;
    lookup->limitMs = m_nLimitMs;
    lookup->message = m_nMessage;
    lookup->window = window;
    m_pLookup = lookup;
    auto* held = new std::shared_ptr<Lookup>(lookup);
    if (HANDLE thread = CreateThread(nullptr, 0, Scan, held, 0, nullptr)) {
        CloseHandle(thread);
        return;
    }
    // Without a thread no drive is asked: the lookup ends at once, having found none.
    delete held;
    lookup->ended = true;
    PostMessageW(window, m_nMessage, 0, 0);
}

void CMountedVolumes::Stop() {
    if (!m_pLookup)
        return;
    AcquireSRWLockExclusive(&m_pLookup->lock);
    m_pLookup->window = nullptr;
    ReleaseSRWLockExclusive(&m_pLookup->lock);
    m_pLookup.reset();
}

bool CMountedVolumes::Take() {
    if (!m_pLookup)
        return false;
    AcquireSRWLockExclusive(&m_pLookup->lock);
    const bool ended = m_pLookup->ended;
    if (ended)
        m_mounted = std::move(m_pLookup->mounted);
    ReleaseSRWLockExclusive(&m_pLookup->lock);
    if (ended)
        m_pLookup.reset();
    return ended;
}

bool CMountedVolumes::Find(const CString& serial, CString& mountPoint) const {
    const auto found = m_mounted.find(std::string(serial.View()));
    if (serial.IsEmpty() || found == m_mounted.end())
        return false;
    mountPoint = found->second;
    return true;
}

// Asks every drive at once and waits for each until the limit, counted from the start: a drive
// that answers later is not heard. Two drives of one serial (a folder given a letter of its own)
// are known by the first.
DWORD WINAPI CMountedVolumes::Scan(LPVOID parameter) {
    const std::unique_ptr<std::shared_ptr<Lookup>> held(
        static_cast<std::shared_ptr<Lookup>*>(parameter));
    Lookup& lookup = **held;
    std::vector<std::shared_ptr<Question>> questions;
    std::vector<HANDLE> threads;
    for (const CString& drive : lookup.lister()) {
        auto question = std::make_shared<Question>();
        question->asker = lookup.asker;
        question->drive = drive;
        auto* asked = new std::shared_ptr<Question>(question);
        HANDLE thread = CreateThread(nullptr, 0, Ask, asked, 0, nullptr);
        if (!thread) {
            delete asked;
            continue;
        }
        questions.push_back(question);
        threads.push_back(thread);
    }
    const ULONGLONG deadline = GetTickCount64() + lookup.limitMs;
    std::map<std::string, CString> mounted;
    for (size_t i = 0; i < threads.size(); i++) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        const Question& question = *questions[i];
        if (WaitForSingleObject(threads[i], left) == WAIT_OBJECT_0 && question.mounted)
            mounted.emplace(std::string(question.serial.View()), question.drive);
        CloseHandle(threads[i]);
    }
    AcquireSRWLockExclusive(&lookup.lock);
    lookup.mounted = std::move(mounted);
    lookup.ended = true;
    if (lookup.window)
        PostMessageW(lookup.window, lookup.message, 0, 0);
    ReleaseSRWLockExclusive(&lookup.lock);
    return 0;
}

DWORD WINAPI CMountedVolumes::Ask(LPVOID parameter) {
    const std::unique_ptr<std::shared_ptr<Question>> held(
        static_cast<std::shared_ptr<Question>*>(parameter));
    Question& question = **held;
    question.mounted = question.asker(question.drive, question.serial);
    return 0;
}
