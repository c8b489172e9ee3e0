/*
 * Binds the needed libsodium functions at run time and keeps the outcome of the first attempt, so
 * that a failed load is not tried again.
 */
#include "updater/Sodium.h"

#include <QtGlobal>
#include <dlfcn.h>

namespace {
template <typename Function> bool find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const Sodium* load()
{
    // Static, because callers keep a pointer to it. The library stays open after success, since
    // these function pointers lead into it.
    static Sodium sodium;
    void* library = dlopen(PLATTERLY_SODIUM_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qWarning("Platterly: no update can be verified: %s", dlerror());
        return nullptr;
    }
    decltype(&::sodium_init) init = nullptr;
    // init() runs only when all the symbols were found. It returns 1 when the library was already
    // initialised, so only a negative result is a failure.
    if (!find(library, "sodium_init", init) ||
        !find(library, "crypto_hash_sha256_init", sodium.hashInit) ||
        !find(library, "crypto_hash_sha256_update", sodium.hashUpdate) ||
        !find(library, "crypto_hash_sha256_final", sodium.hashFinal) ||
        !find(library, "crypto_sign_verify_detached", sodium.verifyDetached) || init() < 0) {
        qWarning("Platterly: no update can be verified: %s is not a usable libsodium",
                 PLATTERLY_SODIUM_FILE);
        return nullptr;
    }
    return &sodium;
}
} // namespace

const Sodium* Sodium::get()
{
    static const Sodium* const loaded = load();
    return loaded;
}
