// The registry file reader and the registry calls over it, and the system directory (no display needed).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/win32.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace win32;
using namespace orv_test;
namespace fs = std::filesystem;
namespace registry = platform::registry;

using Bytes = std::vector<std::uint8_t>;

// Text the way string data is expected back: its bytes, plus the terminating NUL when with_nul is
// set.
Bytes bytes_of(const std::string& s, bool with_nul) {
    Bytes b(s.begin(), s.end());
    if (with_nul) b.push_back(0);
    return b;
}

// Joins lines with the given line end.
std::string lines(const std::vector<std::string>& text, const std::string& end = "\n") {
    std::string out;
    for (const std::string& line : text) out += line + end;
    return out;
}

// The same text is parsed once with LF and once with CRLF line ends, and both must give identical
// keys and values, looked up by folded names.
TEST(RegistryFile, ReadsEveryFormOfValueWithEitherLineEnd) {
    const std::vector<std::string> text = {
        "REGEDIT4",
        "",
        "; a comment",
        "[HKEY_CURRENT_USER\\Control Panel\\Desktop]",
        "\"Plain\"=\"text\"",
        "\"Escapes\"=\"a\\\\b \\\"q\\\"\"",
        "@=\"default\"",
        "\"Dword\"=dword:0000002A",
        "\"ShortDword\"=dword:1",
        "\"Binary\"=hex:01,02,ff",
        "\"Wrapped\"=hex:01,02,\\",
        "  03,04,\\",
        "  05",
        "\"Expand\"=hex(2):25,00",
        "\"Empty\"=hex:",
        "\"Name \\\"q\\\" \\\\\"=\"x\"",
        "\"MiXeD\"=\"first\"",
        "\"mixed\"=\"second\"",
        "",
        "[hkey_local_machine\\Software\\A\\B]",
    };
    struct Expect {
        const char* name;  // folded
        DWORD type;
        Bytes data;
    };
    const std::vector<Expect> expected = {
        {"plain", REG_SZ, bytes_of("text", true)},
        {"escapes", REG_SZ, bytes_of("a\\b \"q\"", true)},
        {"", REG_SZ, bytes_of("default", true)},
        {"dword", REG_DWORD, {0x2A, 0, 0, 0}},
        {"shortdword", REG_DWORD, {1, 0, 0, 0}},
        {"binary", REG_BINARY, {1, 2, 0xFF}},
        {"wrapped", REG_BINARY, {1, 2, 3, 4, 5}},
        {"expand", REG_EXPAND_SZ, {0x25, 0}},
        {"empty", REG_BINARY, {}},
        {"name \"q\" \\", REG_SZ, bytes_of("x", true)},
        {"mixed", REG_SZ, bytes_of("second", true)},  // names are one without regard to case; the last wins
    };
    for (const char* end : {"\n", "\r\n"}) {
        SCOPED_TRACE(std::strlen(end) == 1 ? "LF" : "CRLF");
        const std::optional<registry::Hive> hive = registry::parse(lines(text, end));
        ASSERT_TRUE(hive.has_value());
        // Key paths are stored folded to lower case, so the lookup uses the folded path.
        const auto desktop = hive->keys.find("hkey_current_user\\control panel\\desktop");
        ASSERT_NE(desktop, hive->keys.end());
        // The size check proves MiXeD and mixed became one entry: eleven values from twelve value
        // lines.
        EXPECT_EQ(desktop->second.size(), expected.size());
        for (const Expect& e : expected) {
            SCOPED_TRACE(e.name);
            const auto it = desktop->second.find(e.name);
            ASSERT_NE(it, desktop->second.end());
            EXPECT_EQ(it->second.type, e.type);
            EXPECT_EQ(it->second.data, e.data);
        }
        // has_key also answers for ancestors that only appear as the start of a listed key, but
        // only at whole path parts, so "soft" does not match "software".
        EXPECT_TRUE(hive->has_key("hkey_local_machine\\software\\a\\b"));
        EXPECT_TRUE(hive->has_key("hkey_local_machine\\software"));  // a parent named only by its child
        EXPECT_FALSE(hive->has_key("hkey_local_machine\\soft"));
    }
    // A byte-order mark that an editor put in front is no part of the header.
    EXPECT_TRUE(registry::parse("\xEF\xBB\xBFREGEDIT4\n[HKEY_USERS\\X]\n").has_value());
}

