// The INI store: parsing rules as tables of results, the exact bytes it
// writes, write-back at exit, archived and unreadable files that must never
// be overwritten, binary garbage, and INI text in the shapes other tools write.
#include "files/ini_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files/archive_writer.h"
#include "files/media_archive.h"
#include "platform/fs.h"
#include "tests/support/editor_shapes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/misreported_size.h"
#include "tests/support/random_texts.h"
#include "tests/support/rt_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_permission_override.h"

namespace {

std::string get(const IniStore& store, const std::string& section, const std::string& key) {
    RtString s = text(section), k = text(key), none("<none>");
    RtString v = store.get(&s, &k, &none);
    return str(v);
}

std::string global_get(const std::string& section, const std::string& key) {
    RtString s = text(section), k = text(key), none("<none>");
    RtString v = ini_get(&s, &k, &none);
    return str(v);
}

void put(const std::string& section, const std::string& key, const std::string& value) {
    RtString s = text(section), k = text(key), v = text(value);
    ini_put(&s, &k, &v);
}

void open_ini(const std::string& name) {
    RtString n = text(name);
    ini_open(&n);
}

using Layout = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

Layout layout_of(const IniStore& store) {
    Layout l;
    for (const IniSection& s : store.sections) {
        l.push_back({s.name.data, {}});
        for (const IniPair& p : s.pairs) l.back().second.push_back({p.key.data, p.value.data});
    }
    return l;
}

// What a reload of the written file gives for a store: sections without pairs are not written
// as anything a reader keeps, and the section with the empty name is written first.
// Whether the store holds the layout, compared in place: the round-trip test compares after
// every put, and a copy of the whole store each time was most of its time under the sanitizers.
bool holds_layout(const IniStore& store, const Layout& l) {
    if (static_cast<size_t>(store.sections.count) != l.size()) return false;
    for (size_t i = 0; i < l.size(); ++i) {
        const IniSection& s = store.sections[static_cast<int32_t>(i)];
        if (str(s.name) != l[i].first || static_cast<size_t>(s.pairs.count) != l[i].second.size()) return false;
        for (size_t j = 0; j < l[i].second.size(); ++j) {
            const IniPair& p = s.pairs[static_cast<int32_t>(j)];
            if (std::string_view(p.key.data, p.key.length) != l[i].second[j].first ||
                std::string_view(p.value.data, p.value.length) != l[i].second[j].second)
                return false;
        }
    }
    return true;
}

// Asserts that the store holds the layout, printing both when not.
#define ASSERT_HOLDS_LAYOUT(store, l)                                     \
    if (!holds_layout(store, l)) {                                        \
        ASSERT_EQ(layout_of(store), l);                                   \
    }

Layout as_reloaded(Layout l) {
    std::erase_if(l, [](const auto& section) { return section.second.empty(); });
    std::stable_partition(l.begin(), l.end(), [](const auto& section) { return section.first.empty(); });
    return l;
}

Layout load_text(const TempFolder& tmp, const std::string& bytes) {
    write_file(tmp / "t.ini", bytes);
    IniStore store;
    RtString name = text(tmp / "t.ini");
    store.load(&name);
    return layout_of(store);
}

// Texts and the layouts they load to.
struct LayoutCase {
    const char* what;
    std::string bytes;
    Layout layout;
};

struct GlobalIni : ::testing::Test {
    TempFolder tmp;
    void SetUp() override { ini_instance()->clear(); }
    void TearDown() override { ini_instance()->clear(); }
};

}  // namespace

TEST(IniParse, SectionsKeysAndValuesAsRead) {
    TempFolder tmp;
    const LayoutCase cases[] = {
        {"duplicates stay", "a=1\n[S]\nb = 2 ; x\n[S]\nc=3\n",
         {{"", {{"a", "1"}}}, {"S", {{"b", "2 ; x"}}}, {"S", {{"c", "3"}}}}},
        {"header forms", "[Video] ; screen\nw=1\n[a b]\nx=2\n[x]y\nz=3\n[]\nq=4\n",
         {{"Video", {{"w", "1"}}}, {"a", {{"x", "2"}}}, {"x]y", {{"z", "3"}, {"q", "4"}}}}},
        {"a header without pairs disappears", "[Empty]\n[Full]\nk=v\n", {{"Full", {{"k", "v"}}}}},
        {"pair forms",
         "width = 640\nmy key = 1\ntitle=A = B ; D\n=v\nnovalue=\nblank =   \nnoequals\n ; comment=1\n\tind=ok\n",
         {{"", {{"width", "640"}, {"title", "A = B ; D"}, {"", "v"}, {"ind", "ok"}}}}},
        {"control bytes end a value, spaces stay", "a=abc\t\r\nb=abc  \r\nc=x\x01\n",
         {{"", {{"a", "abc"}, {"b", "abc  "}, {"c", "x"}}}}},
    };
    for (const LayoutCase& c : cases) EXPECT_EQ(load_text(tmp, c.bytes), c.layout) << c.what;
}

