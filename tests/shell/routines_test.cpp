// EkranKoruYordam's registry text and password flag over a registry file (no display needed).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "platform/backend.h"
#include "shell/EkranKoruYordamHost.h"
#include "tests/support/replaced.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace win32;
using namespace orv_test;
namespace fs = std::filesystem;
using platform::Backend;

// ---- Counting the registry calls ----

struct Calls {
    // Counts every call that reaches RegOpenKeyExA through the replacement, failed ones included,
    // which is why a query on a key that does not exist still shows one open.
    int opens = 0;
    int closes = 0;
    // A handle goes in only when the open succeeded and comes out on its close, so an empty set
    // after a test means each successful open was matched by a close; closing a handle never
    // recorded erases nothing.
    std::set<HKEY> open_keys;  // opened and not closed yet
};
// Global because the replacements are plain functions with nowhere else to keep counts; SetUp
// clears it, and the loops that compare counts clear it again before each case.
Calls calls;
// The backend functions in place before the replacements, taken in SetUp, so the counting wrappers
// still read the registry file through them.
decltype(Backend::RegOpenKeyExA) real_open = nullptr;
decltype(Backend::RegCloseKey) real_close = nullptr;

// The key is recorded only on ERROR_SUCCESS, since after a failed open *key holds no handle to
// match a later close against.
LONG counting_open(HKEY root, const char* subkey, DWORD options, REGSAM sam, HKEY* key) {
    ++calls.opens;
    const LONG result = real_open(root, subkey, options, sam, key);
    if (result == ERROR_SUCCESS) calls.open_keys.insert(*key);
    return result;
}

// The close is counted and forgotten before the real close runs, so `closes` counts every attempt
// whatever the real close returns.
LONG counting_close(HKEY key) {
    ++calls.closes;
    calls.open_keys.erase(key);
    return real_close(key);
}

class HostRoutines : public testing::Test {
protected:
    // Members are built before SetUp, so open_ and close_ are already installed here and
    // original() gives the functions they replaced.
    void SetUp() override {
        calls = {};
        real_open = open_.original();
        real_close = close_.original();
    }
    // A registry file of one Desktop key holding `values`; nullopt: no file.
    void registry(const std::optional<std::string>& body) {
        // Removed first so that a nullopt case finds no file, not the one the previous case wrote.
        fs::remove(file());
        // Every file starts with the REGEDIT4 header line, then the case's keys and values.
        if (body) write_file(file(), "REGEDIT4\n" + *body + "\n");
    }
    static std::string desktop(const std::string& value_line) {
        return "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n" + value_line;
    }
    fs::path file() const { return temp_.path / "registry.reg"; }

    TempFolder temp_;
    // temp_ is declared before env_, so its path exists when the variable is set to the file that
    // registry() writes.
    ScopedEnv env_{"ORVELANTO_REGISTRY_FILE", (temp_.path / "registry.reg").string()};
    // Declared last, so destroyed first: the real registry calls come back before the folder and
    // the variable go.
    orv_test::Replaced<&Backend::RegOpenKeyExA> open_{counting_open};
    orv_test::Replaced<&Backend::RegCloseKey> close_{counting_close};
};

// Each case reads the flag twice, once as raw text and once through password_required(), against
// the same file.
TEST_F(HostRoutines, ReadsThePasswordFlagAsText) {
    const std::string use = "\"ScreenSaveUsePassword\"=";
    struct Case {
        const char* label;
        std::optional<std::string> body;
        std::string text;
        bool required;
    };
    // In this table, required is true only for texts that read as a non-zero number (blanks and &H
    // allowed); zero, empty text, words and numbers too large to read all give false. 254 letters
    // plus the NUL fit in 255 bytes and read back, while 255 letters need 256 and give empty text.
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
        // Too large to read as a number: unreadable like the rest, never the end of the program.
        {"a decimal past the largest double", desktop(use + "\"1e400\""), "1e400", false},
        {"a negative one", desktop(use + "\"-1e400\""), "-1e400", false},
        {"hexadecimal past 32 bits", desktop(use + "\"&HFFFFFFFFFFFFFFFFFFFF\""), "&HFFFFFFFFFFFFFFFFFFFF", false},
        {"octal past 32 bits", desktop(use + "\"&O777777777777\""), "&O777777777777", false},
        {"names in another case", "[hkey_current_user\\CONTROL PANEL\\desktop]\n\"screensaveusepassword\"=\"1\"", "1",
         true},
        {"a line not understood after it", desktop(use + "\"1\"\nnot a registry line"), "1", true},
        {"a line not understood before it", desktop("not a registry line\n" + use + "\"1\""), "1", true},
        {"deleted after it was set", desktop(use + "\"1\"\n" + use + "-"), "", false},
        {"its key deleted after it was set", desktop(use + "\"1\"\n[-HKEY_CURRENT_USER\\Control Panel]"), "", false},
        {"no file", std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        registry(c.body);
        EXPECT_EQ(EkranKoruYordam::query_registry_text(HKEY_CURRENT_USER, "Control Panel\\Desktop",
                                                       "ScreenSaveUsePassword"),
                  c.text);
        EXPECT_EQ(EkranKoruYordam::password_required(), c.required);
    }
    // Every key that was opened was closed again.
    EXPECT_TRUE(calls.open_keys.empty());
}

// The roots next to each end of the range from HKEY_CLASSES_ROOT to HKEY_DYN_DATA must give empty
// text without any open; HKEY_LOCAL_MACHINE is inside the range and is opened, but the file has no
// key for it, so it gives empty text.
TEST_F(HostRoutines, TouchesTheRegistryOnlyForThePredefinedRoots) {
    registry(
        "[HKEY_CURRENT_USER\\K]\n\"V\"=\"cu\"\n[HKEY_DYN_DATA\\K]\n\"V\"=\"dyn\"\n[HKEY_CLASSES_ROOT\\K]\n\"V\"="
        "\"cr\"");
    struct Case {
        HKEY root;
        std::string text;
        int opens;
    };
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
        calls = {};
        EXPECT_EQ(EkranKoruYordam::query_registry_text(c.root, "K", "V"), c.text);
        EXPECT_EQ(calls.opens, c.opens);
    }
}

TEST_F(HostRoutines, ClosesTheKeyAfterAFailedReadToo) {
    // "Long" holds 300 characters, more than the 255 bytes the read accepts, so that read fails
    // after the key was opened.
    registry(desktop("\"Short\"=\"x\"\n\"Long\"=\"" + std::string(300, 'x') + "\""));
    struct Case {
        const char* path;
        const char* name;
        int closes;
    };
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
        // The open is counted even for the missing key, where it fails and so there is no close.
        EXPECT_EQ(calls.opens, 1);
        EXPECT_EQ(calls.closes, c.closes);
        EXPECT_TRUE(calls.open_keys.empty());
    }
}

}  // namespace