// Only a file that is no registry export at all holds nothing.
TEST(RegistryFile, AFileThatIsNoRegistryExportHoldsNothing) {
    // Refused outright: empty text, any header but REGEDIT4, and a header that is not on the first
    // line.
    const char* const bad[] = {
        "",
        "REGEDIT5\n[HKEY_CURRENT_USER\\A]\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n",
        "\n\nREGEDIT4\n[HKEY_CURRENT_USER\\A]\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(registry::parse(text).has_value());
    }
    // One byte over max_file_size is refused, although the text is a valid header followed only by
    // comment characters.
    std::string huge = "REGEDIT4\n";
    huge.resize(registry::max_file_size + 1, ';');
    EXPECT_FALSE(registry::parse(huge).has_value());
}

// The value `name` of the key, as text, or "<none>".
std::string text_of(const registry::Hive& hive, const std::string& key, const std::string& name) {
    // Looks up by the already folded key and name. The returned text keeps any stored NUL, which
    // is why callers compare with std::string("1", 2).
    const auto k = hive.keys.find(key);
    if (k == hive.keys.end()) return "<none>";
    const auto v = k->second.find(name);
    if (v == k->second.end()) return "<none>";
    return std::string(v->second.data.begin(), v->second.data.end());
}

std::vector<std::size_t> skipped_lines(const registry::Hive& hive) {
    std::vector<std::size_t> lines;
    // Line numbers count from 1 and include the header line.
    for (const registry::Skipped& s : hive.skipped) lines.push_back(s.line);
    return lines;
}

// A line that is not understood is skipped alone: what comes before and after it is read. It is named by
// its number; the values under a key line that is skipped go with it.
TEST(RegistryFile, ALineThatIsNotUnderstoodIsSkippedAlone) {
    struct Case {
        std::vector<std::string> middle;  // between "a" (line 3) and the key of "b"
        std::vector<std::size_t> skipped;
    };
    // Nine hex digits do not fit a DWORD, "hex:100" has a three-digit item, and an escape such as
    // \n is not among the two the format knows, so each such line is skipped.
    const Case cases[] = {
        {{"stray text"}, {4}},
        {{"\"x\"=\"b\\n\""}, {4}},  // an escape other than \\ and \"
        {{"\"x\"=\"unterminated"}, {4}},
        {{"\"x=\"b\""}, {4}},
        {{"\"x\"=\"b\" c"}, {4}},
        {{"\"x\" \"b\""}, {4}},
        {{"\"x\"=dword:123456789"}, {4}},
        {{"\"x\"=dword:"}, {4}},
        {{"\"x\"=dword:12x"}, {4}},
        {{"\"x\"=hex:1,2,3g"}, {4}},
        {{"\"x\"=hex:01,,02"}, {4}},
        {{"\"x\"=hex:01,"}, {4}},
        {{"\"x\"=hex:100"}, {4}},
        {{"\"x\"=hex(zz):01"}, {4}},
        {{"\"x\"=hex(2:01"}, {4}},
        {{"\"x\"="}, {4}},
        {{std::string("\"x\"=\"b\0c\"", 9)}, {4}},
        {{"\"x\"=hex:01,\\", "  02,zz,\\", "  03"}, {4}},  // a wrapped value is one line, named by its first
        {{"stray", "\"y\"=\"2\"", "more stray"}, {4, 6}},
        {{"[HKEY_NOWHERE\\A]", "\"x\"=\"under it\""}, {4}},
        {{"[HKEY_CURRENT_USER\\\\A]", "\"x\"=\"under it\""}, {4}},  // an empty part
        {{"[HKEY_CURRENT_USER\\A\\]"}, {4}},
        {{"[HKEY_CURRENT_USER\\A"}, {4}},
        {{"[]"}, {4}},
        {{"[-]"}, {4}},
        {{"[-HKEY_CURRENT_USER]"}, {4}},  // a root is never deleted
        {{"[-HKEY_NOWHERE\\A]"}, {4}},
    };
    // Each case needs both neighbouring values intact and exactly two keys. A skipped key line
    // drops its values instead of filing them under the key before it.
    for (const Case& c : cases) {
        std::vector<std::string> text = {"REGEDIT4", "[HKEY_CURRENT_USER\\K]", "\"a\"=\"1\""};
        text.insert(text.end(), c.middle.begin(), c.middle.end());
        text.insert(text.end(), {"[HKEY_CURRENT_USER\\L]", "\"b\"=\"2\""});
        SCOPED_TRACE(lines(text));
        for (const char* end : {"\n", "\r\n"}) {
            const std::optional<registry::Hive> hive = registry::parse(lines(text, end));
            ASSERT_TRUE(hive.has_value());
            EXPECT_EQ(skipped_lines(*hive), c.skipped);
            // std::string("1", 2) is the character plus its NUL, matching the stored string bytes.
            EXPECT_EQ(text_of(*hive, "hkey_current_user\\k", "a"), std::string("1", 2));
            EXPECT_EQ(text_of(*hive, "hkey_current_user\\l", "b"), std::string("2", 2));
            // Nothing of a skipped line lands anywhere.
            EXPECT_EQ(text_of(*hive, "hkey_current_user\\k", "x"), "<none>");
            // Only K and L: a refused key line leaves no key behind, not even an empty one.
            EXPECT_EQ(hive->keys.size(), 2u);
        }
    }
    // A value before any key, and one that goes on past the end of the file.
    const std::optional<registry::Hive> orphan =
        registry::parse("REGEDIT4\n\"a\"=\"b\"\n[HKEY_USERS\\X]\n\"c\"=hex:01,\\\n");
    ASSERT_TRUE(orphan.has_value());
    EXPECT_EQ(skipped_lines(*orphan), (std::vector<std::size_t>{2, 4}));
    EXPECT_TRUE(orphan->keys.at("hkey_users\\x").empty());
}

