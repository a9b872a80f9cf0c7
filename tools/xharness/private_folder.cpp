#include "tools/xharness/private_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

namespace xharness {

namespace {

fs::path make_folder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make the folder " + pattern + ": " + std::strerror(errno));
    return pattern;
}

}  // namespace

PrivateFolder::PrivateFolder(const std::string& prefix) : path(make_folder(prefix)) {}

PrivateFolder::~PrivateFolder() {
    std::error_code ec;
    // The write permission may have been taken away somewhere; give it back so everything can go. A link
    // is neither followed nor changed (remove_all removes the link itself).
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path, ec);
}

}  // namespace xharness
