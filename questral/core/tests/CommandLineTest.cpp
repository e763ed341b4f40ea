#include <gtest/gtest.h>

#include <variant>

#include "PutInFakes.h"
#include "platform/Cp1252.h"
#include "platform/SystemIntegration.h"
#include "platform/fakes/FakePrompts.h"
#include "questral/core/CommandLine.h"
#include "questral/core/Ini.h"
#include "questral/core/Startup.h"
#include "tools/BmsFixture.h"
#include "tools/FixtureGame.h"

using namespace questral;
using namespace testworld;
using platform::Answer;

namespace {

// A world whose registry has the windows this build has, each recording how it was opened.
struct CommandWorld : PutInWorld {
    WindowRegistry registry;
    std::vector<std::string> opened;  // "form:argument"
    std::vector<std::string> stylesLoaded;
    CommandContext command{context, registry, [this](const std::string& f) {
                               stylesLoaded.push_back(f);
                               return true;
                           }};
    CommandWorld() {
        for (const char* form : {"frmain", "frmzip", "frmoverwrite", "frmsplash"})
            registry.add(form, [this, form](const std::string& a) {
                opened.push_back(std::string(form) + ":" + a);
            });
    }
    AfterCommand run(const std::vector<std::string>& args) {
        return HandleStartupCommand(command, ParseArguments(args));
    }
};

}  // namespace

TEST(CommandLine, ProtocolAddressesAreDataNeverSwitches) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        AfterCommand after;
        std::string lastMessage;  // the missing window, or the question asked
        std::string styleAfter;
    } rows[] = {
        {"switch through the protocol",
         {"kolvane://-autohost"},
         AfterCommand::CloseStartup,
         MissingWindowText("frmopenmap"),
         ""},
        {"pack through the protocol",
         {"KOLVANE://-pack \"x.pff\" \"D08M03.BMS\" \"/etc/passwd\""},
         AfterCommand::CloseStartup,
         MissingWindowText("frmopenmap"),
         ""},
        {"pack as separate arguments after the address",
         {"Kolvane://-pack", "a.pff", "E.BMS", "/etc/passwd"},
         AfterCommand::CloseStartup,
         MissingWindowText("frmopenmap"),
         ""},
        {"style switch through the protocol",
         {"kolvane://-style /tmp/evil.stl"},
         AfterCommand::GoOnToMainWindow,
         "A web page asks Kolvane to load the style file -style /tmp/evil.stl. Do you want to load "
         "it?",
         ""},
        {"a web address",
         {"kolvane://http://site/m.zip"},
         AfterCommand::CloseStartup,
         MissingWindowText("frmopenmap"),
         ""},
        {"a map list",
         {"kolvane:///maps/my list.lst"},
         AfterCommand::CloseStartup,
         MissingWindowText("frmputlist"),
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CommandWorld w;
        EXPECT_TRUE(ParseArguments(row.args).fromProtocol);
        EXPECT_FALSE(ParseArguments(row.args).pack);
        EXPECT_EQ(w.run(row.args), row.after);
        ASSERT_FALSE(w.prompts.asked().empty());
        EXPECT_EQ(w.prompts.texts().back(), row.lastMessage);
        EXPECT_TRUE(w.stylesLoaded.empty());
        EXPECT_FALSE(fs::exists(w.program / "kolvane.log"));
        EXPECT_TRUE(w.opened.empty());
    }

    // A style named through the protocol is loaded only after the user agreed.
    CommandWorld w;
    w.prompts.push(Answer::Yes);  // load it
    w.prompts.push(Answer::No);   // not as the default
    EXPECT_EQ(w.run({"kolvane:///styles/blue.stl"}), AfterCommand::GoOnToMainWindow);
    EXPECT_EQ(w.stylesLoaded, std::vector<std::string>{"/styles/blue.stl"});
    EXPECT_EQ(w.settings.getStyle(), (w.program / "default.stl").string());
    // Still in the quotes a browser may keep: asked too, and declined.
    EXPECT_EQ(w.run({"\"KOLVANE:///styles/red.stl\""}), AfterCommand::GoOnToMainWindow);
    EXPECT_EQ(
        w.prompts.texts().back(),
        "A web page asks Kolvane to load the style file /styles/red.stl. Do you want to load it?");
    EXPECT_EQ(w.stylesLoaded.size(), 1u);
}

