// File statements. Paths are the program's own: "C:\Sembrid\x.com" names a file below the folder that
// stands for drive C: (see win32::GetDriveRootA); any other path is a host path, with '\' taken as '/'.
// Below drive C: no symbolic link is ever followed: a link in the path is refused with an error.
// Every failure raises toolkit::Error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace toolkit {

// The host path for a program path; raises ERR_PATH_NOT_FOUND when drive C: has no usable folder.
std::string host_path(const std::string& path);

int FreeFile();                                         // the lowest file number not in use, from 1
void OpenForBinaryRead(int file_number, const std::string& path);
// Reads up to `size` bytes at the 1-based byte `position` (0: the current position) and moves the current
// position past them. A read past the end of the file fills what it can and leaves the rest as it was;
// that is no error. Returns the number of bytes read.
std::size_t Get(int file_number, std::int64_t position, void* buffer, std::size_t size);
void Close(int file_number);
// Removes a file (a link at the path is removed, never followed). Below a drive it also removes what a
// killed SavePicture or FileCopy of that file left under its temporary name, even when the file itself
// is not there (which still raises ERR_FILE_NOT_FOUND).
void Kill(const std::string& path);
void MkDir(const std::string& path);  // mode 0700
void RmDir(const std::string& path);  // only an empty folder
void FileCopy(const std::string& source, const std::string& target);

}  // namespace toolkit
