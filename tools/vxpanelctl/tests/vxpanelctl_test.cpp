// vxpanelctl as a program: each case runs it as separate processes on this
// test's state root, seeded with the fixtures of the reconfiguration's tests.

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

#include <platform/reg_file.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Result = vxtest::ProgramResult;

// Adds the REGEDIT4 header itself, so callers pass only key sections. A failed import ends this
// helper, not its caller; when that happens inside SetUp, gtest still skips the test's body.
void Seed(const std::string& text) {
    platform::RegFileError error;
    ASSERT_TRUE(platform::ImportRegFile("REGEDIT4\n" + text, error)) << error.line << ": " << error.message;
}

// Unlike Seed, this passes the text on unchanged, so a fixture file has to carry its own REGEDIT4
// header. The failure message gives name and line within the fixture.
void SeedFixture(const char* name) {
    std::ifstream file(std::string(VX_RECONFIG_FIXTURES) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    platform::RegFileError error;
    ASSERT_TRUE(platform::ImportRegFile(text.str(), error))
        << name << ":" << error.line << ": " << error.message;
}

// Keeps every argument a separate element, so an item name with a space, such as LAN Settings,
// needs no quoting. Shared by the runs that wait for their result and the concurrent ones that
// start a ChildProcess themselves.
std::vector<std::string> VxpanelctlCommand(const std::vector<std::string>& args) {
    std::vector<std::string> command = {vxtest::BinDir() + "/vxpanelctl"};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

Result RunVxpanelctl(const std::vector<std::string>& args, const vxtest::ChildEnvironment& environment = {}) {
    return vxtest::RunProgram(VxpanelctlCommand(args), environment);
}

// The REGEDIT4 export of keys, as vxreg writes it, line by line; a key
// that is missing exports nothing (when it may be missing).
std::vector<std::string> Export(const std::vector<std::string>& keys, bool mayBeMissing = false) {
    // The dash sends the export to standard output, which is where the lines are read from below.
    std::vector<std::string> command = {vxtest::BinDir() + "/vxreg", "export", "-"};
    command.insert(command.end(), keys.begin(), keys.end());
    const Result result = vxtest::RunProgram(command);
    // With mayBeMissing the exit status goes unchecked, because a missing key is an ordinary
    // answer there: a run that prints nothing gives an empty list.
    if (!mayBeMissing) {
        EXPECT_EQ(result.status, 0) << result.err;
    }
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of one export and not the other, either way.
std::vector<std::string> Difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Multisets, because the same line can stand under several accounts: what counts is how often
    // a line occurs, not where. If "SMTP Server"="localhost" occurs once before and twice after,
    // it is reported as a difference.
    std::multiset<std::string> left(a.begin(), a.end()), right(b.begin(), b.end());
    std::vector<std::string> difference;
    for (const auto& line : left)
        if (left.count(line) != right.count(line) &&
            std::find(difference.begin(), difference.end(), line) == difference.end())
            difference.push_back(line);
    // The second pass finds lines that occur only in the right-hand export. A line present in both
    // with different counts was already added by the first pass, and the search through difference
    // keeps it from being listed twice.
    for (const auto& line : right)
        if (left.count(line) != right.count(line) &&
            std::find(difference.begin(), difference.end(), line) == difference.end())
            difference.push_back(line);
    return difference;
}

// The user's port-mapping table of one protocol: name -> data.
std::map<std::string, std::string> Table(const char* protocol) {
    std::map<std::string, std::string> table;
    for (const std::string& line :
         Export({std::string("HKEY_CURRENT_USER\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\") +
                 protocol},
                true)) {
        // Only string values match, since a dword line has no quote after its equals sign. For
        // "9001"="pop.work.example;995;1" the separator is found at 5: the name is the 4
        // characters from 1, the data starts at 8 and is 31 - 5 - 4 = 22 characters long, which
        // drops the closing quote.
        const size_t equals = line.find("\"=\"");
        if (line.size() > 1 && line[0] == '"' && equals != std::string::npos)
            table[line.substr(1, equals - 1)] = line.substr(equals + 3, line.size() - equals - 4);
    }
    return table;
}

// The machine-wide record of taken local ports, one bit for each. Port 9000 alone gives 0x1, and
// 9000 with 9001 gives 0x3. A missing key or value reads as 0, the same as no port taken, so it
// can be asked before anything was saved.
DWORD Mask() {
    HKEY key = nullptr;
    DWORD mask = 0, size = sizeof mask;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
        RegQueryValueExA(key, "AvailPorts", nullptr, nullptr, reinterpret_cast<BYTE*>(&mask), &size);
        RegCloseKey(key);
    }
    return mask;
}

// The item lines of list, by "program<TAB>item": the state.
std::map<std::string, std::string> States() {
    // Asks a fresh process, so the states come from what earlier runs stored and not from the
    // memory of the run that switched.
    const Result result = RunVxpanelctl({"list"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<std::string, std::string> states;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        // Program lines have four fields and are passed over. The key joins program id and item
        // name because item names repeat between programs: 00000001 exists under both oe and
        // outlook2002/Outlook.
        if (fields.size() == 6 && fields[0] == "item")
            states[fields[1] + "\t" + fields[2]] = fields[3];
    }
    return states;
}

// Has no REGEDIT4 header, so it must go through Seed. The ports are hexadecimal: 1f90 is 8080,
// which the browser case expects back as http=localhost:8080, 6e is 110 and 19 is 25.
constexpr const char* kProduct = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\HTTPSettings]\n"
                                 "\"ClientPort\"=dword:00001f90\n\"Enabled\"=dword:00000001\n"
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\MAILSettings]\n"
                                 "\"POP3ClientPort\"=dword:0000006e\n\"SMTPClientPort\"=dword:00000019\n";

// The keys of the other programs, as an export shows them.
const std::vector<std::string> kOtherPrograms = {"HKEY_CURRENT_USER\\Software\\Microsoft"};

// Each test starts from the same seeded registry, which the child processes read and change. Port
// numbers are expected literally from 9000 up, so mappings left by one test would shift those of
// the next.
class Vxpanelctl : public testing::Test {
protected:
    void SetUp() override {
        Seed(kProduct);
        SeedFixture("internet-explorer.reg");
        SeedFixture("outlook-express.reg");
        SeedFixture("mapi-profiles.reg");
    }
    // The results of the deletions are ignored, so keys that were never created do no harm. That
    // also lets a test call this itself to drop the seeds of SetUp, with the framework calling it
    // again at the end.
    void TearDown() override {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            for (const char* key : {"SOFTWARE\\Torlesk", "SOFTWARE\\Microsoft", "SOFTWARE\\VxPlatform"})
                SHDeleteKeyA(root, key);
    }
};

// Compares the whole output, so order, extra lines and missing lines all count. A mail profile
// without accounts still has its program line, and an account that cannot be used is listed with
// state 5 instead of being left out.
TEST_F(Vxpanelctl, ListsTheProgramsAsThePageFindsThem) {
    const Result result = RunVxpanelctl({"list"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> expected = {
        "program\tie\tInternet Explorer\t6.0.2800.1106",
        "item\tie\tLAN Settings\t1\tNot using accelerator\tLAN Settings",
        "item\tie\tHome ISP\t1\tNot using accelerator\tHome ISP",
        "item\tie\tOffice\t1\tNot using accelerator\tOffice",
        "program\toe\tOutlook Express\t6.00.2800.1106",
        "item\toe\t00000001\t1\tNot using accelerator\tHome mail",
        "item\toe\t00000002\t1\tNot using accelerator\tWork",
        "item\toe\t00000003\t1\tNot using accelerator\tReceive only",
        "item\toe\t00000004\t1\tNot using accelerator\tIMAP mail",
        "item\toe\t00000007\t1\tNot using accelerator\tThrough the relay",
        "item\toe\t00000008\t5\tInvalid account\tLocal",
        "item\toe\t00000009\t1\tNot using accelerator\t会社のメール",
        "program\toutlook2002/Empty\tOutlook 2002\t10.0",
        "program\toutlook2002/Other\tOutlook 2002\t10.0",
        "program\toutlook2002/Outlook\tOutlook 2002\t10.0",
        "item\toutlook2002/Outlook\t00000001\t1\tNot using accelerator\tHome",
        "item\toutlook2002/Outlook\t00000002\t1\tNot using accelerator\t会社のメール",
        "program\toutlook2002/Second\tOutlook 2002\t10.0",
    };
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, expected);
}

// For every program: enabling maps the ports (the user's tables and the
// machine's mask show them) and points the item at the local host;
// disabling gives it back, so that an export of the other programs' keys
// before and after differs only in Bound lines.
TEST_F(Vxpanelctl, EachProgramIsEnabledAndRestoredExactly) {
    // The expected ports show that the SMTP side is mapped first: it gets 9000 and POP3 gets 9001,
    // while an account with only POP3 gets 9000. The browser takes no port from the mask. In the
    // last case 00002328 is 9000 in hexadecimal. An empty pointed skips that check.
    const struct {
        const char* program;
        const char* item;
        std::map<std::string, std::string> pop3, smtp;
        DWORD mask;
        std::string pointed; // a line of the export after enabling
    } cases[] = {
        {"ie", "LAN Settings", {}, {}, 0, "\"ProxyServer\"=\"http=localhost:8080\""},
        {"ie", "Office", {}, {}, 0, ""},
        {"oe",
         "00000002",
         {{"9001", "pop.work.example;995;1"}},
         {{"9000", "smtp.work.example;587;1"}},
         0x3,
         "\"SMTP Server\"=\"localhost\""},
        {"oe", "00000003", {{"9000", "pop.only.example;110;1"}}, {}, 0x1, "\"POP3 Server\"=\"localhost\""},
        {"outlook2002/Outlook",
         "00000001",
         {{"9001", "pop.example.net;110;1"}},
         {{"9000", "smtp.example.net;25;1"}},
         0x3,
         "\"SMTP Port\"=dword:00002328"},
    };
    // The cases run on one registry and depend on each other: each expects ports from 9000 again,
    // which holds only because the case before gave its own back.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.item);
        // Taken anew for each case, since an earlier disable may have left Bound lines behind, and
        // those must not count as this case's changes.
        const auto before = Export(kOtherPrograms);
        Result result = RunVxpanelctl({"enable", c.program, c.item});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find(std::string("\t") + c.item + "\t0\tUsing accelerator"), std::string::npos)
            << result.out;
        EXPECT_EQ(Table("POP3"), c.pop3);
        EXPECT_EQ(Table("SMTP"), c.smtp);
        EXPECT_EQ(Mask(), c.mask);
        const auto enabled = Export(kOtherPrograms);
        if (!c.pointed.empty()) {
            EXPECT_NE(std::find(enabled.begin(), enabled.end(), c.pointed), enabled.end());
        }
        // The subscript gives an empty string for an item that list does not show, so a vanished
        // item fails the comparison.
        EXPECT_EQ(States()[std::string(c.program) + "\t" + c.item], "0");

        result = RunVxpanelctl({"disable", c.program, c.item});
        ASSERT_EQ(result.status, 0) << result.err;
        // Runs no comparison when the two exports are equal. Difference reports lines of either
        // side, so a value that was lost, added or altered fails here unless its line is exactly
        // this one.
        for (const std::string& line : Difference(before, Export(kOtherPrograms)))
            EXPECT_EQ(line, "\"Bound\"=dword:00000000");
        EXPECT_EQ(Table("POP3"), (std::map<std::string, std::string>{}));
        EXPECT_EQ(Table("SMTP"), (std::map<std::string, std::string>{}));
        EXPECT_EQ(Mask(), 0u);
    }
}