// Browsers and xdg-open percent-encode the address; the map is found under its real name.
TEST(CommandLine, ProtocolAddressesArePercentDecoded) {
    const struct {
        const char* arg;
        std::string command;
    } rows[] = {
        {"kolvane:///maps/Sand%20Fort.bms", "/maps/Sand Fort.bms"},
        {"kolvane:///maps/%C3%84rger%20%E2%80%93%20Nord.BMS",
         "/maps/\xC3\x84rger \xE2\x80\x93 Nord.BMS"},
        {"kolvane:///maps/a%2fb%25c.bms", "/maps/a/b%c.bms"},
        {"\"kolvane:///maps/my%20list.lst\"", "\"/maps/my list.lst\""},
        {"kolvane://%2Dautohost", "-autohost"},
        // Left as they came: a web address (its server decodes it), broken or unsafe escapes.
        {"kolvane://http://site/Sand%20Fort.bms", "http://site/Sand%20Fort.bms"},
        {"kolvane://http%3A%2F%2Fsite%2Fm.zip", "http://site/m.zip"},
        {"kolvane:///maps/100%.bms", "/maps/100%.bms"},
        {"kolvane:///maps/a%4", "/maps/a%4"},
        {"kolvane:///maps/a%zz.bms", "/maps/a%zz.bms"},
        {"kolvane:///maps/evil.bms%00.txt", "/maps/evil.bms%00.txt"},
        {"kolvane:///maps/%FF%FE.bms", "/maps/%FF%FE.bms"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arg);
        const CommandLine line = ParseArguments({row.arg});
        EXPECT_TRUE(line.fromProtocol);
        EXPECT_EQ(line.command, row.command);
    }

    // The decoded text is still data: a switch spelt in escapes opens no window.
    CommandWorld w;
    EXPECT_EQ(w.run({"kolvane://%2Dautohost"}), AfterCommand::CloseStartup);
    EXPECT_TRUE(w.opened.empty());

    // The Open Map window gets the file's real name, spaces and all.
    std::string shown;
    w.registry.add("frmopenmap", [&](const std::string& a) { shown = a; });
    EXPECT_EQ(w.run({"kolvane:///maps/Sand%20Fort.bms"}), AfterCommand::CloseStartup);
    EXPECT_EQ(shown, "/maps/Sand Fort.bms");
}

// A web address goes to the Open Map window whatever it names: a map list on the web is no list
// to host (the window takes it for a map), only a list file is.
TEST(CommandLine, AWebAddressOpensOpenMapWhateverItNames) {
    for (const char* arg : {"kolvane://http://site/rotation.lst", "http://site/rotation.lst",
                            "kolvane:///maps/rotation.lst"}) {
        SCOPED_TRACE(arg);
        CommandWorld w;
        std::string openMap, list;
        w.registry.add("frmopenmap", [&](const std::string& a) { openMap = a; });
        w.registry.add("frmputlist", [&](const std::string& a) { list = a; });
        EXPECT_EQ(w.run({arg}), AfterCommand::CloseStartup);
        const bool web = std::string(arg).find("http:") != std::string::npos;
        EXPECT_EQ(openMap, web ? "http://site/rotation.lst" : "");
        EXPECT_EQ(list, web ? "" : "/maps/rotation.lst");
    }
}

