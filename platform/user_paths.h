// Per-user paths and private folders, for the files the platform keeps: drive C:, the system directory,
// the registry file and the password file (files_posix.cpp).
#pragma once

#include <string>

namespace platform {

// A per-user path: $<env_name>, else $<xdg_env> (~/<home_default> when that is unset or relative), then
// "/orvelanto/<leaf>". Only absolute paths count: "" when there is none.
std::string user_path(const char* env_name, const char* xdg_env, const char* home_default, const char* leaf);
// Makes the folder (mode 0700 for each part it makes) and checks that it is a real folder of this user, no
// symbolic link, that no one else may write into. False when it is not.
bool private_folder(const std::string& path);
// The same folder, made and checked as private_folder does, opened for reading and for work inside it
// (openat, unlinkat, renameat). -1 when it cannot serve, with `*why` saying why ("its mode 0777 lets
// others in").
int open_private_folder(const std::string& path, std::string* why);

}  // namespace platform
