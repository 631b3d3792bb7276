#include "../CSha256.h"

#include <openssl/evp.h>

struct CSha256::Impl {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
};

CSha256::CSha256() : m_impl(new Impl) {}

CSha256::~CSha256() {
    EVP_MD_CTX_free(m_impl->context);
}

bool CSha256::Start() {
    return m_impl->context && EVP_DigestInit_ex(m_impl->context, EVP_sha256(), nullptr) == 1;
}

bool CSha256::Add(const void* data, size_t length) {
    return EVP_DigestUpdate(m_impl->context, data, length) == 1;
}

bool CSha256::Finish(unsigned char digest[kLength]) {
    unsigned int length = 0;
    return EVP_DigestFinal_ex(m_impl->context, digest, &length) == 1 && length == kLength;
}
