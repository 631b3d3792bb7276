#pragma once

#include <cstddef>
#include <memory>
#include <string>

// SHA-256 as the platform's library computes it: OpenSSL's libcrypto on POSIX, BCrypt on
// Windows. Nothing of the algorithm is ours. One object serves one file after another.
class CSha256 {
public:
    static const size_t kLength = 32;

    CSha256();
    ~CSha256();
    CSha256(const CSha256&) = delete;
    CSha256& operator=(const CSha256&) = delete;

    // Begins a new digest; false when the library cannot provide one.
    bool Start();
    bool Add(const void* data, size_t length);
    bool Finish(unsigned char digest[kLength]);
    // Why no digest can be made at all (the library could not be loaded, say); empty otherwise.
    std::string Failure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