// The deletion forms of the export format: "X"=- removes a value, [-KEY] a key with all below it, each as
// far as the file has set them before.
TEST(RegistryFile, DeletionsRemoveWhatTheFileSetBefore) {
    // Deletions apply in file order to what has been read so far. Value names and key paths fold
    // case, removing a value or key never set is no error, and a key made again after its deletion
    // starts empty.
    const std::optional<registry::Hive> hive = registry::parse(lines({
        "REGEDIT4",
        "[HKEY_CURRENT_USER\\Control Panel\\Desktop]",
        "\"ScreenSaveUsePassword\"=dword:00000001",
        "\"Kept\"=\"k\"",
        "@=\"default\"",
        "\"SCREENSAVEUSEPASSWORD\"=-",  // names are one without regard to case
        "\"NeverSet\"=-",
        "@ = -",
        "[HKEY_CURRENT_USER\\A]",
        "\"v\"=\"a\"",
        "[HKEY_CURRENT_USER\\A\\B]",
        "\"v\"=\"ab\"",
        "[HKEY_CURRENT_USER\\AB]",
        "\"v\"=\"sibling\"",
        "[-hkey_current_user\\a]",
        "[HKEY_CURRENT_USER\\Again]",
        "\"v\"=\"1\"",
        "[-HKEY_CURRENT_USER\\Again]",
        "[HKEY_CURRENT_USER\\Again]",
        "\"w\"=\"2\"",
        "[-HKEY_CURRENT_USER\\Missing\\Key]",
    }));
    ASSERT_TRUE(hive.has_value());
    EXPECT_TRUE(hive->skipped.empty());
    const std::string desktop = "hkey_current_user\\control panel\\desktop";
    EXPECT_EQ(text_of(*hive, desktop, "screensaveusepassword"), "<none>");
    EXPECT_EQ(text_of(*hive, desktop, ""), "<none>");
    EXPECT_EQ(text_of(*hive, desktop, "kept"), std::string("k", 2));
    // Deleting a removes a and its child a\b but not ab, whose path only shares leading text.
    EXPECT_FALSE(hive->has_key("hkey_current_user\\a"));
    EXPECT_FALSE(hive->has_key("hkey_current_user\\a\\b"));
    EXPECT_EQ(text_of(*hive, "hkey_current_user\\ab", "v"), std::string("sibling", 8));
    // Again had v set, was deleted, then was opened anew with only w.
    EXPECT_EQ(text_of(*hive, "hkey_current_user\\again", "v"), "<none>");
    EXPECT_EQ(text_of(*hive, "hkey_current_user\\again", "w"), std::string("2", 2));
    // Deleting a missing key creates neither it nor its parent.
    EXPECT_FALSE(hive->has_key("hkey_current_user\\missing"));

    // A value after a deleted key has no key to go to.
    const std::optional<registry::Hive> after = registry::parse("REGEDIT4\n[-HKEY_USERS\\X]\n\"a\"=\"b\"\n");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(skipped_lines(*after), std::vector<std::size_t>{3});
    EXPECT_FALSE(after->has_key("hkey_users\\x"));
}