TEST(IniParse, LookupsIgnoreCaseAndStopAtTheFirstSection) {
    TempFolder tmp;
    write_file(tmp / "t.ini", "a=1\n[S]\nb = 2 ; x\n[S]\nc=3\n");
    IniStore store;
    RtString name = text(tmp / "t.ini");
    store.load(&name);
    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"", "a", "1"}, {"S", "b", "2 ; x"}, {"s", "B", "2 ; x"}, {"S", "c", "<none>"}, {"T", "a", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(get(store, c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST(IniParse, OverLongLinesAreCutWithoutMakingPairsOfTheirRest) {
    TempFolder tmp;
    std::string tail_value = "k=" + std::string(1500, 'w') + "fake=pair\n";
    Layout l = load_text(tmp, tail_value + "next=1\n");
    ASSERT_EQ(l.size(), 1u);
    ASSERT_EQ(l[0].second.size(), 2u);
    EXPECT_EQ(l[0].second[0].second, std::string(1021, 'w'));
    EXPECT_EQ(l[0].second[1], (std::pair<std::string, std::string>{"next", "1"}));
}

// Loading is linear in time and memory: the store's lists grow by fixed steps and
// a stored section used to start with room for 512 pairs, so a file of a few MB of
// one-pair sections took minutes and gigabytes.
TEST(IniParse, AFileOfManySectionsAndPairsLoadsWholeAndSmall) {
    TempFolder tmp;
    const int n = 200000;
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes.append("[s").append(std::to_string(i)).append("]\nk=").append(std::to_string(i)).append("\n");
    bytes += "[big]\n";
    for (int i = 0; i < n; ++i)
        bytes.append("k").append(std::to_string(i)).append("=").append(std::to_string(i)).append("\n");
    write_file(tmp / "many.ini", bytes);
    IniStore store;
    RtString name = text(tmp / "many.ini");
    store.load(&name);
    ASSERT_EQ(store.sections.count, n + 1);
    EXPECT_EQ(get(store, "s0", "k"), "0");
    const std::string last = std::to_string(n - 1);
    EXPECT_EQ(get(store, std::string("S").append(last), "k"), last);
    EXPECT_EQ(get(store, "big", std::string("k").append(last)), last);
    for (const IniSection& section : store.sections)
        ASSERT_LE(section.pairs.capacity, section.pairs.count + 1) << section.name.data;
}

TEST(IniParse, BinaryGarbageLoadsAndSurvivesARoundTrip) {
    TempFolder tmp;
    std::mt19937 rng(42);
    std::string garbage;
    for (int i = 0; i < 20000; ++i) {
        int r = static_cast<int>(rng() % 100);
        garbage += r < 5 ? '\n' : r < 8 ? '=' : r < 10 ? '[' : r < 12 ? ']' : static_cast<char>(rng());
    }
    Layout first = load_text(tmp, garbage);
    // Whatever was read is written back and reads the same again.
    ini_instance()->clear();
    open_ini(tmp / "t.ini");
    EXPECT_EQ(layout_of(*ini_instance()), first);
    ini_instance()->dirty = 1;
    open_ini("");
    EXPECT_EQ(load_text(tmp, read_file(tmp / "t.ini")), first);
}

TEST_F(GlobalIni, PutsAndTheExactBytesWritten) {
    open_ini(tmp / "cfg.ini");
    EXPECT_FALSE(file_exists(tmp / "cfg.ini"));
    put("Video", "width", "640");
    EXPECT_EQ(global_get("VIDEO", "Width"), "640");
    open_ini("");
    EXPECT_EQ(read_file(tmp / "cfg.ini"), "[Video]\r\nwidth=640\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);  // no temporary left

    write_file(tmp / "s.ini", "[A]\na=1\n[B]\nb=1\n[C]\nc=1\n");
    open_ini(tmp / "s.ini");
    IniStore* store = ini_instance();
    put("B", "missing", "");  // nothing to remove: not dirty
    EXPECT_EQ(store->dirty, 0);
    put("New", "k", "");  // the section is added, still not dirty
    EXPECT_EQ(store->dirty, 0);
    EXPECT_EQ(store->sections.count, 4);
    put("a", "", "whatever");  // removes the first A; the last section takes its place
    EXPECT_EQ(store->dirty, 1);
    put("B", "b", "2");
    put("B", "b2", "3");
    put("C", "c", "");  // removes the key
    EXPECT_EQ(layout_of(*store), (Layout{{"New", {}}, {"B", {{"b", "2"}, {"b2", "3"}}}, {"C", {}}}));
    open_ini("");
    EXPECT_EQ(read_file(tmp / "s.ini"), "[New]\r\n[B]\r\nb=2\r\nb2=3\r\n[C]\r\n");
}

// The file has no header for the section with the empty name: its pairs must
// come before every named section or a reload files them under that section.
TEST_F(GlobalIni, TheUnnamedSectionIsWrittenFirstAndReadsBackAsItself) {
    open_ini(tmp / "top.ini");
    put("S", "k", "1");
    put("", "top", "2");
    open_ini("");
    EXPECT_EQ(read_file(tmp / "top.ini"), "[]\r\ntop=2\r\n[S]\r\nk=1\r\n");
    open_ini(tmp / "top.ini");
    EXPECT_EQ(global_get("", "top"), "2");
    EXPECT_EQ(global_get("S", "top"), "<none>");
    EXPECT_EQ(global_get("S", "k"), "1");
}

// A line longer than the read buffer is loaded cut; writing the store back
// would replace the whole line by the cut one, so such a file is left alone.
TEST_F(GlobalIni, AFileWithALineCutOnLoadIsNeverWrittenBack) {
    struct Case {
        size_t value_bytes;  // the line is "k=" and these
        bool written_back;
    } cases[] = {{1021, true}, {1022, false}, {5000, false}};
    for (const Case& c : cases) {
        const std::string before = "[S]\nk=" + std::string(c.value_bytes, 'w') + "\nn=1\n";
        write_file(tmp / "long.ini", before);
        open_ini(tmp / "long.ini");
        put("S", "n", "2");
        open_ini("");
        const std::string after = read_file(tmp / "long.ini");
        if (c.written_back) {
            EXPECT_EQ(after, "[S]\r\nk=" + std::string(c.value_bytes, 'w') + "\r\nn=2\r\n") << c.value_bytes;
        } else {
            EXPECT_EQ(after, before) << c.value_bytes;
        }
    }
}

TEST_F(GlobalIni, ExitWritesTheStoreBack) {
    std::string path = tmp / "exit.ini";
    EXPECT_EXIT(
        {
            open_ini(path);
            put("Score", "best", "12345");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(path), "[Score]\r\nbest=12345\r\n");
}

TEST_F(GlobalIni, AnArchivedFileIsReadButNeverWrittenBack) {
    std::string error;
    write_file(tmp / "plain", "exe");
    std::string ini = "[Game]\nlevel=3\n";
    ASSERT_TRUE(archive_write_executable((tmp / "game").c_str(), (tmp / "plain").c_str(),
                                         {{"game.ini", {ini.begin(), ini.end()}}}, &error))
        << error;
    media_archives_startup();
    RtString game = text(tmp / "game");
    media_archives_set_file(&game, &game);
    open_ini(tmp / "game.ini");
    EXPECT_EQ(global_get("game", "LEVEL"), "3");
    put("Game", "level", "4");
    open_ini("");
    EXPECT_FALSE(file_exists(tmp / "game.ini"));
    media_archives_shutdown();
}

TEST_F(GlobalIni, AFileThatCouldNotBeReadIsNeverReplaced) {
    // A pipe of the name exists and is no file this store can read.
    ASSERT_TRUE(platform_fifo_create((tmp / "held.ini").c_str()));
    open_ini(tmp / "held.ini");
    put("S", "k", "v");
    EXPECT_EQ(global_get("S", "k"), "v");  // the change lives on in memory
    open_ini("");
    EXPECT_TRUE(std::filesystem::is_fifo(tmp / "held.ini"));
}

TEST_F(GlobalIni, AFileWithoutReadPermissionIsNeverReplaced) {
    // A file without read permission, which stops root too while it cannot read past permissions.
    write_file(tmp / "locked.ini", "[Keep]\nall=of this\n");
    std::filesystem::permissions(tmp / "locked.ini", std::filesystem::perms::none);
    {
        WithoutPermissionOverride as_any_user;
        ASSERT_TRUE(as_any_user.lowered());
        FILE* f = fopen((tmp / "locked.ini").c_str(), "rb");
        EXPECT_EQ(f, nullptr);
        if (f) fclose(f);
        open_ini(tmp / "locked.ini");
        put("S", "k", "v");
        EXPECT_EQ(global_get("S", "k"), "v");  // the change lives on in memory
        open_ini("");
    }
    std::filesystem::permissions(tmp / "locked.ini", std::filesystem::perms::owner_all);
    EXPECT_EQ(read_file(tmp / "locked.ini"), "[Keep]\nall=of this\n");
}

// A file whose size the system misreports loads only in part, and the store must
// not count such a part as the whole file.
TEST(IniParse, AFileWhoseSizeTheSystemMisreportsIsNeverWrittenBack) {
    const std::vector<std::string> misreported = files_of_misreported_size();
    for (const std::string& f : misreported) ASSERT_NE(std::filesystem::file_size(f), read_file(f).size()) << f;
    TempFolder tmp;
    write_file(tmp / "whole.ini", "[S]\nk=v\n");
    for (const std::string& f : misreported) {
        IniStore store;
        RtString name = text(f);
        store.load(&name);
        EXPECT_EQ(store.unreadable, 1) << f;
        RtString whole = text(tmp / "whole.ini");
        store.load(&whole);
        EXPECT_EQ(store.unreadable, 0) << f;
    }
}

// INI text in the shapes other tools write: a system's release file (no section, quoted values),
// a desktop entry (a section name with a blank, localised keys, comments, a second section of the
// same first word), and a project file of a Windows tool (CRLF lines, backslash paths, a section
// whose only pair has an empty value and so disappears, no line break at the end).
TEST(IniParse, IniTextInTheShapesOtherToolsWrite) {
    TempFolder tmp;
    const LayoutCase cases[] = {
        {"release file",
         "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
         "ID=debian\nHOME_URL=\"https://www.debian.org/\"\n",
         {{"",
           {{"PRETTY_NAME", "\"Debian GNU/Linux 12 (bookworm)\""}, {"NAME", "\"Debian GNU/Linux\""},
            {"VERSION_ID", "\"12\""}, {"ID", "debian"}, {"HOME_URL", "\"https://www.debian.org/\""}}}}},
        {"desktop entry",
         "[Desktop Entry]\nName=Text Editor\nName[de]=Texteditor\n# Exec=not this\nExec=edit %F\n"
         "Type=Application\nCategories=Utility;TextEditor;\n\n[Desktop Action new-window]\nExec=edit --new\n",
         {{"Desktop",
           {{"Name", "Text Editor"}, {"Name[de]", "Texteditor"}, {"Exec", "edit %F"}, {"Type", "Application"},
            {"Categories", "Utility;TextEditor;"}}},
          {"Desktop", {{"Exec", "edit --new"}}}}},
        {"Windows project file",
         "[Main]\r\nExeName=Hello.exe\r\n\r\n[Compiler]\r\nPath=C:\\Tools\\compiler\\bin\\cc386.exe\r\n"
         "[UIDs]\r\nUID2=0x100039CE\r\nUID3=0xE1000002\r\n[Objects]\r\nhello.o=\r\n[Files]\r\nSource=hello.pas",
         {{"Main", {{"ExeName", "Hello.exe"}}},
          {"Compiler", {{"Path", "C:\\Tools\\compiler\\bin\\cc386.exe"}}},
          {"UIDs", {{"UID2", "0x100039CE"}, {"UID3", "0xE1000002"}}},
          {"Files", {{"Source", "hello.pas"}}}}},
    };
    for (const LayoutCase& c : cases) EXPECT_EQ(load_text(tmp, c.bytes), c.layout) << c.what;
    // Lookups in them as programs make them.
    write_file(tmp / "entry.desktop", cases[1].bytes);
    write_file(tmp / "project.ini", cases[2].bytes);
    IniStore entry, project;
    RtString entry_name = text(tmp / "entry.desktop"), project_name = text(tmp / "project.ini");
    entry.load(&entry_name);
    project.load(&project_name);
    EXPECT_EQ(get(entry, "desktop", "exec"), "edit %F");  // the first section of the name
    EXPECT_EQ(get(project, "main", "exename"), "Hello.exe");
    EXPECT_EQ(get(project, "Objects", "hello.o"), "<none>");
}

// Text as editors save it: a UTF-8 byte-order mark first (skipped once, so a second one is text),
// lines ended by a CR alone, and a CR inside a line of a file of LF lines, which stays text.
TEST(IniParse, TextAsEditorsSaveIt) {
    TempFolder tmp;
    const std::string bom = "\xEF\xBB\xBF";
    const LayoutCase cases[] = {
        {"a mark before the first section", bom + "[Video]\r\nwidth=640\r\n", {{"Video", {{"width", "640"}}}}},
        {"a mark before an unnamed pair", bom + "a=1\n[S]\nb=2\n", {{"", {{"a", "1"}}}, {"S", {{"b", "2"}}}}},
        {"a mark and nothing else", bom, {}},
        {"only the first mark is skipped", bom + bom + "a=1\n", {{"", {{bom + "a", "1"}}}}},
        {"a mark past the start is text", "a=1\n" + bom + "[S]\nb=2\n", {{"", {{"a", "1"}, {"b", "2"}}}}},
        {"CR-only line ends", "[Video]\rwidth=640\rheight=480\r[Audio]\rvolume=7\r",
         {{"Video", {{"width", "640"}, {"height", "480"}}}, {"Audio", {{"volume", "7"}}}}},
        {"CR-only with a mark, blank lines and no last line end", bom + "[A]\r\r\rk=1\r\r;c\rj=2",
         {{"A", {{"k", "1"}, {"j", "2"}}}}},
        {"LF lines keep a CR inside a value", "[A]\nk=x\ry\nj=2\n", {{"A", {{"k", "x\ry"}, {"j", "2"}}}}},
        {"CR LF lines keep a CR inside a value", "[A]\r\nk=x\ry\r\n", {{"A", {{"k", "x\ry"}}}}},
        {"a comment over 1023 bytes", ";" + std::string(2000, 'c') + "\n[A]\nk=1\n", {{"A", {{"k", "1"}}}}},
    };
    for (const LayoutCase& c : cases) EXPECT_EQ(load_text(tmp, c.bytes), c.layout) << c.what;
}

// An extra over INI text the machine holds: its release file and desktop entries, when it has
// them. It says when it found none.
TEST(IniParse, IniTextOfTheMachine) {
    int seen = 0;
    if (std::filesystem::exists("/etc/os-release")) {
        ++seen;
        IniStore store;
        RtString name("/etc/os-release");
        store.load(&name);
        std::string id;
        std::ifstream in("/etc/os-release");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("ID=", 0) == 0) id = line.substr(3);
        EXPECT_EQ(get(store, "", "ID"), id);
        EXPECT_EQ(store.sections.count, 1);
    }
    for (const char* desktop : {"/usr/share/applications/vim.desktop", "/etc/xdg/autostart/xdg-user-dirs.desktop"}) {
        if (!std::filesystem::exists(desktop)) continue;
        ++seen;
        IniStore store;
        RtString name(desktop);
        store.load(&name);
        // "[Desktop Entry]": the name ends at the first blank.
        EXPECT_NE(get(store, "Desktop", "Exec"), "<none>") << desktop;
        EXPECT_EQ(get(store, "Desktop", "Type"), "Application") << desktop;
    }
    if (!seen) std::printf("no INI text on this machine: only the generated shapes checked\n");
}

// ini_put's own report: true when the change will reach the file.
static bool put_reports(const std::string& section, const std::string& key, const std::string& value) {
    RtString s = text(section), k = text(key), v = text(value);
    return ini_put(&s, &k, &v);
}

// A pair or header line longer than the loader reads would come back cut and
// lock the file against every later write: such a put is refused, so the
// next run still saves. Three runs of a program, each ending normally.
TEST_F(GlobalIni, APutTheLoaderWouldCutNeverLocksTheFile) {
    const std::string path = tmp / "save.ini";
    EXPECT_EXIT(
        {
            open_ini(path);
            put("Save", "notes", std::string(1100, 'n'));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            open_ini(path);
            put("Save", "level", "7");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    open_ini(path);
    EXPECT_EQ(global_get("Save", "level"), "7");
    EXPECT_EQ(global_get("Save", "notes"), "<none>");
    EXPECT_EQ(ini_instance()->unreadable, 0);
}

TEST_F(GlobalIni, LinesUpToWhatTheLoaderReadsAreStoredLongerOnesRefused) {
    struct Case {
        const char* what;
        std::string section, key, value;
        bool stored;
    } cases[] = {
        {"pair line of 1023 bytes", "S", "k", std::string(1021, 'v'), true},
        {"pair line of 1024 bytes", "S", "k", std::string(1022, 'v'), false},
        {"new key, pair line of 1024 bytes", "S", "new", std::string(1020, 'v'), false},
        {"key of 1023 bytes", "S", std::string(1023, 'k'), "v", false},
        {"header line of 1023 bytes", std::string(1021, 's'), "k", "v", true},
        {"header line of 1024 bytes", std::string(1022, 's'), "k", "v", false},
        {"header line of 1024 bytes, nothing to store", std::string(1022, 's'), "k", "", false},
    };
    const std::string path = tmp / "b.ini";
    const Layout before = {{"S", {{"k", "old"}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, "[S]\nk=old\n");
        open_ini(path);
        EXPECT_EQ(put_reports(c.section, c.key, c.value), c.stored);
        if (!c.stored) {
            EXPECT_EQ(layout_of(*ini_instance()), before);
        }
        ini_instance()->dirty = 1;
        open_ini("");
        open_ini(path);
        EXPECT_EQ(ini_instance()->unreadable, 0);
        if (c.stored) {
            EXPECT_EQ(global_get(c.section, c.key), c.value);
        } else {
            EXPECT_EQ(layout_of(*ini_instance()), before);
        }
        open_ini("");
    }
}

// A line break would write extra lines: later keys and whole sections made
// of a player's name.
TEST_F(GlobalIni, PutsHoldingALineBreakAreRefused) {
    struct Case {
        std::string section, key, value;
    } cases[] = {
        {"Player", "name", "x\n[Other]\nk=v"}, {"Player", "name", "x\r\nk=v"}, {"Player", "name", "x\r"},
        {"Player", "na\nme", "v"},              {"Player", "na\rme", "v"},      {"Play\ner", "name", "v"},
        {"[Other]\n", "name", "v"},             {"Player", "\n", ""},           {"New\n", "name", ""},
    };
    const std::string path = tmp / "p.ini";
    const Layout before = {{"Player", {{"name", "old"}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.section + "|" + c.key + "|" + c.value));
        write_file(path, "[Player]\nname=old\n");
        open_ini(path);
        EXPECT_FALSE(put_reports(c.section, c.key, c.value));
        EXPECT_EQ(layout_of(*ini_instance()), before);
        ini_instance()->dirty = 1;
        open_ini("");
        EXPECT_EQ(load_text(tmp, read_file(path)), before);
    }
}

// A file that is never written back takes puts only into memory: the put says
// so, as a put that reaches the file (or makes it) does not.
TEST_F(GlobalIni, APutThatWillNotReachTheFileReportsIt) {
    write_file(tmp / "long.ini", "[S]\nk=" + std::string(1022, 'w') + "\n");
    ASSERT_TRUE(platform_fifo_create((tmp / "held.ini").c_str()));
    for (const std::string& name : {tmp / "long.ini", tmp / "held.ini"}) {
        SCOPED_TRACE(name);
        open_ini(name);
        EXPECT_FALSE(put_reports("S", "n", "2"));
        EXPECT_EQ(global_get("S", "n"), "2");  // kept for this run
        EXPECT_FALSE(put_reports("S", "n", ""));
        open_ini("");
    }
    open_ini(tmp / "new.ini");
    EXPECT_TRUE(put_reports("S", "n", "2"));
    EXPECT_TRUE(put_reports("S", "gone", ""));  // nothing to remove, nothing lost
    open_ini("");
    EXPECT_EQ(read_file(tmp / "new.ini"), "[S]\r\nn=2\r\n");
}

// A file is locked against write-back only where one of its lines could hide data from the
// loader: a cut pair or header name, or, in a file of LF lines, a CR followed by more text in a
// line that is no pair (an editor's line end, with a pair after it). Every other file takes a put
// and reads back as it loaded, with the put, written without its mark in CR LF lines.
TEST_F(GlobalIni, AFileIsLockedOnlyWhereALineCouldHideData) {
    const std::string bom = "\xEF\xBB\xBF", comment = ";" + std::string(1500, 'c');
    struct Case {
        const char* what;
        std::string bytes;
        bool written_back;
    } cases[] = {
        {"a byte-order mark", bom + "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", true},
        {"CR-only line ends", "[A]\rk=1\r[B]\rj=2\r", true},
        {"LF lines, a CR inside a value", "[A]\nk=x\ry=z\n[B]\nj=2\n", true},
        {"a comment over 1023 bytes", comment + "\n[A]\nk=1\n", true},
        {"a comment over 1023 bytes, a CR and blanks past the cut", comment + "\r \t\r\n[A]\nk=1\n", true},
        {"a comment ending in CRs", "; c\r\r\n[A]\nk=1\n", true},
        {"a header's name, then 2000 bytes the loader ignores", "[A] " + std::string(2000, 'x') + "\nk=1\n", true},
        {"trailing blank lines", "[A]\nk=1\n\n\r\n \n\n", true},
        {"a comment over 1023 bytes, a CR and a pair past the cut", comment + "\rk=1\n[A]\nj=2\n", false},
        {"a comment, a CR and a pair", "; c\rk=1\n[A]\nj=2\n", false},
        {"a header, a CR and a pair", "[A]\rk=1\n[B]\nj=2\n", false},
        {"a line of no pair, a CR and a pair", "a\rb=1\n[B]\nj=2\n", false},
        {"a header's name over 1023 bytes", "[" + std::string(1500, 's') + "]\nk=1\n", false},
        {"a pair line over 1023 bytes", "[A]\nk=" + std::string(1022, 'v') + "\n", false},
        {"a line of no pair over 1023 bytes", std::string(1200, ' ') + "k=1\n", false},
    };
    const std::string path = tmp / "shape.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, c.bytes);
        open_ini(path);
        Layout expected = layout_of(*ini_instance());
        EXPECT_EQ(ini_instance()->unreadable, c.written_back ? 0 : 1);
        EXPECT_EQ(put_reports("Z", "z", "1"), c.written_back);
        open_ini("");
        if (c.written_back) {
            expected.push_back({"Z", {{"z", "1"}}});
            EXPECT_EQ(load_text(tmp, read_file(path)), as_reloaded(expected));
            EXPECT_EQ(read_file(path).rfind(bom, 0), std::string::npos);
        } else {
            EXPECT_EQ(read_file(path), c.bytes);
        }
    }
}

namespace {

// ASCII letters folded, as the store's lookups fold them.
std::string folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Whether the loader, given the one header and pair line the writer makes of a put, reads them
// back as they were: written by hand and loaded by a store of its own, apart from the put. An
// empty key or value writes no pair line; such a put only has to name what a file can hold.
bool loader_reads_back(const TempFolder& tmp, const std::string& section, const std::string& key,
                       const std::string& value) {
    const std::string k = key.empty() ? "k" : key, v = key.empty() || value.empty() ? "v" : value;
    write_file(tmp / "probe.ini", "[" + section + "]\r\n" + k + "=" + v + "\r\n");
    IniStore probe;
    RtString name = text(tmp / "probe.ini");
    probe.load(&name);
    return !probe.unreadable && get(probe, section, k) == v;
}

}  // namespace

// Random puts over every byte: each put the store takes reads back identical from a fresh store
// after the write-back, and the store refuses exactly the puts the loader would read back
// otherwise, changing neither the store nor the file.
TEST_F(GlobalIni, EveryPutTakenReadsBackAndEveryPutRefusedChangesNothing) {
    const uint32_t seed = 20261213;
    const int puts = 4000;
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomTexts rnd(seed);
    std::vector<std::string> sections, keys;
    for (int i = 0; i < 6; ++i) sections.push_back(rnd.text(1021));
    for (int i = 0; i < 12; ++i) keys.push_back(rnd.text(20));
    sections.push_back("");
    sections.push_back("Scores");
    keys.push_back("John Smith");
    keys.push_back("[Cheat]");
    keys.push_back("\xEF\xBB\xBFmarked");  // as the first pair of the unnamed section, first in the file
    RandomTexts shapes(seed + 1);  // apart, so the puts are the same with or without the shapes
    int editor_saves = 0;
    std::string editor_file;       // the file as an editor last saved it

    const std::unique_ptr<TempFolder> folder = temp_folder_in_memory();
    const std::string path = *folder / "round.ini";
    std::map<std::pair<std::string, std::string>, std::string> model;  // folded section and key
    int taken = 0, refused = 0;
    open_ini(path);
    for (int i = 0; i < puts; ++i) {
        const std::string section = rnd.one_in(10) ? rnd.text(1021) : rnd.pick(sections);
        const std::string key = rnd.one_in(25) ? "" : rnd.one_in(4) ? rnd.text(20) : rnd.pick(keys);
        const std::string value = rnd.one_in(8) ? "" : rnd.text(1022 - std::min<size_t>(key.size(), 1022));
        SCOPED_TRACE("put " + std::to_string(i) + ": " + testing::PrintToString(section) + " " +
                     testing::PrintToString(key) + " " + testing::PrintToString(value));
        const bool expected = loader_reads_back(*folder, section, key, value);
        // What a refused put must leave as it was.
        const std::string file_before = expected ? "" : read_file(path);
        Layout before = expected ? Layout{} : layout_of(*ini_instance());
        const bool stored = put_reports(section, key, value);
        ASSERT_EQ(stored, expected);
        // What the file must load as from now on: what the store holds, as a reload gives it.
        Layout loads_as;
        if (stored) {
            ++taken;
            loads_as = as_reloaded(layout_of(*ini_instance()));
            if (key.empty()) {
                std::erase_if(model, [&](const auto& pair) { return pair.first.first == folded(section); });
            } else if (value.empty()) {
                model.erase({folded(section), folded(key)});
            } else {
                model[{folded(section), folded(key)}] = value;
            }
            open_ini("");  // writes the store back
            // Loaded again as a program's next run loads it (into the emptied store, as into a
            // fresh one), and the next put starts from there.
            open_ini(path);
            ASSERT_EQ(ini_instance()->unreadable, 0);
            ASSERT_HOLDS_LAYOUT(*ini_instance(), loads_as);
        } else {
            ++refused;
            ASSERT_HOLDS_LAYOUT(*ini_instance(), before);
            ASSERT_EQ(ini_instance()->dirty, 0);
            // A write-back finds nothing to write and the file stays byte for byte. The store
            // stays loaded: a reload of the same bytes would give what the last one gave.
            ASSERT_TRUE(ini_instance()->write_back());
            ASSERT_EQ(read_file(path), file_before);
            loads_as = std::move(before);
        }
        if (!key.empty()) {
            auto found = model.find({folded(section), folded(key)});
            ASSERT_EQ(global_get(section, key), found == model.end() ? "<none>" : found->second);
        }
        // Now and then an editor saves the file again in a shape of its own: it loads as the
        // store's file did, and the next put starts from it.
        if (shapes.one_in(6)) {
            const std::string written = read_file(path);
            if (written == editor_file) continue;  // the editor's already, not the store's
            const EditorShape shape = random_editor_shape(shapes, true);
            SCOPED_TRACE("saved by an editor: " + shape.describe());
            editor_file = editor_saved(written, shape);
            ++editor_saves;
            write_file(path, editor_file);
            open_ini(path);
            ASSERT_EQ(ini_instance()->unreadable, 0);
            ASSERT_HOLDS_LAYOUT(*ini_instance(), loads_as);
        }
    }
    size_t pairs = 0;
    for (const IniSection& s : ini_instance()->sections) pairs += static_cast<size_t>(s.pairs.count);
    EXPECT_EQ(pairs, model.size());
    for (const auto& [where, value] : model) EXPECT_EQ(global_get(where.first, where.second), value);
    std::printf("%d puts taken, %d refused, %zu pairs at the end, %d files saved by an editor\n", taken, refused,
                model.size(), editor_saves);
    EXPECT_GT(taken, puts / 5);
    EXPECT_GT(refused, puts / 5);
}

// A NUL ends the text of its line as loaded, so writing the store back would lose the rest of
// the line: a file holding one (a UTF-16 file as some editors save one, say) is never replaced,
// and the error log says why, naming it.
TEST_F(GlobalIni, AFileHoldingANulIsNeverWrittenBack) {
    PrivateTmpdir log_folder;
    auto utf16 = [](const std::string& ascii, bool little_endian) {
        std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : ascii) out += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
        return out;
    };
    const std::string ini = "[Video]\r\nwidth=640\r\n";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-16 little-endian", utf16(ini, true)},
        {"UTF-16 big-endian", utf16(ini, false)},
        {"in a comment", std::string("; a\0b\n[Video]\nwidth=640\n", 24)},
        {"in a value", std::string("[Video]\nwidth=640\0 wide\n", 24)},
        {"at the end, no line end", std::string("[Video]\nwidth=640\n\0", 19)},
    };
    const std::string path = tmp / "nul.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log_folder.path() / "ErrorLog.txt");
        write_file(path, c.bytes);
        open_ini(path);
        EXPECT_EQ(ini_instance()->unreadable, 1);
        EXPECT_FALSE(put_reports("Video", "width", "800"));
        open_ini("");
        EXPECT_EQ(read_file(path), c.bytes);
        EXPECT_EQ(log_folder.log(), "INI file exists but could not be read whole; changes not written: " + path + "\n");
    }
    // The same text without a NUL is written back.
    write_file(path, ini);
    open_ini(path);
    EXPECT_TRUE(put_reports("Video", "width", "800"));
    open_ini("");
    EXPECT_EQ(read_file(path), "[Video]\r\nwidth=800\r\n");
}

// A write-back that fails keeps the old file whole and leaves one line in the error log naming
// the file; the program is not told.
TEST_F(GlobalIni, AFailedWriteBackKeepsTheOldFileAndLeavesOneLogLine) {
    PrivateTmpdir log_folder;
    const std::filesystem::path folder = tmp.path() / "read-only";
    std::filesystem::create_directory(folder);
    const std::string path = (folder / "cfg.ini").string();
    write_file(path, "[S]\nk=old\n");
    open_ini(path);
    EXPECT_TRUE(put_reports("S", "k", "new"));
    // Neither the folder nor the file may be written: a writable file in a read-only folder is
    // written in place.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        // Root writes past folder permissions unless it gives that up.
        WithoutPermissionOverride as_any_user;
        ASSERT_TRUE(as_any_user.lowered());
        open_ini("");
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(read_file(path), "[S]\nk=old\n");
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), "cfg.ini");
    EXPECT_EQ(log_folder.log(), "INI file could not be written back; changes not written: " + path + "\n");
}

// The loader's rules, one case each: what a put may hold and what it may not, and what a
// refused put would have done to the file.
TEST_F(GlobalIni, PutsTheLoaderWouldReadOtherwiseAreRefused) {
    struct Case {
        const char* what;
        std::string section, key, value;
        bool stored;
    } cases[] = {
        {"a player's name as a key", "Scores", "John Smith", "900", false},
        {"a key read as a header", "Scores", "[Cheat]", "1", false},
        {"a key read as a comment", "Scores", ";x", "1", false},
        {"a key holding '='", "Scores", "a=b", "1", false},
        {"a key holding a tab", "Scores", "a\tb", "1", false},
        {"a key holding a NUL", "Scores", std::string("a\0b", 3), "1", false},
        {"a section holding a blank", "High Scores", "k", "1", false},
        {"a section holding '='", "a=b", "k", "1", false},
        {"a section holding a NUL", std::string("S\0T", 3), "k", "1", false},
        {"a value starting with a blank", "Scores", "k", " 900", false},
        {"a value ending in a tab", "Scores", "k", "900\t", false},
        {"a value ending in a control byte", "Scores", "k", "900\x1F", false},
        {"a value holding a NUL", "Scores", "k", std::string("9\0z", 3), false},
        {"'[', ';' and ']' past the start of a key", "Scores", "a[b];c", "1", true},
        {"a section starting with '[' or ';'", "[;S]]", "k", "1", true},
        {"a value with '=', ';', '[' and trailing spaces", "Scores", "k", "=[x] ; y  ", true},
        {"a value holding a CR and control bytes", "Scores", "k", "a\rb\x01\x7F", true},
        {"UTF-8 and bytes above 127", "Caf\xC3\xA9", "\xE2\x82\xAC\xFF", "\xF0\x9F\x98\x80", true},
        {"the empty section", "", "k", "1", true},
    };
    const std::string path = tmp / "rules.ini";
    const std::string before = "[]\r\nfirst=0\r\n[Scores]\r\nk=old\r\nlater=2\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, before);
        open_ini(path);
        EXPECT_EQ(put_reports(c.section, c.key, c.value), c.stored);
        open_ini("");
        open_ini(path);
        EXPECT_EQ(global_get("Scores", "later"), "2");
        if (c.stored) {
            EXPECT_EQ(global_get(c.section, c.key), c.value);
        } else {
            EXPECT_EQ(read_file(path), before);
        }
        open_ini("");
    }
}

// A header without its "]" may fill a line with a 1,022-byte name; written back with the "]",
// its line would pass what the loader reads and lock the file, so the "]" is left out.
TEST_F(GlobalIni, ANameThatFillsItsHeaderLineReadsBackWhole) {
    const std::string path = tmp / "full.ini";
    const std::string name(1022, 's');
    write_file(path, "[" + name + "\nk=v\n");
    open_ini(path);
    EXPECT_TRUE(put_reports("Other", "k", "w"));
    open_ini("");
    EXPECT_EQ(read_file(path), "[" + name + "\r\nk=v\r\n[Other]\r\nk=w\r\n");
    open_ini(path);
    EXPECT_EQ(ini_instance()->unreadable, 0);
    EXPECT_EQ(global_get(name, "k"), "v");
}
