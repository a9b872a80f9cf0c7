// Form1's copy of the program into the system directory, as a screen saver (no display needed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "tests/support/temp_folder.h"
#include "toolkit/errors.h"
#include "viewer/Form1.h"

namespace {

using namespace win32;
using namespace orv_test;
namespace fs = std::filesystem;
using platform::Backend;
using platform::ScopedOverride;

std::string module_file;  // what GetModuleFileNameA reports while the test runs

DWORD fake_module_file(void*, char* buffer, DWORD size) {
    if (buffer == nullptr || size <= module_file.size()) return 0;
    std::memcpy(buffer, module_file.c_str(), module_file.size() + 1);
    return static_cast<DWORD>(module_file.size());
}

std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Install, CopiesTheProgramIntoTheSystemDirectoryAsScr) {
    TempFolder temp;
    const fs::path program = temp.path / "Tools";
    const fs::path system = temp.path / "SYSTEM32";
    // A name of this run, so that a copy to the root of the file system would be seen.
    const std::string name = "orv-install-" + std::to_string(getpid());
    ScopedOverride module(&Backend::GetModuleFileNameA, fake_module_file);
    ScopedEnv system_env("ORVELANTO_SYSTEM_DIR", system.string());

    struct Case {
        const char* label;
        std::string running;                                     // the program file's name
        std::vector<std::pair<std::string, std::string>> files;  // in the program's folder
        std::optional<std::string> old_target;                   // a .scr there before
        std::optional<std::string> system_dir;                   // when not the usual one
        int error;                                               // 0: none
        std::string target;                                      // the .scr afterwards
    };
    const std::string exe = name + ".exe";
    const std::string long_dir = (temp.path / std::string(150, 'd')).string();
    const Case cases[] = {
        {"a plain copy", exe, {{exe, "program"}}, std::nullopt, std::nullopt, 0, "program"},
        {"an older copy is replaced", exe, {{exe, "new program"}}, std::string("old"), std::nullopt, 0, "new program"},
        {"run from another extension",
         name + ".bin",
         {{exe, "the exe"}, {name + ".bin", "the bin"}},
         std::nullopt,
         std::nullopt,
         0,
         "the exe"},
        {"no .exe to copy",
         name + ".bin",
         {{name + ".bin", "the bin"}},
         std::string("old"),
         std::nullopt,
         toolkit::ERR_FILE_NOT_FOUND,
         "old"},
        {"no system directory",
         exe,
         {{exe, "program"}},
         std::nullopt,
         std::string("relative"),
         toolkit::ERR_PATH_NOT_FOUND,
         "<missing>"},
        {"a system directory too long for the buffer",
         exe,
         {{exe, "program"}},
         std::nullopt,
         long_dir,
         toolkit::ERR_PATH_NOT_FOUND,
         "<missing>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(program);
        fs::remove_all(system);
        for (const auto& [file, content] : c.files) write_file(program / file, content);
        if (c.old_target) write_file(system / (name + ".scr"), *c.old_target);
        module_file = (program / c.running).string();
        system_env.set(c.system_dir.value_or(system.string()));
        int error = 0;
        try {
            form1().ekran_koruyucu_yap();
        } catch (const toolkit::Error& e) {
            error = e.number();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(read_file(system / (name + ".scr")), c.target);
        // Nothing else lands in the system directory, and nothing at the root of the file system.
        if (c.target != "<missing>") {
            EXPECT_EQ(files_in(system), std::vector<std::string>{name + ".scr"});
        }
        EXPECT_FALSE(fs::exists("/" + name + ".scr"));
        EXPECT_FALSE(fs::exists(fs::path(long_dir) / (name + ".scr")));
    }
}

}  // namespace