// The calls over a file that $ORVELANTO_REGISTRY_FILE names.
class Registry : public testing::Test {
protected:
    // Each test starts with the fixture text at the path the environment variable names. write
    // replaces it for tests that need other text.
    void SetUp() override { write(fixture()); }
    void write(const std::string& text) { write_file(file(), text); }
    fs::path file() const { return temp_.path / "registry.reg"; }

    static std::string fixture() {
        return lines({
            "REGEDIT4",
            "[HKEY_CURRENT_USER]",
            "\"AtTheRoot\"=\"r\"",
            "[HKEY_CURRENT_USER\\Control Panel\\Desktop]",
            "\"abc\"=\"abc\"",
            "@=\"def\"",
            "\"Dword\"=dword:01020304",
            "\"Empty\"=hex:",
            "[HKEY_LOCAL_MACHINE\\Software]",
        });
    }

    TempFolder temp_;
    // Declared after temp_, so it is initialised after temp_ exists, since members are initialised
    // in declaration order.
    ScopedEnv env_{"ORVELANTO_REGISTRY_FILE", (temp_.path / "registry.reg").string()};
};

TEST_F(Registry, OpensKeysByNameWithoutRegardToCase) {
    struct Case {
        HKEY root;
        const char* subkey;
        REGSAM sam;
        LONG result;
    };
    // Write access, alone or within all access, is refused. A trailing backslash is accepted but a
    // leading or doubled one is not. A key present only as a parent opens. A handle that is
    // neither a root nor an open key is invalid.
    const Case cases[] = {
        {HKEY_CURRENT_USER, "Control Panel\\Desktop", KEY_READ, ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "control panel\\DESKTOP", KEY_READ, ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "Control Panel", KEY_READ, ERROR_SUCCESS},  // only a parent in the file
        {HKEY_CURRENT_USER, "Control Panel\\Desktop\\", KEY_QUERY_VALUE, ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "", KEY_READ, ERROR_SUCCESS},
        {HKEY_CURRENT_USER, nullptr, KEY_READ, ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "Control", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "Control Panel\\Desktop\\Deeper", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "\\Control Panel", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "Control Panel\\\\Desktop", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, "Control Panel\\Desktop", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, "Control Panel\\Desktop", KEY_SET_VALUE, static_cast<LONG>(ERROR_ACCESS_DENIED)},
        {HKEY_CURRENT_USER, "Control Panel\\Desktop", 0xF003F /* all access */, static_cast<LONG>(ERROR_ACCESS_DENIED)},
        {0, "Control Panel", KEY_READ, ERROR_INVALID_HANDLE},
        {0x12345, "Control Panel", KEY_READ, ERROR_INVALID_HANDLE},
        {HKEY_DYN_DATA + 1, "Control Panel", KEY_READ, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.root) + " " + (c.subkey ? c.subkey : "(null)"));
        // Starts non-zero, so the checks below show that every failure writes 0 to the result.
        HKEY key = 0xDEAD;
        EXPECT_EQ(RegOpenKeyExA(c.root, c.subkey, 0, c.sam, &key), c.result);
        if (c.result == ERROR_SUCCESS) {
            EXPECT_NE(key, 0u);
            // Handles of opened keys are expected to lie below HKEY_CLASSES_ROOT, apart from the
            // root values.
            EXPECT_LT(key, HKEY_CLASSES_ROOT);
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        } else {
            EXPECT_EQ(key, 0u);
        }
    }
    // A null result pointer is a parameter error even though the key exists.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel", 0, KEY_READ, nullptr),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
}

