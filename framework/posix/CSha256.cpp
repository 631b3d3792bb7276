#include "../CSha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

// libcrypto is loaded when an object is made, not when the program starts: the loader's work on
// so large a library (thousands of relocations, a few milliseconds) would otherwise be paid by
// every listing, with checksums or without. The package still depends on it.
#define QUORVEL_TEXT(x) #x
#define QUORVEL_SONAME(version) "libcrypto.so." QUORVEL_TEXT(version)

struct CSha256::Impl {
    void* library = dlopen(QUORVEL_SONAME(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
    std::string failure = library ? "" : dlerror();
    decltype(&EVP_MD_CTX_new) mdContextNew = Find<decltype(&EVP_MD_CTX_new)>("EVP_MD_CTX_new");
    decltype(&EVP_MD_CTX_free) mdContextFree = Find<decltype(&EVP_MD_CTX_free)>("EVP_MD_CTX_free");
    decltype(&EVP_sha256) sha256 = Find<decltype(&EVP_sha256)>("EVP_sha256");
    decltype(&EVP_DigestInit_ex) init = Find<decltype(&EVP_DigestInit_ex)>("EVP_DigestInit_ex");
    decltype(&EVP_DigestUpdate) update = Find<decltype(&EVP_DigestUpdate)>("EVP_DigestUpdate");
    decltype(&EVP_DigestFinal_ex) finish =
        Find<decltype(&EVP_DigestFinal_ex)>("EVP_DigestFinal_ex");
    EVP_MD_CTX* context = Usable() ? mdContextNew() : nullptr;

    template <class Function>
    Function Find(const char* name) {
        void* found = library ? dlsym(library, name) : nullptr;
        if (library && !found && failure.empty())
            failure = dlerror();
        return reinterpret_cast<Function>(found);
    }
    bool Usable() const {
        return mdContextNew && mdContextFree && sha256 && init && update && finish;
    }
    ~Impl() {
        if (context)
            mdContextFree(context);
        if (library)
            dlclose(library);
    }
};

CSha256::CSha256() : m_impl(new Impl) {}

CSha256::~CSha256() = default;

bool CSha256::Start() {
    return m_impl->context && m_impl->init(m_impl->context, m_impl->sha256(), nullptr) == 1;
}

bool CSha256::Add(const void* data, size_t length) {
    return m_impl->update(m_impl->context, data, length) == 1;
}

bool CSha256::Finish(unsigned char digest[kLength]) {
    unsigned int length = 0;
    return m_impl->finish(m_impl->context, digest, &length) == 1 && length == kLength;
}

std::string CSha256::Failure() const {
    return m_impl->failure;
}
