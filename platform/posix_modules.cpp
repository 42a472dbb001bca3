// posix_modules.cpp -- platform.h's modules on POSIX: the program's folder,
// whether a file of code may be trusted, dlopen.

#include "platform/platform.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

// /proc/self/exe on Linux; elsewhere the name the program was started by
// (the kernel's AT_EXECFN), made absolute while the working folder is still
// the one it was started in.
std::string program_folder()
{
    char path[PATH_MAX];
    std::string self;
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        self.assign(path, std::size_t(n));
    } else {
#ifdef AT_EXECFN
        static std::string started = [] {
            const char *name = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
            char real[PATH_MAX];
            return name && realpath(name, real) ? std::string(real) : std::string();
        }();
        self = started;
#endif
    }
    std::size_t slash = self.rfind('/');
    if (self.empty() || self[0] != '/' || slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : self.substr(0, slash);
}

std::string trusted_file(const std::string &path, std::string &why)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        why = path + ": " + std::strerror(errno);
        return "";
    }
    // The file and its folder: this user's or root's, written by no one
    // else. The folders above: the same, but a sticky one (/tmp) may be
    // open to all, as no one may move another's folder out of it.
    std::string real = resolved, each = real;
    for (int depth = 0;; depth++) {
        struct stat st;
        if (stat(each.c_str(), &st) != 0) {
            why = each + ": " + std::strerror(errno);
            return "";
        }
        if (st.st_uid != geteuid() && st.st_uid != 0) {
            why = each + " belongs to another user";
            return "";
        }
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(depth >= 2 && (st.st_mode & S_ISVTX))) {
            why = each + " may be written by others";
            return "";
        }
        if (each == "/")
            return real;
        std::size_t slash = each.rfind('/');
        each = slash == 0 ? "/" : each.substr(0, slash);
    }
}

void *load_module(const std::string &path, std::string &error)
{
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char *said = dlerror();
        error = said ? said : path + " cannot be loaded";
        // The loader says a library could not be mapped, not why: under a
        // limit on the address space (ulimit -v) that is want of memory.
        struct rlimit limit;
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            (error.find("map") != std::string::npos || error.find("allocate memory") != std::string::npos))
            error = "out of memory: the address space is limited to " + std::to_string(limit.rlim_cur >> 20) +
                    " MiB (ulimit -v); " + error;
    }
    return module;
}

void *module_symbol(void *module, const char *name)
{
    return dlsym(module, name);
}

const char *module_suffix()
{
    return ".so";
}

}  // namespace platform