TEST_F(Registry, OpensBelowAnOpenKeyAndForgetsAClosedOne) {
    HKEY panel = 0, desktop = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel", 0, KEY_READ, &panel), ERROR_SUCCESS);
    // A relative subkey is found below the open key's path.
    ASSERT_EQ(RegOpenKeyExA(panel, "Desktop", 0, KEY_READ, &desktop), ERROR_SUCCESS);
    EXPECT_NE(panel, desktop);
    char data[8] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(desktop, "abc", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
    EXPECT_STREQ(data, "abc");
    EXPECT_EQ(RegCloseKey(desktop), ERROR_SUCCESS);
    // Closing removes the handle: a second close, a query and an open below it all fail as invalid
    // handles.
    EXPECT_EQ(RegCloseKey(desktop), ERROR_INVALID_HANDLE);
    size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(desktop, "abc", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(desktop, "", 0, KEY_READ, &panel), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(0x7654321), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);  // a root is never closed
}

TEST_F(Registry, ReadsValuesByTheSizeRules) {
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Written into the buffer before each call, so the expected data can show which bytes the call
    // left alone.
    constexpr BYTE untouched = 0xEE;
    struct Case {
        const char* label;
        HKEY key;  // 0: the open key
        const char* name;
        bool with_buffer;
        DWORD size;  // the buffer's size
        LONG result;
        DWORD size_after;
        DWORD type;
        Bytes data;  // what the buffer starts with afterwards
    };
    // size_after is the value's full size whenever the value exists, whether it fit, fell short or
    // no buffer was given. On ERROR_MORE_DATA nothing is written, and on other failures size and
    // type keep 10 and 0x77. Example: "abc" needs 4 bytes with its NUL, so a size of 3 gives
    // ERROR_MORE_DATA and a size of 4.
    const Case cases[] = {
        {"fits", 0, "abc", true, 10, ERROR_SUCCESS, 4, REG_SZ, bytes_of("abc", true)},
        {"fits exactly", 0, "abc", true, 4, ERROR_SUCCESS, 4, REG_SZ, bytes_of("abc", true)},
        {"one byte short", 0, "abc", true, 3, ERROR_MORE_DATA, 4, REG_SZ, {untouched, untouched, untouched}},
        {"no room at all", 0, "abc", true, 0, ERROR_MORE_DATA, 4, REG_SZ, {untouched}},
        {"size only", 0, "abc", false, 0, ERROR_SUCCESS, 4, REG_SZ, {untouched}},
        {"name in another case", 0, "ABC", true, 10, ERROR_SUCCESS, 4, REG_SZ, bytes_of("abc", true)},
        {"default by empty name", 0, "", true, 10, ERROR_SUCCESS, 4, REG_SZ, bytes_of("def", true)},
        {"default by no name", 0, nullptr, true, 10, ERROR_SUCCESS, 4, REG_SZ, bytes_of("def", true)},
        {"dword", 0, "Dword", true, 4, ERROR_SUCCESS, 4, REG_DWORD, {4, 3, 2, 1}},
        {"dword short", 0, "Dword", true, 3, ERROR_MORE_DATA, 4, REG_DWORD, {untouched}},
        {"empty data", 0, "Empty", true, 10, ERROR_SUCCESS, 0, REG_BINARY, {untouched}},
        {"missing", 0, "nope", true, 10, ERROR_FILE_NOT_FOUND, 10, 0x77, {untouched}},
        {"at a root", HKEY_CURRENT_USER, "AtTheRoot", true, 10, ERROR_SUCCESS, 2, REG_SZ, bytes_of("r", true)},
        {"missing at a root", HKEY_LOCAL_MACHINE, "AtTheRoot", true, 10, ERROR_FILE_NOT_FOUND, 10, 0x77, {untouched}},
        {"no such handle", 0x4321, "abc", true, 10, ERROR_INVALID_HANDLE, 10, 0x77, {untouched}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::array<BYTE, 16> buffer;
        buffer.fill(untouched);
        DWORD size = c.size;
        DWORD type = 0x77;
        EXPECT_EQ(RegQueryValueExA(c.key ? c.key : key, c.name, nullptr, &type, c.with_buffer ? buffer.data() : nullptr,
                                   &size),
                  c.result);
        EXPECT_EQ(size, c.size_after);
        EXPECT_EQ(type, c.type);
        // Compares only as many leading bytes as the case lists; the rest of the 16-byte buffer is
        // not checked.
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(c.data.size())), c.data);
    }
    BYTE buffer[8];
    DWORD size = sizeof buffer;
    DWORD reserved = 0;
    // A non-null reserved pointer is refused, and so is a buffer with no size pointer. Asking for
    // the type alone, with neither buffer nor size, succeeds.
    EXPECT_EQ(RegQueryValueExA(key, "abc", &reserved, nullptr, buffer, &size),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegQueryValueExA(key, "abc", nullptr, nullptr, buffer, nullptr),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "abc", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, AnOversizedValueIsReportedNotWritten) {
    std::string list;
    Bytes data;
    // Builds 100000 bytes of the pattern i*7 mod 256 as a hex: list, and keeps the same bytes in
    // data for the final comparison. Example: i = 37 gives 259 & 0xFF = 3, written "03,".
    for (int i = 0; i < 100000; ++i) {
        const unsigned b = static_cast<unsigned>(i * 7) & 0xFF;
        char item[8];
        std::snprintf(item, sizeof item, "%02x,", b);
        list += item;
        // Wraps after every 25th item but never after the last, so the value ends on its own line
        // without a trailing backslash.
        if (i % 25 == 24 && i + 1 < 100000) list += "\\\n  ";
        data.push_back(static_cast<std::uint8_t>(b));
    }
    list.pop_back();  // the last comma
    write(lines({"REGEDIT4", "[HKEY_CURRENT_USER\\Big]", "\"Blob\"=hex:" + list,
                 "\"Long\"=\"" + std::string(70000, 'x') + "\""}));
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Big", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<BYTE> buffer(255, 0xEE);
    DWORD size = 255;
    // Too small a buffer gets the full size back and keeps every byte as it was, even for a value
    // far larger than the buffer.
    EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, nullptr, buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 100000u);
    EXPECT_EQ(buffer, std::vector<BYTE>(255, 0xEE));
    size = 255;
    EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, nullptr, buffer.data(), &size), ERROR_MORE_DATA);
    // 70000 characters plus the NUL stored with a string.
    EXPECT_EQ(size, 70001u);
    buffer.assign(100000, 0);
    size = 100000;
    // A buffer of the full size receives all the data.
    EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), data);
    RegCloseKey(key);
}

