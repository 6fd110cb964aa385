// The platform query: every key against injected sources (environment,
// machine id, power-supply tree, clock, DPI, GL lookup), then every key on
// this machine in its expected form.
#include "frame/platform_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "frame/locale_codes.h"
#include "frame/xdg_user_dirs.h"
#include "tests/frame/child_process_support.h"
#include "tests/support/temp_folder.h"
#include "tests/support/window_fixture.h"

namespace fs = std::filesystem;

namespace {

// The query changes its key in place, so it works on a local copy and the caller's text stays as
// it was. Tests that check the changed key call platform_info_get themselves.
std::string ask(const std::string& key) {
    RtString k(key.c_str());
    return platform_info_get(k).data;
}

// Whether the text has the form: 'H' an upper-case hex digit, 'd' a digit,
// 'a' a lower-case letter, anything else itself.
bool fits(const std::string& text, const std::string& form) {
    // Equal lengths are needed before the loop, which uses one index for both strings.
    if (text.size() != form.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i], f = form[i];
        // H, d and a are always classes here, so a form cannot ask for these three letters as
        // themselves.
        const bool ok = f == 'H'   ? (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')
                        : f == 'd' ? c >= '0' && c <= '9'
                        : f == 'a' ? c >= 'a' && c <= 'z'
                                   : c == f;
        if (!ok) return false;
    }
    return true;
}
// The two shapes of an id: eight digits when it is derived from the machine id, thirty-two when it
// is made and kept in a file.
const std::string HEX8(8, 'H'), HEX32(32, 'H');

// Creates the missing parent folders and replaces earlier content, so a test can write the same
// path repeatedly to change what a source says.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class PlatformInfo : public ::testing::Test {
protected:
    void SetUp() override {
        // Home, data and configuration folders all lie inside the temporary folder, so the queries
        // that create folders or files do not touch the user's own.
        env.set("HOME", (dir.path() / "home").string());
        env.set("XDG_DATA_HOME", (dir.path() / "data").string());
        env.set("XDG_CONFIG_HOME", (dir.path() / "config").string());
        env.set("TZ", "UTC");
        // The C library keeps the time zone it has read, so a change of TZ is followed by tzset.
        tzset();
        for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) env.unset(v);
        fs::create_directories(dir.path() / "home");
        // The sources read the fixture's members at the time of the call, so a test changes now or
        // dpi and the next query sees it.
        sources.now = [this] { return now; };
        // Neither this file nor the power tree exists until a test writes it, so the starting
        // point is a machine without a machine id and without a battery.
        sources.machine_id_path = (dir.path() / "machine-id").string();
        sources.power_supply_root = (dir.path() / "power").string();
        sources.display_dpi = [this](float& d) {
            d = dpi;
            // A value of zero or less plays a display that cannot tell its DPI.
            return dpi > 0;
        };
        // Knows a single name and records each one asked for, which shows both the case that
        // reaches the lookup and the queries that never get that far.
        sources.gl_has = [this](const char* name) {
            gl_asked.push_back(name);
            return std::string(name) == "glActiveTextureARB";
        };
        platform_info_set_sources(&sources);
    }
    void TearDown() override {
        // The sources were handed over by address and belong to this fixture, so they are
        // withdrawn before it is destroyed.
        platform_info_set_sources(nullptr);
        tzset();
    }

    PrivateTmpdir log{"tarmino_platform_info_"};
    TempFolder dir{"tarmino_platform_info_src_"};
    ScopedEnv env;
    PlatformInfoSources sources;
    int64_t now = 1709802302;  // 2024-03-07 09:05:02 UTC
    float dpi = 72.0f;
    std::vector<std::string> gl_asked;
};

}  // namespace

