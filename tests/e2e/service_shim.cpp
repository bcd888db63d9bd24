// Preloaded into the program by the storage tests, in place of the workspace service's answer to
// "evict": an item that carries "user.test.unverified" has no verified durable replica, so the
// request fails with EBUSY. Every other write goes through unchanged.
#include <dlfcn.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

extern "C" int lsetxattr(char const* path, char const* name, void const* value, size_t size, int flags)
{
    using Setter = int (*)(char const*, char const*, void const*, size_t, int);
    static auto const next = reinterpret_cast<Setter>(dlsym(RTLD_NEXT, "lsetxattr"));
    if (std::strcmp(name, "user.zarn.availability-control") == 0 && size == 5 && std::memcmp(value, "evict", 5) == 0) {
        char flag[8];
        if (lgetxattr(path, "user.test.unverified", flag, sizeof flag) >= 0) {
            errno = EBUSY;
            return -1;
        }
    }
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(path, name, value, size, flags);
}
