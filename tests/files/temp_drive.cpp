/*
 * Makes the test's folder with mkdtemp, with a drive folder c and a sibling folder outside inside
 * it, and points $ORVELANTO_DRIVE_C at the drive; use_root can point it elsewhere later. The
 * destructor unsets the variable, gives owner permissions back to every real folder so remove_all
 * can get through, and then deletes the whole tree. read_all and write_all move raw bytes with no
 * newline translation.
 */
#include "temp_drive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace orv_test {

TempDrive::TempDrive() {
    std::string pattern = (fs::temp_directory_path() / "orv-drive-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so the pattern must be a writable buffer; on failure
    // nothing has been made yet.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    base = pattern;
    root = base / "c";
    outside = base / "outside";
    fs::create_directory(root);
    // replace rather than add, so the drive is exactly 0700 whatever the umask left.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory(outside);
    ::setenv("ORVELANTO_DRIVE_C", root.c_str(), 1);
}

void TempDrive::use_root(const fs::path& other) { ::setenv("ORVELANTO_DRIVE_C", other.c_str(), 1); }

TempDrive::~TempDrive() {
    ::unsetenv("ORVELANTO_DRIVE_C");
    std::error_code ec;
    // A test may have taken the write permission away; give it back so everything can go.
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Links are skipped, so the loop never changes permissions on anything a link points to
        // outside base.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(base, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(base, ec);
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_all(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace orv_test