// A file that cannot serve holds no keys, and standard error says once which file and why it was not
// read (however often it is asked for); no file at all says nothing. A FIFO never blocks the reader.
TEST_F(Registry, NoUsableFileMeansNoKeysAndSaysWhyOnce) {
    struct Case {
        const char* label;
        void (*make)(const fs::path& file);
        std::string why;  // after "orvelanto: <file>: "; empty: nothing is said
        const char* name = "registry.reg";
        const char* shown = "registry.reg";  // the name as standard error shows it
        bool needs_user = false;             // root may read anything
    };
    const std::string not_read = ", so the file is not read";
    // Each case makes the file unusable in a different way. The expected message is the file's
    // path as printable shows it, then the reason, on a single line.
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, ""},
        {"no registry export",
         [](const fs::path& f) {
             write_file(f, "REGEDIT5\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"a\"=\"b\"\n");
         },
         "line 1: not REGEDIT4" + not_read},
        {"a folder", [](const fs::path& f) { fs::create_directories(f); },
         "it is a folder, not a regular file" + not_read},
        {"a pipe nobody writes to", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         "it is a FIFO (named pipe), not a regular file" + not_read},
        {"a device", [](const fs::path& f) { fs::create_symlink("/dev/null", f); },
         "it is a device, not a regular file" + not_read},
        {"too large",
         [](const fs::path& f) {
             std::string text = "REGEDIT4\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n";
             text.resize(registry::max_file_size + 10, '\n');
             write_file(f, text);
         },
         "16777226 bytes, more than the 16 MiB a registry file may have" + not_read},
        {"unreadable",
         [](const fs::path& f) {
             write_file(f, "REGEDIT4\n");
             fs::permissions(f, fs::perms::none);
         },
         "cannot be opened (Permission denied)" + not_read, "registry.reg", "registry.reg", true},
        // The name comes from the environment: it cannot clear or rewrite the terminal.
        {"a folder named with control characters", [](const fs::path& f) { fs::create_directories(f); },
         "it is a folder, not a regular file" + not_read, "odd\x1b[2J\n.reg", "odd\\x1b[2J\\x0a.reg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needs_user && geteuid() == 0) continue;
        const fs::path path = temp_.path / c.name;
        // The variable points at this case's path, and any leftover from an earlier case is
        // removed so make starts from nothing.
        env_.set(path.string());
        fs::remove_all(path);
        c.make(path);
        testing::internal::CaptureStderr();
        HKEY key = 0;
        // Several lookups in a row, so the check below proves the reason is printed once and not
        // once for each call.
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        BYTE data[8];
        DWORD size = sizeof data;
        EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "AtTheRoot", nullptr, nullptr, data, &size),
                  ERROR_FILE_NOT_FOUND);
        // The roots themselves are always there.
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegQueryValueExA(key, "AtTheRoot", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        const std::string said = testing::internal::GetCapturedStderr();
        // Compared with the whole capture: exactly one line, or nothing for a missing file.
        EXPECT_EQ(said, c.why.empty() ? "" : "orvelanto: " + (temp_.path / c.shown).string() + ": " + c.why + "\n");
        fs::remove_all(path);
    }
}

