/*
 * Computes SHA-256 through Windows BCrypt. The constructor opens the provider, Start makes a fresh
 * hash object, Add feeds data, and Finish writes the digest and frees the object. Start must come
 * before each file's Add and Finish calls.
 */
#include "../CSha256.h"

#include <windows.h>
#include <bcrypt.h>

// The algorithm is opened once per object; a hash object is made for every file, as Windows 7
// cannot reuse one.
struct CSha256::Impl {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;

    void EndHash() {
        if (hash)
            BCryptDestroyHash(hash);
        hash = nullptr;
    }
};

CSha256::CSha256() : m_impl(new Impl) {
    // The handle is reset on failure, so Failure and Start see that no provider exists.
    if (BCryptOpenAlgorithmProvider(&m_impl->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        m_impl->algorithm = nullptr;
}

std::string CSha256::Failure() const {
    return m_impl->algorithm ? "" : "the system provides no SHA-256";
}

CSha256::~CSha256() {
    m_impl->EndHash();
    if (m_impl->algorithm)
        BCryptCloseAlgorithmProvider(m_impl->algorithm, 0);
}

bool CSha256::Start() {
    m_impl->EndHash();
    // Any earlier hash object is destroyed first, so a Start after an unfinished hash does not
    // leak it.
    return m_impl->algorithm &&
           BCryptCreateHash(m_impl->algorithm, &m_impl->hash, nullptr, 0, nullptr, 0, 0) == 0;
}

// BCrypt takes at most 4 GiB at once.
bool CSha256::Add(const void* data, size_t length) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        // Data is fed in pieces of at most 1 GiB, well within a ULONG.
        const ULONG n = static_cast<ULONG>(length < 0x40000000 ? length : 0x40000000);
        if (BCryptHashData(m_impl->hash, const_cast<PUCHAR>(bytes), n, 0) != 0)
            return false;
        bytes += n;
        length -= n;
    }
    return true;
}

bool CSha256::Finish(unsigned char digest[kLength]) {
    const bool done = BCryptFinishHash(m_impl->hash, digest, kLength, 0) == 0;
    m_impl->EndHash();
    return done;
}