TEST_F(PlatformInfo, KeysAreUpperCasedInPlaceAndMatchedWhole) {
    // Keys must match whole: a shorter TIM, a longer TIMEX and a leading blank all give NO_DATA,
    // and so does GLEX, which is not the GLEXT: prefix.
    struct Case {
        const char* key;
        const char* upper;
        const char* answer;
    } cases[] = {
        {"", "", "LINUX"},
        {"device", "DEVICE", "DESKTOP"},
        {"time", "TIME", "2024-03-07 09:05:02"},
        {"UtcTime", "UTCTIME", "2024-03-07 09:05:02"},
        {"TIMEX", "TIMEX", "NO_DATA"},
        {"TIM", "TIM", "NO_DATA"},
        {"IDX", "IDX", "NO_DATA"},
        {" ID", " ID", "NO_DATA"},
        {"GLEX", "GLEX", "NO_DATA"},
        {"compiled", "COMPILED", ""},  // no program linked: the stand-ins answer ""
        {"HOSTID", "HOSTID", ""},
        {"version", "VERSION", ""},
        {"dpi", "DPI", "96"},
    };
    for (const Case& c : cases) {
        RtString key(c.key);
        EXPECT_STREQ(platform_info_get(key).data, c.answer) << c.key;
        // The caller's key is left in upper case even when the answer is NO_DATA.
        EXPECT_STREQ(key.data, c.upper);
    }
}

TEST_F(PlatformInfo, TimesWriteTwoDigitFields) {
    now = 1735689599;  // 2024-12-31 23:59:59 UTC
    EXPECT_EQ(ask("TIME"), "2024-12-31 23:59:59");
    EXPECT_EQ(ask("UTCTIME"), "2024-12-31 23:59:59");
    // In a POSIX time zone the sign counts hours west of UTC, so UTC-2 is two hours ahead.
    // 23:59:59 on the last day of 2024 becomes 01:59:59 on the first of 2025.
    env.set("TZ", "UTC-2");
    tzset();
    EXPECT_EQ(ask("TIME"), "2025-01-01 01:59:59");
    EXPECT_EQ(ask("UTCTIME"), "2024-12-31 23:59:59");
    // The fields after the year are padded to two digits; a year of more than four digits is
    // written in full.
    EXPECT_EQ(calendar_text(12345, 1, 2, 3, 4, 5), "12345-01-02 03:04:05");
}

TEST_F(PlatformInfo, GlEntriesKeepTheCallersCaseAndMissingOnesAreLogged) {
    RtString key("glext:glActiveTextureARB");
    EXPECT_STREQ(platform_info_get(key).data, "1");
    // The key ends in upper case although the lookup received the mixed-case name, so the name has
    // to be saved before the key is changed.
    EXPECT_STREQ(key.data, "GLEXT:GLACTIVETEXTUREARB");
    EXPECT_EQ(ask("GLEXT:wglSwapIntervalEXT"), "0");
    EXPECT_EQ(ask("GLEXT:"), "0");
    EXPECT_EQ(ask("GLEXT:" + std::string(300, 'x')), "0");
    // Three lookups for four queries: the empty name is answered 0 without asking the source, yet
    // it still gets its line in the log.
    EXPECT_EQ(gl_asked, (std::vector<std::string>{"glActiveTextureARB", "wglSwapIntervalEXT", std::string(300, 'x')}));
    // The name is padded to 35 characters and followed by three blanks: 18 letters here leave 20
    // blanks before the bracket. The entries have no newline, so they run together.
    std::string expected = "ext: wglSwapIntervalEXT                    [FAILED]";
    expected += "ext: " + std::string(35, ' ') + "   [FAILED]";
    // The message is cut at 255 characters: 5 for the prefix and 250 of the 300 letters, which
    // leaves no room for the bracketed word.
    expected += "ext: " + std::string(250, 'x');
    EXPECT_EQ(log.log(), expected);
}

