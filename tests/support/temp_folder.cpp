/*
 * ScopedEnv saves a variable's previous value, or its absence, and restores it when it is
 * destroyed. TempDrive creates its folders and then points its variable at the drive. The file
 * helpers read or write whole files in binary mode.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace orv_test {

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // An absent variable is saved as nullopt, so the destructor unsets it instead of leaving the
    // test's value behind.
    if (const char* old = ::getenv(name)) saved_ = old;
    set(value);
}

ScopedEnv::~ScopedEnv() { set(saved_); }

void ScopedEnv::set(const std::optional<std::string>& value) {
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

TempDrive::TempDrive() {
    fs::create_directory(root);
    // The replace option sets exactly owner read, write and execute (0700), whatever the umask
    // gave.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directory(outside);
    drive_variable_.set(root.string());
}

void TempDrive::use_root(const fs::path& other) { drive_variable_.set(other.string()); }

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const fs::path& file, const std::string& content) {
    std::error_code ec;
    // The error-code overload keeps create_directories from throwing, so only the open and the
    // write that follow decide the outcome.
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace orv_test
