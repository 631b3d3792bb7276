#include "CReadAheadQueue.h"

#include <algorithm>
#include <cassert>
#include <unordered_map>

bool CReadAheadQueue::IsBelow(std::string_view path, std::string_view ancestor) {
    return path.size() > ancestor.size() && path.substr(0, ancestor.size()) == ancestor;
}

void CReadAheadQueue::Begin(std::string_view root, char separator) {
    Clear();
    m_root.assign(root);
    m_separator = separator;
}

void CReadAheadQueue::Clear() {
    for (const std::shared_ptr<Item>& item : m_queue) Drop(*item);
    Erase(m_queue.size());
    m_awaited.reset();
    m_root.clear();
    assert(Consistent());
}

std::shared_ptr<CReadAheadQueue::Item> CReadAheadQueue::NewItem(std::string path, bool wantLength,
                                                                bool wantTime) const {
    auto item = std::make_shared<Item>();
    item->m_path = std::move(path);
    item->m_wantLength = wantLength;
    item->m_wantTime = wantTime;
    return item;
}

// Takes an item out of the reckoning; it leaves the queue right after. A reader still reading it
// throws its chunk away when it is done.
void CReadAheadQueue::Drop(Item& item) {
    if (item.m_guessed)
        m_guessed--;
    item.m_guessed = false;
    if (item.m_state != Item::kQueued)
        m_ahead--;
    if (item.m_chunk)
        m_bytes -= item.m_chunk->Bytes();
    item.m_chunk.reset();
    item.m_origin.reset();
    item.m_dropped = true;
}

// The queue is changed only here and in Trim, which keep m_queued: no item before it is queued,
// so that the next one to read is found without going over them again.
void CReadAheadQueue::Erase(size_t count) {
    m_queue.erase(m_queue.begin(), m_queue.begin() + count);
    m_queued -= std::min(m_queued, count);
}

void CReadAheadQueue::Insert(size_t at, const std::vector<std::shared_ptr<Item>>& items) {
    m_queue.insert(m_queue.begin() + at, items.begin(), items.end());
    if (at <= m_queued)
        m_queued = at;
}

// Plans and guesses kept at most: those the walk needs last are forgotten first, and read by the
// walk itself, so that a directory of a million subdirectories costs no second list of paths.
void CReadAheadQueue::Trim() {
    while (m_queue.size() > m_limits.queued) {
        Drop(*m_queue.back());
        m_queue.pop_back();
    }
    m_queued = std::min(m_queued, m_queue.size());
}

size_t CReadAheadQueue::Plan(const CStringList& directories, bool wantLength, bool wantTime) {
    // The guesses at the front of the queue lie below the directory the walk has just read, in
    // the file system's order: the walk plans them in that order unless it sorts, so each is
    // looked for where the last one ended first.
    size_t guesses = 0;
    while (guesses < m_queue.size() && m_queue[guesses]->m_guessed) guesses++;
    std::unordered_map<std::string_view, size_t> guessed;
    std::vector<bool> kept(guesses, false);
    std::vector<std::shared_ptr<Item>> front;
    size_t expected = 0, added = 0;
    for (size_t k = 0; k < directories.GetCount(); k++) {
        const std::string_view full = directories.GetAt(k);
        if (!IsBelow(full, m_root))
            continue;
        const std::string_view path = full.substr(m_root.size());
        if (path.size() >= m_limits.pathLength)
            continue;
        size_t at = expected;
        if (at >= guesses || kept[at] || m_queue[at]->m_path != path) {
            if (guessed.empty())
                for (size_t g = 0; g < guesses; g++) guessed.emplace(m_queue[g]->m_path, g);
            auto found = guessed.find(path);
            at = found == guessed.end() || kept[found->second] ? guesses : found->second;
        }
        if (at == guesses) {
            front.push_back(NewItem(std::string(path), wantLength, wantTime));
            added++;
            continue;
        }
        // The guess, and the guesses below it, which follow it.
        m_queue[at]->m_guessed = false;
        m_guessed--;
        do {
            kept[at] = true;
            front.push_back(m_queue[at]);
        } while (++at < guesses && IsBelow(m_queue[at]->m_path, path));
        expected = at;
    }
    for (size_t k = 0; k < guesses; k++)
        if (!kept[k])
            Drop(*m_queue[k]);
    // What is left behind the guesses keeps its place before m_queued; in front, the first
    // item that waits to be read is looked for among the new ones.
    size_t queued = front.size() + (m_queued > guesses ? m_queued - guesses : 0);
    for (size_t k = 0; k < front.size(); k++)
        if (front[k]->m_state == Item::kQueued) {
            queued = k;
            break;
        }
    Erase(guesses);
    Insert(0, front);
    m_queued = queued;
    Trim();
    assert(Consistent());
    return added;
}