// Several programs switching at once, each in its own process: no local port
// is handed out twice, and no process writes over another's mappings.
TEST_F(Vxpanelctl, ProcessesSwitchingAtOnceNeverShareASlot) {
    const std::vector<std::pair<const char*, const char*>> switches = {
        {"oe", "00000001"},
        {"oe", "00000002"},
        {"oe", "00000004"},
        {"oe", "00000007"},
        {"oe", "00000009"},
        {"outlook2002/Outlook", "00000001"},
        {"outlook2002/Outlook", "00000002"},
        {"oe", "00000003"},
    };
    std::vector<std::unique_ptr<vxtest::ChildProcess>> children;
    // All the processes are started before the first is waited for. Waiting inside this loop would
    // run them one after another and leave nothing to collide.
    for (const auto& [program, item] : switches)
        children.push_back(
            std::make_unique<vxtest::ChildProcess>(VxpanelctlCommand({"enable", program, item})));
    for (auto& child : children)
        ASSERT_EQ(child->Finish(), 0) << child->ErrorOutput();

    // One set for both tables: within a table the names are unique anyway, so what this catches is
    // a port given to a POP3 side and an SMTP side at once.
    const auto pop3 = Table("POP3"), smtp = Table("SMTP");
    std::set<std::string> ports;
    for (const auto* table : {&pop3, &smtp})
        for (const auto& [port, data] : *table)
            EXPECT_TRUE(ports.insert(port).second) << port << " twice";
    // Two sides for five accounts, one for the IMAP and the receive-only ones,
    // and the friendly server's real one.
    EXPECT_EQ(ports.size(), 14u);
    // Ties the user's tables to the machine's mask. Had one process written an older mask over
    // another's, there would be fewer bits than mapped ports.
    EXPECT_EQ(static_cast<size_t>(__builtin_popcount(Mask())), ports.size());
    const auto states = States();
    for (const auto& [program, item] : switches)
        EXPECT_EQ(states.at(std::string(program) + "\t" + item), "0") << program << " " << item;

    // And back, all at once.
    children.clear();
    for (const auto& [program, item] : switches)
        children.push_back(
            std::make_unique<vxtest::ChildProcess>(VxpanelctlCommand({"disable", program, item})));
    for (auto& child : children)
        ASSERT_EQ(child->Finish(), 0) << child->ErrorOutput();
    // Also shows that no concurrent disable wrote back a mapping which another had just removed.
    EXPECT_EQ(Table("POP3").size() + Table("SMTP").size(), 0u);
    EXPECT_EQ(Mask(), 0u);
}