// A map given after -open or -url (a desktop's or a file manager's "open with") is the open-map
// window's map, as a map given alone is; the switch is not part of its path.
TEST(CommandLine, OpenAndUrlTakeTheMapAfterThem) {
    const struct {
        std::vector<std::string> args;
        std::string shown;
    } rows[] = {
        {{"-open", "/maps/Sand Fort.bms"}, "/maps/Sand Fort.bms"},
        {{"-OPEN", "\"/maps/two maps.zip\""}, "/maps/two maps.zip"},
        {{"-url", "http://site/ridge.bms"}, "http://site/ridge.bms"},
        {{"-open"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args[0] + (row.args.size() > 1 ? " " + row.args[1] : ""));
        CommandWorld w;
        std::optional<std::string> shown;
        w.registry.add("frmopenmap", [&](const std::string& a) { shown = a; });
        EXPECT_EQ(w.run(row.args), AfterCommand::CloseStartup);
        EXPECT_EQ(shown, row.shown);
    }
}

TEST(CommandLine, SwitchesOpenWindowsByNameAnyCase) {
    struct Row {
        std::vector<std::string> args;
        std::string opened;       // "" = none of the built windows
        std::string lastMessage;  // "" = nothing said
    } rows[] = {
        {{"-frmain"}, "frmain:", ""},
        {{"-FRMZIP"}, "frmzip:", ""},
        {{"-Options"}, "", MissingWindowText("frmoptions")},
        {{"-update"}, "", MissingWindowText("frmupdate")},
        {{"-mapinfo", "/maps/a b.bms"}, "", MissingWindowText("frmmapinfo")},
        {{"-PACK", "\"a\" \"b\" \"c\""},
         "",
         MissingWindowText("frmopenmap")},  // pack is exact case
        {{"-edit", "/no/such-style"}, "", MissingWindowText("frmopenmap")},
        {{"-nosuchswitch"}, "", MissingWindowText("frmopenmap")},
        {{"/maps/list with blank.lst"}, "", MissingWindowText("frmputlist")},
        {{"\"/maps/list with blank.lst\""}, "", MissingWindowText("frmputlist")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args[0]);
        CommandWorld w;
        EXPECT_EQ(w.run(row.args), AfterCommand::CloseStartup);
        EXPECT_EQ(w.opened.empty() ? "" : w.opened.back(), row.opened);
        EXPECT_EQ(w.prompts.asked().empty() ? "" : w.prompts.texts().back(), row.lastMessage);
    }
    CommandWorld w;
    EXPECT_EQ(w.run({"/?"}), AfterCommand::CloseStartup);
    ASSERT_EQ(w.prompts.asked().size(), 2u);
    EXPECT_TRUE(
        w.prompts.texts()[0].starts_with("Kolvane Command Line Parameters:\r\n\r\n? or /? -?"));
    EXPECT_TRUE(w.prompts.texts()[1].ends_with("     Page 2 of 2"));
}

TEST(CommandLine, StyleSwitchAsksOnlyForANewDefault) {
    CommandWorld w;
    w.prompts.push(Answer::Yes);
    EXPECT_EQ(w.run({"-style", "/styles/red.stl"}), AfterCommand::GoOnToMainWindow);
    EXPECT_EQ(w.settings.getStyle(), "/styles/red.stl");
    EXPECT_EQ(w.run({"-style /styles/red.stl"}), AfterCommand::GoOnToMainWindow);
    EXPECT_EQ(w.prompts.asked().size(), 1u);
    EXPECT_EQ(w.stylesLoaded, (std::vector<std::string>{"/styles/red.stl", "/styles/red.stl"}));
    // A style file given on the command line (a double click) loads without the protocol question.
    EXPECT_EQ(w.run({"/styles/red.stl"}), AfterCommand::GoOnToMainWindow);
    EXPECT_EQ(w.prompts.asked().size(), 1u);
}

TEST(CommandLine, PackFormsAndTheirLog) {
    CommandWorld w;
    FakeArchive::write(w.game / "qarn.pff", {{"D08M03.BMS", "old"}});
    spit(w.maps / "m.bms", asText(tools::makeBmsMap("M", 0)));
    const std::string src = (w.maps / "m.bms").string();

    const std::string single = "-pack \"%GAMEDIR%/qarn.pff\" \"D08M03.BMS\" \"" + src + "\"";
    EXPECT_EQ(w.run({single}), AfterCommand::CloseStartup);
    EXPECT_EQ(w.run({single}), AfterCommand::CloseStartup);
    const std::string okLine = src + " --> %GAMEDIR%/qarn.pff:D08M03.BMS ~>OK\n";
    EXPECT_EQ(slurp(w.program / "kolvane.log"), okLine + okLine);
    EXPECT_EQ(FakeArchive::entry(w.game / "qarn.pff", "D08M03.BMS"), slurp(w.maps / "m.bms"));

    auto args = ParseArguments({"-pack", "%GAMEDIR%/qarn.pff", "NEW.BMS", src});
    ASSERT_TRUE(args.pack);
    EXPECT_EQ(OutcomeOf(RunPackCommand(w.command, args)), PackOutcome::Saved);
    EXPECT_EQ(w.run({"-pack", "%GAMEDIR%/qarn.pff", "NEW2.BMS", src, " /Z "}),
              AfterCommand::CloseStartup);
    EXPECT_EQ(OutcomeOf(PackFromArguments(w.command, {"/no/archive.pff", "NEW.BMS", src, ""})),
              PackOutcome::Failed);
    EXPECT_TRUE(
        slurp(w.program / "kolvane.log")
            .ends_with(src + " --> /no/archive.pff:NEW.BMS ~>FAILED " + "No pff file loaded.\n"));

    auto z = SplitPackCommand("-pack \"a\" \"b\" \"c\" /z");
    ASSERT_TRUE(z);
    EXPECT_EQ(z->rest, " /z");
}

// A pack command that cannot run as typed changes nothing, says why with the usage, and leaves
// a line in the log.
TEST(CommandLine, PackUsageErrorsAreSaidAndLogged) {
    const std::string map = asText(tools::makeBmsMap("M", 0));
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string logLine;  // without its line end
    } rows[] = {
        {"-pack alone", {"-pack"}, "-pack ~>FAILED -pack needs an archive"},
        {"two parts", {"-pack", "a.pff", "E.BMS"}, "-pack a.pff E.BMS ~>FAILED -pack needs"},
        {"fewer than six quotes",
         {"-pack \"a.pff\" \"E.BMS\" m.bms"},
         "-pack \"a.pff\" \"E.BMS\" m.bms ~>FAILED -pack needs"},
        {"an unknown switch",
         {"-pack", "%GAMEDIR%/qarn.pff", "E.BMS", "m.bms", "/x"},
         "-pack \"%GAMEDIR%/qarn.pff\" \"E.BMS\" \"m.bms\" /x ~>FAILED Unknown text \"/x\" where "
         "only /z may stand."},
        {"text after the quoted source",
         {"-pack \"%GAMEDIR%/qarn.pff\" \"E.BMS\" \"m.bms\" zip"},
         "-pack \"%GAMEDIR%/qarn.pff\" \"E.BMS\" \"m.bms\" zip ~>FAILED Unknown text \"zip\""},
        {"more parts than the form has",
         {"-pack", "%GAMEDIR%/qarn.pff", "E.BMS", "m.bms", "/z", "again"},
         "-pack %GAMEDIR%/qarn.pff E.BMS m.bms /z again ~>FAILED -pack needs"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CommandWorld w;
        FakeArchive::write(w.game / "qarn.pff", {{"D08M03.BMS", "old"}});
        spit(w.root.path() / "m.bms", map);
        const std::string before = slurp(w.game / "qarn.pff");
        const CommandLine line = ParseArguments(row.args);
        ASSERT_TRUE(IsPackCommand(line));
        const auto usage = RunPackCommand(w.command, line);
        EXPECT_EQ(OutcomeOf(usage), PackOutcome::Usage);
        EXPECT_EQ(slurp(w.game / "qarn.pff"), before);
        EXPECT_TRUE(slurp(w.program / "kolvane.log").starts_with(row.logLine))
            << slurp(w.program / "kolvane.log");
        EXPECT_TRUE(slurp(w.program / "kolvane.log").ends_with(".\n"));
        EXPECT_TRUE(w.prompts.asked().empty());  // said by whoever ran it
        EXPECT_TRUE(usage.error().text.ends_with(kPackUsageText)) << usage.error().text;
        EXPECT_EQ(w.run(row.args), AfterCommand::CloseStartup) << "the start-up does the same";
        EXPECT_EQ(slurp(w.game / "qarn.pff"), before);
    }
    EXPECT_FALSE(IsPackCommand(ParseArguments({"-PACK", "a", "b", "c"})));
    EXPECT_FALSE(IsPackCommand(ParseArguments({"-packer"})));
    EXPECT_FALSE(IsPackCommand(ParseArguments({"kolvane://-pack"})));
}

// kolvane.log is UTF-8 with LF line ends, so grep ' ~>OK$' finds the runs that saved: names
// typed in UTF-8 stay so, bytes of a Windows-1252 name are converted, a line break inside a
// name cannot split a line.
TEST(CommandLine, PackLogIsUtf8WithOneLinePerRun) {
    CommandWorld w;
    FakeArchive::write(w.game / "qarn.pff", {});
    const std::string map = asText(tools::makeBmsMap("M", 0));
    spit(w.maps / "Caf\xC3\xA9.bms", map);  // é in UTF-8
    spit(w.maps / "Ol\xE9.bms", map);       // é in Windows-1252
    spit(w.maps / "two\nlines.bms", map);
    for (const char* name : {"Caf\xC3\xA9.bms", "Ol\xE9.bms", "two\nlines.bms"})
        EXPECT_EQ(OutcomeOf(RunPackCommand(w.command,
                                           ParseArguments({"-pack", "%GAMEDIR%/qarn.pff", "E.BMS",
                                                           (w.maps / name).string()}))),
                  PackOutcome::Saved);
    const std::string log = slurp(w.program / "kolvane.log");
    EXPECT_TRUE(platform::isValidUtf8(log));
    EXPECT_EQ(log.find('\r'), std::string::npos);
    const std::string tail = " --> %GAMEDIR%/qarn.pff:E.BMS ~>OK\n";
    EXPECT_EQ(log, (w.maps / "Caf\xC3\xA9.bms").string() + tail +
                       (w.maps / "Ol\xC3\xA9.bms").string() + tail +
                       (w.maps / "two lines.bms").string() + tail);
}

TEST(Startup, FirstStartAgainstSecondStart) {
    CommandWorld w;
    w.settings.setGameFolderSetting("");
    int associated = 0, mainShown = 0, splashShown = 0;
    std::map<std::string, std::string> userValues;
    StartupHooks hooks;
    hooks.showSplash = [&] { ++splashShown; };
    hooks.showMainWindow = [&](bool safe) {
        EXPECT_FALSE(safe);
        ++mainShown;
    };
    hooks.registration.associateBms = [&] { ++associated; };
    hooks.registration.userValue = [&](auto& a, auto& s, auto& k) {
        return userValues[a + "/" + s + "/" + k];
    };
    hooks.registration.setUserValue = [&](auto& a, auto& s, auto& k, auto& v) {
        userValues[a + "/" + s + "/" + k] = v;
    };

    // First start: the game folder is asked for once, then the association question.
    w.prompts.push(Answer::Ok);
    w.prompts.pushText(w.game.string() + "/");
    w.prompts.push(Answer::Yes);
    EXPECT_EQ(RunStartup(w.command, ParseArguments({}), hooks, "5.0.12"), StartupEnd::MainWindow);
    EXPECT_EQ(w.prompts.asked().size(), 3u);
    EXPECT_EQ(w.settings.getGameFolderSetting(), w.game.string());
    EXPECT_EQ(associated, 1);
    EXPECT_FALSE(w.settings.getFirstRun());
    EXPECT_FALSE(w.settings.getCheckGamePath());
    EXPECT_EQ(userValues["Kolvane/DEFAULT/APP"], w.program.string());
    EXPECT_EQ(w.prompts.texts().back(), kFirstRunQuestion);

    // Second start: nothing is asked, the values stay.
    const size_t asked = w.prompts.asked().size();
    userValues["Kolvane/DEFAULT/APP"] = "/elsewhere";
    EXPECT_EQ(RunStartup(w.command, ParseArguments({}), hooks, "5.0.12"), StartupEnd::MainWindow);
    EXPECT_EQ(w.prompts.asked().size(), asked);
    EXPECT_EQ(userValues["Kolvane/DEFAULT/APP"], "/elsewhere");
    EXPECT_EQ(mainShown, 2);
    EXPECT_EQ(splashShown, 2);

    // A first start whose one question was cancelled asks nothing more.
    {
        CommandWorld cancelled;
        cancelled.settings.setGameFolderSetting("");
        cancelled.prompts.push(Answer::Ok);
        cancelled.prompts.push(std::optional<std::string>());
        cancelled.prompts.push(Answer::No);
        EXPECT_EQ(RunStartup(cancelled.command, ParseArguments({}), hooks, "5.0.12"),
                  StartupEnd::MainWindow);
        ASSERT_EQ(cancelled.prompts.asked().size(), 3u);
        EXPECT_EQ(cancelled.prompts.asked()[1].kind, platform::FakePrompts::Kind::Folder);
        EXPECT_EQ(cancelled.prompts.texts().back(), kFirstRunQuestion);
        EXPECT_EQ(cancelled.settings.getGameFolderSetting(), "");
        EXPECT_FALSE(cancelled.settings.getCheckGamePath());
    }
}

// A game folder that was set and is gone is said at every start, naming it; the game Wine's App
// Paths name is offered when there is one, else the folder is asked for as at a first start.
TEST(Startup, AGoneGameFolderIsSaidAndTheInstalledGameOffered) {
    struct Row {
        const char* name;
        bool installed;  // the prefix's App Paths name a game
        std::vector<std::variant<Answer, std::optional<std::string>>> replies;
        const char* folderAfter;  // "gone", "installed", "chosen"
    } rows[] = {
        {"the installed game taken", true, {Answer::Yes}, "installed"},
        {"another one chosen", true, {Answer::No, std::string("chosen")}, "chosen"},
        {"nothing installed, none chosen", false, {Answer::Ok, std::nullopt}, "gone"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CommandWorld w;
        const fs::path prefix = w.root.path() / "wine";
        const fs::path installed = prefix / "drive_c/Games/QARN";
        const fs::path chosen = w.root.path() / "chosen";
        fs::create_directories(installed);
        fs::create_directories(chosen);
        if (r.installed) tools::registerGameUnderWine(prefix, installed);
        w.appPaths = [prefix] { return platform::WineGameAppPath(prefix, "qarndem.exe"); };
        const std::string gone = (w.root.path() / "gone").string();
        w.settings.setGameFolderSetting(gone);
        w.settings.setCheckGamePath(false);
        w.settings.setFirstRun(false);
        for (const auto& reply : r.replies) {
            if (std::holds_alternative<Answer>(reply))
                w.prompts.push(std::get<Answer>(reply));
            else if (const auto& text = std::get<std::optional<std::string>>(reply))
                w.prompts.pushText((w.root.path() / *text).string() + "/");
            else
                w.prompts.push(std::optional<std::string>());
        }
        bool mainShown = false;
        StartupHooks hooks;
        hooks.showMainWindow = [&](bool) { mainShown = true; };
        EXPECT_EQ(RunStartup(w.command, ParseArguments({}), hooks, "5.0.12"),
                  StartupEnd::MainWindow);
        EXPECT_TRUE(mainShown);
        EXPECT_EQ(w.prompts.pending(), 0u);
        ASSERT_FALSE(w.prompts.asked().empty());
        const std::string said = w.prompts.texts().front();
        EXPECT_NE(said.find(gone), std::string::npos) << said;
        EXPECT_EQ(said.find(installed.string()) != std::string::npos, r.installed) << said;
        const std::string expected = std::string(r.folderAfter) == "gone" ? gone
                                     : std::string(r.folderAfter) == "installed"
                                         ? installed.string()
                                         : chosen.string();
        EXPECT_EQ(w.settings.getGameFolderSetting(), expected);
        EXPECT_EQ(FindGameFolder(w.services), std::string(r.folderAfter) == "gone" ? "" : expected);
        // While it stays gone, the next start says so again.
        const size_t asked = w.prompts.asked().size();
        w.prompts.push(Answer::Ok);
        w.prompts.push(std::optional<std::string>());
        if (r.installed) w.prompts.push(Answer::No);
        RunStartup(w.command, ParseArguments({}), hooks, "5.0.12");
        EXPECT_EQ(w.prompts.asked().size() > asked, std::string(r.folderAfter) == "gone");
    }
}

// A window a command opens is never behind the start-up window.
TEST(Startup, TheSplashMakesWayForACommandsWindow) {
    CommandWorld w;
    w.settings.setCheckGamePath(false);
    w.settings.setFirstRun(false);
    bool splashUp = false;
    std::vector<bool> splashWhenOpened;
    w.registry.add("frmhelp", [&](const std::string&) { splashWhenOpened.push_back(splashUp); });
    w.registry.add("frmoptions", [&](const std::string&) { splashWhenOpened.push_back(splashUp); });
    StartupHooks hooks;
    hooks.showSplash = [&] { splashUp = true; };
    hooks.hideSplash = [&] { splashUp = false; };
    hooks.showMainWindow = [](bool) {};
    for (const char* command : {"-about", "-options"}) {
        RunStartup(w.command, ParseArguments({command}), hooks, "5.0.12");
    }
    EXPECT_EQ(splashWhenOpened, (std::vector<bool>{false, false}));
}

TEST(Startup, SafeModeNeedsTheExactText) {
    for (const auto& [args, end] : std::vector<std::pair<std::vector<std::string>, StartupEnd>>{
             {{"-safe"}, StartupEnd::SafeMode},
             {{"-SAFE"}, StartupEnd::CommandDone},
             {{"kolvane://-safe"}, StartupEnd::CommandDone},
             {{"-frmain"}, StartupEnd::CommandDone},
             {{}, StartupEnd::MainWindow}}) {
        CommandWorld w;
        bool safeSeen = false;
        StartupHooks hooks;
        hooks.showMainWindow = [&](bool safe) { safeSeen = safe; };
        EXPECT_EQ(RunStartup(w.command, ParseArguments(args), hooks, "5.0.12"), end);
        EXPECT_EQ(safeSeen, end == StartupEnd::SafeMode);
    }
}

// A start that never got its main window usable while it applied a style (it hung, crashed or
// was stopped) leaves a note; the next start that would apply that style again asks once whether
// to start without it.
TEST(Startup, AStartThatNeverGotPastItsStyleIsAskedAbout) {
    struct Case {
        const char* name;
        std::string leftBy;  // the process that wrote the note: "" none, "dead" or "running"
        bool sameStyle;      // the note names the style the settings hold
        std::vector<Answer> answers;
        bool asked, loaded;
    } cases[] = {
        {"no note", "", true, {}, false, true},
        {"the style again, started without it", "dead", true, {Answer::Yes}, true, false},
        {"the style again, kept", "dead", true, {Answer::No}, true, true},
        {"another style since", "dead", false, {}, false, true},
        {"a copy that is still starting", "running", true, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandWorld w;
        w.settings.setCheckGamePath(false);
        w.settings.setFirstRun(false);
        const std::string style = (w.program / "dark.stl").string();
        spit(style, "a style");
        w.settings.setStyle(style);
        const fs::path notePath = w.program / "stylestart.txt";
        StyleStartNote note(notePath);
        if (!c.leftBy.empty())
            spit(notePath, std::string(c.leftBy == "dead" ? "1" : std::to_string(::getpid())) +
                               "\n" + (c.sameStyle ? style : "/elsewhere/old.stl") + "\n");
        for (Answer a : c.answers) w.prompts.push(a);
        StartupHooks hooks;
        hooks.showMainWindow = [](bool) {};
        hooks.styleStartNote = &note;
        RunStartup(w.command, ParseArguments({}), hooks, "5.0.12");
        ASSERT_EQ(w.prompts.asked().size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(w.prompts.texts()[0], UnfinishedStyleQuestion(style));
            EXPECT_NE(w.prompts.texts()[0].find(style), std::string::npos);
        }
        EXPECT_EQ(w.stylesLoaded,
                  c.loaded ? std::vector<std::string>{style} : std::vector<std::string>{});
        // The style being applied is noted by this copy until its main window is usable.
        EXPECT_EQ(slurp(notePath),
                  c.loaded ? std::to_string(::getpid()) + "\n" + style + "\n" : std::string());
        note.finish();
        EXPECT_FALSE(fs::exists(notePath));
    }
}

// Safe mode leaves the note of a start that went wrong for the next start to ask about; a style
// loaded by a command is noted too; only the copy that wrote a note removes it when done.
TEST(Startup, TheStyleNoteBelongsToTheCopyThatWroteIt) {
    CommandWorld w;
    w.settings.setCheckGamePath(false);
    w.settings.setFirstRun(false);
    const fs::path notePath = w.program / "stylestart.txt";
    StyleStartNote note(notePath);
    spit(notePath, "1\n/styles/bad.stl\n");
    StartupHooks hooks;
    hooks.showMainWindow = [](bool) {};
    hooks.styleStartNote = &note;
    EXPECT_EQ(RunStartup(w.command, ParseArguments({"-safe"}), hooks, "5.0.12"),
              StartupEnd::SafeMode);
    note.finish();
    EXPECT_EQ(slurp(notePath), "1\n/styles/bad.stl\n");
    EXPECT_EQ(note.unfinished(), "/styles/bad.stl");

    w.prompts.push(Answer::No);  // not kept as the default
    RunStartup(w.command, ParseArguments({"-style", "/styles/red.stl"}), hooks, "5.0.12");
    EXPECT_EQ(slurp(notePath), std::to_string(::getpid()) + "\n/styles/red.stl\n");
    EXPECT_EQ(note.unfinished(), "");  // this copy still runs
    EXPECT_EQ(w.stylesLoaded, std::vector<std::string>{"/styles/red.stl"});
}