// The password flag of a file with one typo in it, read through the calls.
std::string password_flag() {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char data[16] = {};
    // One byte is held back, so data stays NUL-terminated for the std::string built below.
    DWORD size = sizeof data - 1;
    const LONG result = RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                                         &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(data) : "<no value>";
}

// A line that is not understood costs that line only, and standard error names the file and the line,
// once for each line (and once for a file, however often it is read until it changes).
TEST_F(Registry, ALineThatIsNotUnderstoodIsSkippedWithAWarning) {
    write(lines({
        "REGEDIT4",
        "[HKEY_CURRENT_USER\\Control Panel\\Desktop]",
        "\"ScreenSaver\"=\"on\"",
        "\"Typo\"=dwrod:1",
        "\"ScreenSaveUsePassword\"=\"1\"",
        "\"Other\"=-",
    }));
    orv_test::StderrCapture capture1;
    EXPECT_EQ(password_flag(), "1");
    // A second read of the unchanged file adds no warning.
    EXPECT_EQ(password_flag(), "1");
    std::string err = capture1.text();
    EXPECT_EQ(err.rfind("orvelanto: " + file().string() + ": line 4: ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // A file no longer the same is told about anew; so is one that is no registry export.
    write(lines({"REGEDIT4", "[HKEY_CURRENT_USER\\Control Panel\\Desktop]", "\"ScreenSaveUsePassword\"=\"1\"", "??",
                 "!!"}));
    orv_test::StderrCapture capture2;
    EXPECT_EQ(password_flag(), "1");
    err = capture2.text();
    EXPECT_NE(err.find(file().string() + ": line 4: "), std::string::npos) << err;
    EXPECT_NE(err.find(file().string() + ": line 5: "), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;

    // "REGEDIT 4" is not the header, so the whole file is refused and the key is absent.
    write("REGEDIT 4\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n\"ScreenSaveUsePassword\"=\"1\"\n");
    orv_test::StderrCapture capture3;
    EXPECT_EQ(password_flag(), "<no key>");
    err = capture3.text();
    EXPECT_NE(err.find(file().string() + ": line 1: "), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // A file that is all junk says so in a few lines, not one for each.
    std::vector<std::string> junk = {"REGEDIT4"};
    // 1000 junk lines, each skipped. The warning names a few of them and counts the rest: at most
    // 11 lines in all, with "990 more" among them.
    junk.insert(junk.end(), 1000, "junk");
    write(lines(junk));
    orv_test::StderrCapture capture4;
    EXPECT_EQ(password_flag(), "<no key>");
    err = capture4.text();
    EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 11) << err;
    EXPECT_NE(err.find("990 more"), std::string::npos) << err;
}

TEST(RegistryPath, FollowsTheEnvironment) {
    TempFolder temp;
    const std::string base = temp.path.string();
    struct Case {
        std::optional<std::string> file, config;
        std::string expect;
    };
    // ORVELANTO_REGISTRY_FILE wins. Otherwise the path is XDG_CONFIG_HOME/orvelanto/registry.reg
    // when that is absolute, and otherwise HOME/.config/orvelanto/registry.reg. A relative
    // registry file name gives an empty path, while a relative XDG_CONFIG_HOME is passed over for
    // HOME.
    const Case cases[] = {
        {base + "/mine.reg", base + "/config", base + "/mine.reg"},
        {std::nullopt, base + "/config", base + "/config/orvelanto/registry.reg"},
        {std::nullopt, std::string("relative"), base + "/home/.config/orvelanto/registry.reg"},
        {std::nullopt, std::nullopt, base + "/home/.config/orvelanto/registry.reg"},
        {std::string("relative.reg"), std::nullopt, ""},
    };
    ScopedEnv home("HOME", base + "/home");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        ScopedEnv file("ORVELANTO_REGISTRY_FILE", c.file);
        ScopedEnv config("XDG_CONFIG_HOME", c.config);
        EXPECT_EQ(registry::file_path(), c.expect);
    }
}

// ---- The system directory ----

class SystemDirectory : public testing::Test {
protected:
    TempFolder temp_;
    std::string base_ = temp_.path.string();
    ScopedEnv home_{"HOME", base_ + "/home"};
    ScopedEnv system_{"ORVELANTO_SYSTEM_DIR", std::nullopt};
    ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};

    static unsigned mode_of(const std::string& path) {
        // lstat rather than stat, so a symlink reports its own mode and not its target's. Gives 0
        // when the path does not exist.
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) return 0;
        return st.st_mode & 07777;
    }
};