TEST_F(PlatformInfo, BatteryIsTheFirstSystemBatteryElseOneHundred) {
    const fs::path power = dir.path() / "power";
    EXPECT_EQ(ask("BATTERY"), "100");  // no tree at all
    // A mains adapter is not a battery, so the answer stays at 100.
    write(power / "AC/type", "Mains\n");
    write(power / "AC/online", "1\n");
    EXPECT_EQ(ask("BATTERY"), "100");
    write(power / "BAT0/type", "Battery\n");
    // A capacity that is not a number gives 100, and 150 is brought down to 100. Only the final 87
    // shows that a value is really read.
    write(power / "BAT0/capacity", "garbage\n");
    EXPECT_EQ(ask("BATTERY"), "100");
    write(power / "BAT0/capacity", "150\n");
    EXPECT_EQ(ask("BATTERY"), "100");
    // This battery belongs to a device, not to the system. Its name sorts before BAT0, so a walk
    // by name would meet it first and answer 5 if the scope were ignored.
    write(power / "0mouse/type", "Battery\n");
    write(power / "0mouse/scope", "Device\n");
    write(power / "0mouse/capacity", "5\n");
    write(power / "BAT0/capacity", "87\n");
    EXPECT_EQ(ask("BATTERY"), "87");
}

TEST_F(PlatformInfo, LocaleComesFromTheFirstSetVariableThroughBothTables) {
    // An empty variable counts as not set: with LC_ALL empty, fr_CA in LC_MESSAGES wins over de_DE
    // in LANG. The territory can matter too, as zh_TW gives ch and zh_HK gives zh, while the
    // unknown xx_YY falls back to us.
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* code;
    } cases[] = {
        {"", "", "de_AT.UTF-8", "de"},    {"", "", "zh_TW.UTF-8", "ch"},  {"", "", "zh_CN", "ch"},
        {"", "", "zh_HK.UTF-8", "zh"},    {"", "", "C", "us"},            {"", "", "POSIX", "us"},
        {"", "", "C.UTF-8", "us"},        {"", "", "el_GR.UTF-8", "gr"},  {"", "", "en_GB.UTF-8", "us"},
        {"", "", "uk_UA.UTF-8", "uk"},    {"", "", "ja_JP.UTF-8", "jp"},  {"", "", "id_ID", "in"},
        {"", "", "sr_RS@latin", "sr"},    {"", "", "pt_BR.UTF-8", "pt"},  {"", "", "xx_YY", "us"},
        {"", "", "", "us"},               {"", "fr_CA.UTF-8", "de_DE", "fr"},
        {"it_IT", "fr_FR", "de_DE", "it"},
    };
    for (const Case& c : cases) {
        env.set("LC_ALL", c.lc_all);
        env.set("LC_MESSAGES", c.lc_messages);
        env.set("LANG", c.lang);
        EXPECT_EQ(ask("LOCALE"), c.code) << c.lc_all << "/" << c.lc_messages << "/" << c.lang;
    }
}

TEST(LocaleCodes, TheIdTableAnswersAsPublished) {
    // The low ten bits of a language id name the language, the rest the variant. 0x0404 and 0x0C04
    // share language 4 but give ch and zh, so the whole id has to be looked up.
    struct Case {
        uint16_t id;
        const char* code;
    } cases[] = {{0x0409, "us"}, {0x0809, "us"}, {0x0408, "gr"}, {0x0422, "uk"}, {0x0C04, "zh"},
                 {0x0404, "ch"}, {0x0417, "us"}, {0x0445, "be"}, {0x044B, "ka"}, {0x0000, "us"}};
    for (const Case& c : cases) EXPECT_EQ(locale_code_for_langid(c.id), c.code) << std::hex << c.id;
    int ids = 0;
    std::set<std::string> codes;
    // The counter is an int because a 16-bit one would wrap from 0xFFFF to 0 and the loop would
    // not end.
    for (int id = 0; id <= 0xFFFF; ++id)
        if (const char* code = locale_table_code(static_cast<uint16_t>(id))) ++ids, codes.insert(code);
    // Ids outside the table give null and are not counted. Several ids share a code, hence 141 ids
    // but 69 codes; a change to the table has to change these totals.
    EXPECT_EQ(ids, 141);
    EXPECT_EQ(codes.size(), 69u);
}

