// EkranKoruYordam's registry text and password flag over a registry file, and Form1's copy of the program
// into the system directory (no display needed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/replaced.h"
#include "tests/support/temp_folder.h"
#include "platform/backend.h"
#include "shell/EkranKoruYordamHost.h"
#include "toolkit/errors.h"
#include "viewer/Form1.h"

namespace {

using namespace win32;
using namespace orv_test;
namespace fs = std::filesystem;
using platform::Backend;
using platform::ScopedOverride;

// ---- Counting the registry calls ----

struct Calls {
    int opens = 0;
    int closes = 0;
    std::set<HKEY> open_keys;  // opened and not closed yet
};
// Global because the counting functions are plain function pointers in the backend table and
// cannot capture; each test or case resets it with calls = {}.
Calls calls;
// The functions the replacements stand in front of, so the counters can pass each call on and the
// registry file is still really read.
decltype(Backend::RegOpenKeyExA) real_open = nullptr;
decltype(Backend::RegCloseKey) real_close = nullptr;

// Counts every open attempt, failed ones too, but records the key only on success, so open_keys
// holds exactly the keys still waiting for a close.
LONG counting_open(HKEY root, const char* subkey, DWORD options, REGSAM sam, HKEY* key) {
    ++calls.opens;
    const LONG result = real_open(root, subkey, options, sam, key);
    if (result == ERROR_SUCCESS) calls.open_keys.insert(*key);
    return result;
}

// Erasing a key that was never opened changes nothing, so a second close of the same key shows up
// in closes but not in open_keys.
LONG counting_close(HKEY key) {
    ++calls.closes;
    calls.open_keys.erase(key);
    return real_close(key);
}

class HostRoutines : public testing::Test {
protected:
    // The Replaced members are built with the fixture before SetUp runs, so their originals are
    // available here.
    void SetUp() override {
        calls = {};
        real_open = open_.original();
        real_close = close_.original();
    }
    // A registry file of one Desktop key holding `values`; nullopt: no file.
    void registry(const std::optional<std::string>& body) {
        // The old file goes first, so nullopt really leaves no file and the no-file case reads
        // nothing.
        fs::remove(file());
        if (body) write_file(file(), "REGEDIT4\n" + *body + "\n");
    }
    static std::string desktop(const std::string& value_line) {
        return "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n" + value_line;
    }
    fs::path file() const { return temp_.path / "registry.reg"; }