TEST_F(SystemDirectory, IsAPrivateFolderWhereTheEnvironmentSays) {
    struct Case {
        std::optional<std::string> system, data;
        std::string expect;
    };
    // ORVELANTO_SYSTEM_DIR is used without its trailing slash. Otherwise the folder is
    // XDG_DATA_HOME/orvelanto/system, and otherwise HOME/.local/share/orvelanto/system. Each case
    // expects the folder to exist afterwards with mode 0700.
    const Case cases[] = {
        {base_ + "/own/system32/", base_ + "/data", base_ + "/own/system32"},
        {std::nullopt, base_ + "/data", base_ + "/data/orvelanto/system"},
        {std::nullopt, std::nullopt, base_ + "/home/.local/share/orvelanto/system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        system_.set(c.system);
        data_.set(c.data);
        char buffer[512];
        std::memset(buffer, 'x', sizeof buffer);
        // The return value is the path's length without its NUL.
        const UINT n = GetSystemDirectoryA(buffer, sizeof buffer);
        EXPECT_EQ(n, c.expect.size());
        EXPECT_EQ(std::string(buffer), c.expect);
        EXPECT_EQ(mode_of(c.expect), 0700u);
        EXPECT_TRUE(fs::is_directory(c.expect));
    }
}

TEST_F(SystemDirectory, ReportsTheSizeNeededWhenTheBufferIsTooSmall) {
    const std::string dir = base_ + "/sys";
    system_.set(dir);
    const UINT length = static_cast<UINT>(dir.size());
    struct Case {
        UINT size;
        UINT result;
        bool written;
    };
    // The buffer must hold the path and its NUL. length + 1 or more writes the path and returns
    // length. length or less writes nothing and returns length + 1, the size needed.
    const Case cases[] = {
        {length + 1, length, true}, {length + 50, length, true}, {length, length + 1, false},
        {1, length + 1, false},     {0, length + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<char> buffer(length + 60, 'x');
        EXPECT_EQ(GetSystemDirectoryA(buffer.data(), c.size), c.result);
        if (c.written) EXPECT_EQ(std::string(buffer.data()), dir);
        else EXPECT_EQ(buffer, std::vector<char>(length + 60, 'x'));
    }
    // A null buffer of size 0 asks for the needed size alone.
    EXPECT_EQ(GetSystemDirectoryA(nullptr, 0), length + 1);
}

TEST_F(SystemDirectory, NoUsableFolderGivesZero) {
    fs::create_directories(base_ + "/elsewhere");
    fs::create_symlink(base_ + "/elsewhere", base_ + "/link");
    fs::permissions(base_ + "/elsewhere", fs::perms(0755));
    write_file(base_ + "/file", "x");
    // A relative path, a symlink to a folder, a regular file and a path below a file are each
    // refused with 0 and an untouched buffer.
    for (const std::string& dir :
         {std::string("relative/system"), base_ + "/link", base_ + "/file", base_ + "/file/below"}) {
        SCOPED_TRACE(dir);
        system_.set(dir);
        char buffer[512] = "untouched";
        EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 0u);
        EXPECT_STREQ(buffer, "untouched");
    }
    EXPECT_EQ(mode_of(base_ + "/elsewhere"), 0755u);  // nothing is done through the link
}

}  // namespace