TEST_F(PlatformInfo, FoldersFollowTheXdgRules) {
    const std::string home = (dir.path() / "home").string();
    // Without a user-dirs file the answer is the home folder itself.
    EXPECT_EQ(ask("DOCUMENTS"), home);
    write(dir.path() / "config/user-dirs.dirs",
          "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(ask("DOCUMENTS"), home + "/Dokumente");
    // Given the file's text and the home folder directly: an absolute path is taken as it is, a
    // bare $HOME/ loses its slash, and a relative path is ignored in favour of home.
    EXPECT_EQ(xdg_documents_folder("XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/h"), "/srv/docs");
    EXPECT_EQ(xdg_documents_folder("XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/h"), "/h");
    EXPECT_EQ(xdg_documents_folder("XDG_DOCUMENTS_DIR=relative\n", "/h"), "/h");

    const fs::path deep = dir.path() / "data/a/b";
    env.set("XDG_DATA_HOME", deep.string());
    // Neither a nor b exists yet, so the query has to create the whole chain of folders.
    EXPECT_EQ(ask("APPDATA"), (deep / "Tarmino").string());
    ASSERT_TRUE(fs::is_directory(deep / "Tarmino"));
    struct stat st;
    ASSERT_EQ(stat((deep / "Tarmino").c_str(), &st), 0);
    // The mask drops the file-type bits; what remains must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A relative XDG_DATA_HOME is ignored and the default below the home folder is used.
    env.set("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(ask("APPDATA"), home + "/.local/share/Tarmino");
    EXPECT_TRUE(fs::is_directory(home + "/.local/share/Tarmino"));

    env.set("TMPDIR", (dir.path() / "t").string());
    // The answer is TMPDIR with a slash added; the test has not created the folder t.
    EXPECT_EQ(ask("TEMP"), (dir.path() / "t").string() + "/");

    // With both variables gone there is no base to build either path from.
    env.unset("HOME");
    env.unset("XDG_DATA_HOME");
    EXPECT_EQ(ask("DOCUMENTS"), "NO_DATA");
    EXPECT_EQ(ask("APPDATA"), "NO_DATA");
}

TEST_F(PlatformInfo, DpiBelowNinetySixAnswersNinetySix) {
    // Fractions are cut, not rounded: 120.7 gives 120. 95.9 is below the limit and is raised to
    // 96, and -1 makes the source report failure, which also gives 96.
    for (auto [value, answer] : {std::pair{72.0f, "96"}, {95.9f, "96"}, {96.0f, "96"}, {120.7f, "120"}, {-1.0f, "96"}}) {
        dpi = value;
        EXPECT_EQ(ask("DPI"), answer) << value;
    }
}

TEST_F(PlatformInfo, TheMachineIdIsHashedAndMaskedNeverHandedOut) {
    const std::string raw = "0123456789abcdef0123456789abcdef";
    write(dir.path() / "machine-id", raw + "\n");
    const std::string id = ask("ID");
    EXPECT_TRUE(fits(id, HEX8)) << id;
    // The id must be the same at each query, and the different machine id written below must
    // change it.
    EXPECT_EQ(ask("ID"), id);
    EXPECT_EQ(raw.find(id), std::string::npos);
    write(dir.path() / "machine-id", "fedcba9876543210fedcba9876543210\n");
    EXPECT_NE(ask("ID"), id);
    // While a machine id can be read, no id file is made.
    EXPECT_FALSE(fs::exists(dir.path() / "data/Tarmino/tarmino.deviceid"));
}

TEST_F(PlatformInfo, WithoutAMachineIdTheIdFileIsReadOrMadeWhole) {
    const fs::path file = dir.path() / "data/Tarmino/tarmino.deviceid";
    // Made once, then read back.
    const std::string made = ask("ID");
    EXPECT_TRUE(fits(made, HEX32)) << made;
    // The file holds the bare id, without a newline.
    EXPECT_EQ(read_file(file), made);
    EXPECT_EQ(ask("ID"), made);
    // Whatever a file holds is the id, blanks around it cut.
    write(file, "abc\r\n");
    // An existing id is not held to the 32-digit form.
    EXPECT_EQ(ask("ID"), "abc");
    // Blank, and oversized, files are replaced by a new id.
    for (const std::string& bad : {std::string(" \t\r\n"), std::string(5000, 'A')}) {
        write(file, bad);
        const std::string fresh = ask("ID");
        EXPECT_TRUE(fits(fresh, HEX32)) << fresh;
        // The replacement is also stored, so that later queries go on giving the same id.
        EXPECT_EQ(read_file(file), fresh);
    }
    // Two fresh ids made in the same second differ.
    fs::remove(file);
    const std::string a = ask("ID");
    fs::remove(file);
    // The fixture's clock stands still, so the time it gives cannot be what makes the two ids
    // differ.
    EXPECT_NE(ask("ID"), a);
    // No temporary files are left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PlatformInfo, AnIdThatCannotBeStoredAnswersFailed) {
    // A folder cannot be made below a plain file, whatever rights the user has, so this fails for
    // root as well, where permission bits would not stop it.
    write(dir.path() / "plain_file", "x");
    env.set("XDG_DATA_HOME", (dir.path() / "plain_file/below").string());
    EXPECT_EQ(ask("ID"), "FA17ED");
    EXPECT_EQ(ask("ID"), "FA17ED");
}

TEST_F(PlatformInfo, ADataFolderThatCannotBeMadeIsLoggedOnce) {
    write(dir.path() / "plain_file", "x");
    const std::string data = (dir.path() / "plain_file/below").string();
    env.set("XDG_DATA_HOME", data);
    // The path is still answered although the folder is not there; two queries leave one line in
    // the log.
    EXPECT_EQ(ask("APPDATA"), data + "/Tarmino");
    EXPECT_EQ(ask("APPDATA"), data + "/Tarmino");
    EXPECT_EQ(log.log(), "data folder cannot be made: " + data + "/Tarmino\n");
}

TEST(PlatformInfoHere, EveryKeyOnThisMachineInItsExpectedForm) {
    TempFolder dir("tarmino_platform_info_here_");
    ScopedEnv env;
    env.set("HOME", dir.str());
    // With the XDG variables unset the data folder falls back to HOME, which is the temporary
    // folder, so this test also writes nothing to the user's own.
    env.unset("XDG_DATA_HOME");
    env.unset("XDG_CONFIG_HOME");
    env.set("TMPDIR", dir.str());
    auto ends_with = [](const char* tail) { return [tail](const std::string& a) { return a.ends_with(tail); }; };
    // One to four digits, so an empty answer or a sign does not pass.
    auto digits = [](const std::string& a) { return !a.empty() && a.size() <= 4 && fits(a, std::string(a.size(), 'd')); };
    auto calendar = [](const std::string& a) { return fits(a, "dddd-dd-dd dd:dd:dd"); };
    // The answers depend on the machine, so most are checked by shape. ID may take either form,
    // depending on whether this machine has a readable machine id.
    struct Case {
        const char* key;
        std::function<bool(const std::string&)> form;
    } cases[] = {
        {"", [](const std::string& a) { return a == "LINUX"; }},
        {"DEVICE", [](const std::string& a) { return a == "DESKTOP"; }},
        {"ID", [](const std::string& a) { return fits(a, HEX8) || fits(a, HEX32); }},
        {"TIME", calendar},
        {"UTCTIME", calendar},
        {"BATTERY", digits},
        {"LOCALE", [](const std::string& a) { return fits(a, "aa"); }},
        {"DOCUMENTS", [](const std::string& a) { return a.starts_with("/"); }},
        {"APPDATA", ends_with("/.local/share/Tarmino")},
        {"TEMP", ends_with("/")},
        {"DPI", digits},
        {"GLEXT:glClear", [](const std::string& a) { return a == "0"; }},  // no GL context in this test
    };
    for (const Case& c : cases) {
        const std::string a = ask(c.key);
        EXPECT_TRUE(c.form(a)) << c.key << " -> " << a;
    }
    EXPECT_LE(std::stoi(ask("BATTERY")), 100);
    EXPECT_GE(std::stoi(ask("DPI")), 96);
    EXPECT_EQ(ask("TEMP"), dir.str() + "/");
}

// With the runtime's GL context current: the GL library is asked, not the
// window system's lookup, which answers for any name.
class PlatformInfoGl : public WindowFixture {};

TEST_F(PlatformInfoGl, EntriesOfTheLoadedGlLibraryAnswerOne) {
    EXPECT_EQ(ask("glext:glActiveTextureARB"), "1");
    EXPECT_EQ(ask("GLEXT:glClear"), "1");
    EXPECT_EQ(ask("GLEXT:wglSwapIntervalEXT"), "0");
    EXPECT_EQ(ask("GLEXT:glNoSuchEntryPointEXT"), "0");
    // The case of an entry name counts: glClear was found above, the same letters in upper case
    // are not.
    EXPECT_EQ(ask("GLEXT:GLCLEAR"), "0");
}

// Without a machine id an empty folder where the id file goes is removed, as
// opening a file for writing does; a folder with something in it stays.
TEST_F(PlatformInfo, AnEmptyFolderWhereTheIdFileGoesGivesWay) {
    const fs::path file = dir.path() / "data/Tarmino/tarmino.deviceid";
    // This makes a folder at the very path where the id file belongs.
    fs::create_directories(file);
    const std::string made = ask("ID");
    EXPECT_TRUE(fits(made, HEX32)) << made;
    EXPECT_EQ(read_file(file), made);
    EXPECT_EQ(ask("ID"), made);
    fs::remove(file);
    fs::create_directories(file / "kept");
    // The folder now has content, so it may not be removed; the id cannot be stored and the
    // failure answer is given.
    EXPECT_EQ(ask("ID"), "FA17ED");
    EXPECT_TRUE(fs::is_directory(file / "kept"));
}

// A source left empty is the machine's own: the clock, and the GL lookup,
// which finds nothing without a current context.
TEST_F(PlatformInfo, SourcesLeftEmptyAreTheMachinesOwn) {
    // The copy keeps the paths into the temporary folder; only the three functions are emptied.
    PlatformInfoSources partial = sources;
    partial.now = nullptr;
    partial.gl_has = nullptr;
    partial.display_dpi = nullptr;
    platform_info_set_sources(&partial);
    std::set<std::string> seconds;
    const time_t from = time(nullptr);
    std::string answer;
    // Calling an empty std::function throws, so this fails if the query does not test the source
    // before using it.
    EXPECT_NO_THROW(answer = ask("UTCTIME"));
    // The clock may tick between reading from and the query, so each second from then until now is
    // accepted.
    for (time_t t = from; t <= time(nullptr); ++t) {
        struct tm parts {};
        gmtime_r(&t, &parts);
        seconds.insert(calendar_text(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                                     parts.tm_min, parts.tm_sec));
    }
    EXPECT_TRUE(seconds.count(answer)) << answer;
    EXPECT_NO_THROW(answer = ask("GLEXT:glClear"));
    EXPECT_EQ(answer, "0");
    EXPECT_NO_THROW(answer = ask("DPI"));
    EXPECT_GE(std::stoi(answer), 96);
}