// Each account has two servers and so takes two ports: 16 accounts fill the 32 bits of the mask,
// and the seventeenth finds none.
TEST_F(Vxpanelctl, TheSeventeenthMailServerIsRefused) {
    std::string accounts;
    for (int i = 0; i < 17; ++i)
        accounts += "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\" +
                    std::to_string(100 + i) + "]\n\"POP3 Server\"=\"pop" + std::to_string(i) +
                    ".example\"\n\"SMTP Server\"=\"smtp" + std::to_string(i) + ".example\"\n";
    Seed(accounts);
    // Stops at the first failure, because the refusal below means something only once all sixteen
    // accounts hold their ports.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(RunVxpanelctl({"enable", "oe", std::to_string(100 + i)}).status, 0) << i;
    const Result refused = RunVxpanelctl({"enable", "oe", "116"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("no local port is free (at most 16 mail servers) (0x80070006)"),
              std::string::npos)
        << refused.err;
    // The item line is printed after a failed switch too, and shows the account still in state 1.
    // The accounts are seeded without a name, so the key 116 stands in both places.
    EXPECT_EQ(refused.out, "item\toe\t116\t1\tNot using accelerator\t116\n");
    EXPECT_EQ(Mask(), 0xFFFFFFFFu);

    // restore-all gives every one back.
    const Result restored = RunVxpanelctl({"restore-all"});
    // Items that are not in use are skipped, not refused, so account 116 and the fixture's
    // untouched accounts do not turn the status into 1.
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(Mask(), 0u);
    EXPECT_EQ(Table("POP3").size() + Table("SMTP").size(), 0u);
}

TEST_F(Vxpanelctl, RefusalsAndMistakesHaveTheirOwnStatus) {
    // Two cases are less obvious. Account 00000008 fails with 1, which is S_FALSE: the tool takes
    // anything but S_OK as a failure, where a test with FAILED would let it pass. A version that
    // is not two numbers discards all the options, so the message is about the command although
    // list was given.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* error;
    } cases[] = {
        {{}, 2, "no command"},
        {{"switch"}, 2, "unknown command switch"},
        {{"enable", "oe"}, 2, "enable takes a program and an item"},
        {{"enable", "netscape", "1"}, 3, "no program netscape"},
        {{"enable", "oe", "00000005"}, 3, "oe has no item 00000005"},
        {{"disable", "oe", "00000001"}, 1, "acceleration was not enabled by this system"},
        {{"enable", "oe", "00000008"}, 1, "an error occurred (0x00000001)"},
        {{"--outlook-library-version", "x", "list"}, 2, "no command"},
    };
    for (const auto& c : cases) {
        const Result result = RunVxpanelctl(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
}

// A program started with the internet library's setting call hidden cannot
// point the browser at the local proxy, and says so.
TEST_F(Vxpanelctl, ABrowserWithoutTheSettingCallIsRefused) {
    const auto before = Export(kOtherPrograms);
    // The variable is set for this run only; the exports before and after run without it. An entry
    // names either a whole module or, after the exclamation mark, one function of it.
    const Result result =
        RunVxpanelctl({"enable", "ie", "LAN Settings"},
                      {{}, {"VX_HIDDEN_SYSTEM_MODULES=rasapi32.dll,wininet.dll!InternetSetOptionA"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot be pointed at the local proxy"), std::string::npos) << result.err;
    // A refused switch must leave no half-written proxy settings, so the export has to be the same
    // line for line.
    EXPECT_EQ(Export(kOtherPrograms), before);
}

// An unavailable detector is a warning and not a failure: the status stays 0, the text goes to
// standard error and the list of names is empty.
TEST_F(Vxpanelctl, WithoutAProcessDetectorNothingCountsAsRunning) {
    const Result result = RunVxpanelctl({"running"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("the process detector is not available"), std::string::npos) << result.err;
}

// Outlook 97/98 is found through the Outlook library's version, which the
// platform cannot read: the caller tells it.
TEST_F(Vxpanelctl, Outlook98CountsFromItsLibrarysVersion) {
    // Clears what SetUp seeded, so that only the programs seeded here can be found. The product's
    // own settings go with it and have to be seeded again.
    TearDown();
    Seed(kProduct);
    SeedFixture("outlook98.reg");
    // Registers Outlook the COM way: the program's name leads to a class id, and the class id to
    // the path of the executable. Four backslashes here are two in the registry text and one in
    // the stored path.
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer]\n\"Version\"=\"5.00.2614.3500\"\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Outlook.Application\\CLSID]\n"
         "@=\"{0006F03A-0000-0000-C000-000000000046}\"\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{0006F03A-0000-0000-C000-000000000046}"
         "\\LocalServer32]\n"
         "@=\"C:\\\\Program Files\\\\Microsoft Office\\\\Office\\\\OUTLOOK.EXE\"\n");
    // Without the option the version is left to the platform, and Outlook is not listed. Of the
    // given versions only 8.5 counts: 8.3 is too low and 9.5 too high.
    const struct {
        std::vector<std::string> options;
        bool listed;
    } cases[] = {{{}, false},
                 {{"--outlook-library-version", "8.3"}, false},
                 {{"--outlook-library-version", "8.5"}, true},
                 {{"--outlook-library-version", "9.5"}, false}};
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back("list");
        const Result result = RunVxpanelctl(args);
        EXPECT_EQ(result.status, 0);
        // One search covers both outcomes, being compared with listed. The two lines must follow
        // each other directly. The printed 8.5.5104.6 cannot come from the option, which carries
        // only a major and a minor number.
        EXPECT_EQ(result.out.find("program\toutlook98\tOutlook 97/98\t8.5.5104.6\n"
                                  "item\toutlook98\t00000001\t1\tNot using accelerator\tOffice 98 mail\n") !=
                      std::string::npos,
                  c.listed)
            << result.out;
    }
}

} // namespace
