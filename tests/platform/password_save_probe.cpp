// Saves a password as the change dialog does: password-save-probe <file> <password>. Status 0 when it
// was saved; 1 with the reason on stderr when not.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/password_store.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string why;
    if (platform::PasswordStore(argv[1]).store(argv[2], std::strlen(argv[2]), &why)) return 0;
    std::fprintf(stderr, "%s %s\n", argv[1], why.c_str());
    return 1;
}