// Gives back the ready chunk that the walk needs last, provided it lies behind the next item to
// read: the directory is read again when its turn comes.
bool CReadAheadQueue::Evict() {
    for (size_t k = m_queue.size(); k-- > m_queued + 1;) {
        Item& item = *m_queue[k];
        if (item.m_state != Item::kReady)
            continue;
        if (item.m_chunk)
            m_bytes -= item.m_chunk->Bytes();
        item.m_chunk.reset();
        item.m_state = Item::kQueued;
        m_ahead--;
        return true;
    }
    return false;
}

// When the bytes run out, a chunk the walk needs later gives way; when the count does, the
// readers wait, since giving way there would only have the same directories read twice.
std::shared_ptr<CReadAheadQueue::Item> CReadAheadQueue::Start(std::shared_ptr<Origin>& origin) {
    origin.reset();
    if (m_ahead >= m_limits.ahead)
        return nullptr;
    while (m_queued < m_queue.size() && m_queue[m_queued]->m_state != Item::kQueued) m_queued++;
    if (m_queued == m_queue.size())
        return nullptr;
    while (m_bytes >= m_limits.bytes)
        if (!Evict())
            return nullptr;
    std::shared_ptr<Item> item = m_queue[m_queued++];
    item->m_state = Item::kReading;
    m_ahead++;
    origin = std::move(item->m_origin);
    assert(Consistent());
    return item;
}

// Where an item is: most often just before the first one queued, since the readers take the
// items in their order.
size_t CReadAheadQueue::Find(const Item& item) const {
    for (size_t k = std::min(m_queued, m_queue.size()); k-- > 0;)
        if (m_queue[k].get() == &item)
            return k;
    for (size_t k = m_queued; k < m_queue.size(); k++)
        if (m_queue[k].get() == &item)
            return k;
    return m_queue.size();
}

// Queues the subdirectories of a directory just read right after it, as the walk would enter
// them if it lists them in the file system's order.
size_t CReadAheadQueue::Guess(Item& item, const std::vector<std::string_view>& subdirectories,
                              const std::shared_ptr<Origin>& origin) {
    item.m_guessesQueued = true;
    const size_t at = Find(item);
    std::vector<std::shared_ptr<Item>> guesses;
    for (std::string_view name : subdirectories) {
        if (m_guessed + guesses.size() >= m_limits.guessed)
            break;
        if (item.m_path.size() + name.size() + 1 >= m_limits.pathLength)
            continue;
        std::string path;
        path.reserve(item.m_path.size() + name.size() + 1);
        path.append(item.m_path).append(name).push_back(m_separator);
        auto guess = NewItem(std::move(path), item.m_wantLength, item.m_wantTime);
        guess->m_origin = origin;
        guess->m_guessed = true;
        guesses.push_back(std::move(guess));
    }
    m_guessed += guesses.size();
    Insert(at + 1, guesses);
    // Last: making room for the guesses may drop the item itself.
    Trim();
    return guesses.size();
}