    TempFolder temp_;
    // Declared after temp_, so the folder exists before the variable names a file in it, and the
    // variable is put back before the folder is removed.
    ScopedEnv env_{"ORVELANTO_REGISTRY_FILE", (temp_.path / "registry.reg").string()};
    // While the fixture lives, every registry open and close in the program passes through the
    // counters.
    orv_test::Replaced<&Backend::RegOpenKeyExA> open_{counting_open};
    orv_test::Replaced<&Backend::RegCloseKey> close_{counting_close};
};

TEST_F(HostRoutines, ReadsThePasswordFlagAsText) {
    const std::string use = "\"ScreenSaveUsePassword\"=";
    struct Case {
        const char* label;
        std::optional<std::string> body;
        std::string text;
        bool required;
    };
    // A flag is required when its text reads as a non-zero number: "1", "001", "100", " 1 2" and
    // "&H10" count; "000", "yes" and empty text do not. 254 characters plus the NUL fit, 255 plus
    // the NUL (256) give nothing; raw bytes lose their last byte, so three bytes give two
    // characters.
    const Case cases[] = {
        {"the string 1", desktop(use + "\"1\""), "1", true},
        {"the string 0", desktop(use + "\"0\""), "0", false},
        {"DWORD 1", desktop(use + "dword:00000001"), "001", true},
        {"DWORD 0", desktop(use + "dword:00000000"), "000", false},
        {"DWORD 1000, cut to three characters", desktop(use + "dword:000003e8"), "100", true},
        {"a DWORD of one byte", desktop(use + "hex(4):01"), "", false},
        {"missing", desktop("\"OtherValue\"=\"1\""), "", false},
        {"255 bytes with the NUL", desktop(use + "\"" + std::string(254, 'a') + "\""), std::string(254, 'a'), false},
        {"256 bytes with the NUL", desktop(use + "\"" + std::string(255, 'a') + "\""), "", false},
        {"raw 3 bytes", desktop(use + "hex:41,42,43"), "AB", false},
        {"raw digits", desktop(use + "hex:31,32,33"), "12", true},
        {"no data at all", desktop(use + "hex:"), "", false},
        {"blanks inside the number", desktop(use + "\" 1 2\""), " 1 2", true},
        {"hexadecimal", desktop(use + "\"&H10\""), "&H10", true},
        {"no number", desktop(use + "\"yes\""), "yes", false},
        {"names in another case", "[hkey_current_user\\CONTROL PANEL\\desktop]\n\"screensaveusepassword\"=\"1\"", "1", true},
        {"a line not understood after it", desktop(use + "\"1\"\nnot a registry line"), "1", true},
        {"a line not understood before it", desktop("not a registry line\n" + use + "\"1\""), "1", true},
        {"deleted after it was set", desktop(use + "\"1\"\n" + use + "-"), "", false},
        {"its key deleted after it was set", desktop(use + "\"1\"\n[-HKEY_CURRENT_USER\\Control Panel]"), "", false},
        {"no file", std::nullopt, "", false},
    };
    // The counters are not reset between cases, so the check after the loop covers the keys of
    // every query in the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        registry(c.body);
        EXPECT_EQ(EkranKoruYordam::query_registry_text(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaveUsePassword"),
                  c.text);
        EXPECT_EQ(EkranKoruYordam::password_required(), c.required);
    }
    // Every key that was opened was closed again.
    EXPECT_TRUE(calls.open_keys.empty());
}

TEST_F(HostRoutines, TouchesTheRegistryOnlyForThePredefinedRoots) {
    // One file holds K under three roots; HKEY_LOCAL_MACHINE has no K, so it is opened once and
    // gives empty text.
    registry("[HKEY_CURRENT_USER\\K]\n\"V\"=\"cu\"\n[HKEY_DYN_DATA\\K]\n\"V\"=\"dyn\"\n[HKEY_CLASSES_ROOT\\K]\n\"V\"=\"cr\"");
    struct Case {
        HKEY root;
        std::string text;
        int opens;
    };
    // 0, 0xFFFFFFFF and the values just outside HKEY_CLASSES_ROOT to HKEY_DYN_DATA must give empty
    // text without a single open; each root inside the range is opened exactly once.
    const Case cases[] = {
        {0, "", 0},
        {HKEY_DYN_DATA + 1, "", 0},
        {HKEY_CLASSES_ROOT - 1, "", 0},
        {0xFFFFFFFF, "", 0},
        {HKEY_CLASSES_ROOT, "cr", 1},
        {HKEY_CURRENT_USER, "cu", 1},
        {HKEY_DYN_DATA, "dyn", 1},
        {HKEY_LOCAL_MACHINE, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        // Reset for each case so opens counts this one query only.
        calls = {};
        EXPECT_EQ(EkranKoruYordam::query_registry_text(c.root, "K", "V"), c.text);
        EXPECT_EQ(calls.opens, c.opens);
    }
}

TEST_F(HostRoutines, ClosesTheKeyAfterAFailedReadToo) {
    // Long holds 300 characters, beyond the 255 the read takes, so the read fails after its key
    // was opened.
    registry(desktop("\"Short\"=\"x\"\n\"Long\"=\"" + std::string(300, 'x') + "\""));
    struct Case {
        const char* path;
        const char* name;
        int closes;
    };
    // Every case makes one open attempt; the missing key's open fails and leaves nothing to close.
    const Case cases[] = {
        {"Control Panel\\Desktop", "Short", 1},
        {"Control Panel\\Desktop", "Missing", 1},
        {"Control Panel\\Desktop", "Long", 1},
        {"No\\Such\\Key", "Short", 0},  // nothing was opened
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls = {};
        EkranKoruYordam::query_registry_text(HKEY_CURRENT_USER, c.path, c.name);
        EXPECT_EQ(calls.opens, 1);
        EXPECT_EQ(calls.closes, c.closes);
        EXPECT_TRUE(calls.open_keys.empty());
    }
}

// ---- The copy into the system directory ----

std::string module_file;  // what GetModuleFileNameA reports while the test runs

// Writes the name with its NUL and returns its length without it; returns 0 when the buffer cannot
// hold both, e.g. a 10-character name needs a size of 11 or more.
DWORD fake_module_file(void*, char* buffer, DWORD size) {
    if (buffer == nullptr || size <= module_file.size()) return 0;
    std::memcpy(buffer, module_file.c_str(), module_file.size() + 1);
    return static_cast<DWORD>(module_file.size());
}

// Sorted, and empty for a missing folder, so the comparison does not depend on directory order.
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
    // Both overrides last the whole test; each case only changes what they report.
    ScopedOverride module(&Backend::GetModuleFileNameA, fake_module_file);
    ScopedEnv system_env("ORVELANTO_SYSTEM_DIR", system.string());

    struct Case {
        const char* label;
        std::string running;                                   // the program file's name
        std::vector<std::pair<std::string, std::string>> files;  // in the program's folder
        std::optional<std::string> old_target;                 // a .scr there before
        std::optional<std::string> system_dir;                 // when not the usual one
        int error;                                             // 0: none
        std::string target;                                    // the .scr afterwards
    };
    const std::string exe = name + ".exe";
    const std::string long_dir = (temp.path / std::string(150, 'd')).string();
    // Run as .bin, the .exe beside it is what gets copied; with no .exe the old .scr stays and
    // ERR_FILE_NOT_FOUND is raised; a relative or over-long system directory gives
    // ERR_PATH_NOT_FOUND and no copy.
    const Case cases[] = {
        {"a plain copy", exe, {{exe, "program"}}, std::nullopt, std::nullopt, 0, "program"},
        {"an older copy is replaced", exe, {{exe, "new program"}}, std::string("old"), std::nullopt, 0, "new program"},
        {"run from another extension", name + ".bin", {{exe, "the exe"}, {name + ".bin", "the bin"}}, std::nullopt,
         std::nullopt, 0, "the exe"},
        {"no .exe to copy", name + ".bin", {{name + ".bin", "the bin"}}, std::string("old"), std::nullopt,
         toolkit::ERR_FILE_NOT_FOUND, "old"},
        {"no system directory", exe, {{exe, "program"}}, std::nullopt, std::string("relative"),
         toolkit::ERR_PATH_NOT_FOUND, "<missing>"},
        {"a system directory too long for the buffer", exe, {{exe, "program"}}, std::nullopt, long_dir,
         toolkit::ERR_PATH_NOT_FOUND, "<missing>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(program);
        // Each case starts with no system directory unless old_target writes one, so a plain copy
        // also shows that the directory gets made.
        fs::remove_all(system);
        for (const auto& [file, content] : c.files) write_file(program / file, content);
        if (c.old_target) write_file(system / (name + ".scr"), *c.old_target);
        module_file = (program / c.running).string();
        // Cases without their own system_dir go back to the temp one, since the previous case may
        // have changed it.
        system_env.set(c.system_dir.value_or(system.string()));
        int error = 0;
        // A failure surfaces as toolkit::Error and its number is compared; 0 means nothing was
        // thrown.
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
        // The pid in the name keeps these checks from seeing a file left by some other run.
        EXPECT_FALSE(fs::exists("/" + name + ".scr"));
        EXPECT_FALSE(fs::exists(fs::path(long_dir) / (name + ".scr")));
    }
}

}  // namespace