size_t CReadAheadQueue::Found(Item& item, const std::vector<std::string_view>& subdirectories,
                              const std::shared_ptr<Origin>& origin) {
    if (item.m_dropped || item.m_guessesQueued)
        return 0;
    const size_t guesses = Guess(item, subdirectories, origin);
    assert(Consistent());
    return guesses;
}

CReadAheadQueue::Finished CReadAheadQueue::Finish(
    Item& item, std::unique_ptr<Chunk> chunk, const std::vector<std::string_view>& subdirectories,
    const std::shared_ptr<Origin>& origin) {
    Finished finished;
    // A dropped item leaves the reading state too, so that nothing waits for it.
    item.m_state = Item::kReady;
    if (!item.m_dropped) {
        if (chunk)
            m_bytes += chunk->Bytes();
        item.m_chunk = std::move(chunk);
        // Read again after its chunk gave way, its guesses are queued already.
        if (item.m_chunk && !item.m_guessesQueued)
            finished.guesses = Guess(item, subdirectories, origin);
    }
    finished.awaited = m_awaited && (m_awaited.get() == &item || m_awaited->m_dropped);
    assert(Consistent());
    return finished;
}

std::vector<
    std::pair<std::shared_ptr<CReadAheadQueue::Item>, std::unique_ptr<CReadAheadQueue::Chunk>>>
CReadAheadQueue::Recheck(size_t count, const std::function<bool(const Chunk&)>& check) {
    std::vector<std::pair<std::shared_ptr<Item>, std::unique_ptr<Chunk>>> taken;
    for (size_t k = 0; k < count && k < m_queue.size(); k++) {
        Item& item = *m_queue[k];
        if (item.m_state != Item::kReady || !item.m_chunk || !check(*item.m_chunk))
            continue;
        m_bytes -= item.m_chunk->Bytes();
        item.m_state = Item::kReading;
        taken.emplace_back(m_queue[k], std::move(item.m_chunk));
    }
    assert(Consistent());
    return taken;
}

bool CReadAheadQueue::Take(std::string_view directory, std::unique_ptr<Chunk>& chunk) {
    chunk.reset();
    m_awaited.reset();
    if (m_queue.empty() || !IsBelow(directory, m_root))
        return true;
    const std::string_view path = directory.substr(m_root.size());
    size_t found = 0;
    while (found < m_queue.size() && m_queue[found]->m_path != path) found++;
    if (found == m_queue.size())
        return true;
    // What was planned before it and is still here, the walk has passed by.
    for (size_t k = 0; k < found; k++) Drop(*m_queue[k]);
    Erase(found);
    Item& item = *m_queue.front();
    if (item.m_state == Item::kReading) {
        m_awaited = m_queue.front();
        assert(Consistent());
        return false;
    }
    if (item.m_chunk)
        m_bytes -= item.m_chunk->Bytes();
    chunk = std::move(item.m_chunk);
    Drop(item);
    Erase(1);
    assert(Consistent());
    return true;
}

bool CReadAheadQueue::Consistent() const {
    size_t ahead = 0, bytes = 0, guessed = 0;
    for (size_t k = 0; k < m_queue.size(); k++) {
        const Item& item = *m_queue[k];
        if (item.m_dropped || (k < m_queued && item.m_state == Item::kQueued))
            return false;
        if (item.m_chunk && item.m_state != Item::kReady)
            return false;
        ahead += item.m_state != Item::kQueued;
        bytes += item.m_chunk ? item.m_chunk->Bytes() : 0;
        guessed += item.m_guessed;
    }
    if (m_awaited && !m_awaited->m_dropped && (m_queue.empty() || m_queue.front() != m_awaited))
        return false;
    return m_queued <= m_queue.size() && ahead == m_ahead && bytes == m_bytes &&
           guessed == m_guessed && ahead <= m_limits.ahead && m_guessed <= m_limits.guessed &&
           m_queue.size() <= m_limits.queued;
}
