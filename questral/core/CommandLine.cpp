/*
 * Reads the launcher's arguments and acts on them. ParseArguments joins the arguments, strips the
 * first protocol prefix and percent-decodes what follows. HandleStartupCommand then routes the
 * result. A pack command goes through RunPackCommand to packfile and the log. Other typed text
 * goes through ProcessCommandLine's switches. Whatever no switch takes goes to the open-map or
 * put-list window, or to the style route for a .stl file. Nothing is shown directly: messages,
 * failures and caught exceptions go into the services' reports, and questions into their
 * questions. Text that came through the protocol is never matched against the switches, and a
 * style file from it is loaded only after the user agrees.
 */
#include "CommandLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/CaseBlindPath.h"
#include "platform/Cp1252.h"
#include "questral/core/FileNames.h"
#include "questral/core/Files.h"
#include "questral/core/Ini.h"
#include "questral/core/Texts.h"

namespace questral {
namespace {

// Drops only spaces, not tabs, from both ends: "  /z " becomes "/z", and text of blanks only gives
// "".
std::string trimBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t start = 0;
    while (start < s.size() && s[start] == ' ') ++start;
    return s.substr(start);
}

// Switch (whole text, lower case) -> form name of the window it opens.
const std::vector<std::pair<const char*, const char*>>& switchTable() {
    // Built once, on the first call. Each entry is compared with the whole lower-cased command, so
    // "-OPEN" matches but "-open map.bms" does not; the forms with an argument are matched by
    // prefix in ProcessCommandLine after this table.
    static const std::vector<std::pair<const char*, const char*>> table = {
        {"-open", "frmopenmap"},
        {"-url", "frmopenmap"},
        {"-frmopenmap", "frmopenmap"},
        {"-autohost", "frmputlist"},
        {"-frmputlist", "frmputlist"},
        {"-nameeditor", "frmname"},
        {"-frmname", "frmname"},
        {"-messenger", "frmchat"},
        {"-frmchat", "frmchat"},
        {"-ihelp", "frmdwnlhelp"},
        {"-about", "frmhelp"},
        {"-frmhelp", "frmhelp"},
        {"-mapupdate", "frmmapupd"},
        {"-frmmapupd", "frmmapupd"},
        {"-update", "frmupdate"},
        {"-options", "frmoptions"},
        {"-frmoptions", "frmoptions"},
        {"-frmaddinmngr", "frmaddinmngr"},
        {"-frmaddmessage", "frmaddmessage"},
        {"-frmaddprogram", "frmaddprogram"},
        {"-frmain", "frmain"},
        {"-frmkvversion", "frmkvversion"},
        {"-frmlargeprev", "frmlargeprev"},
        {"-frmmapinfo", "frmmapinfo"},
        {"-frmoverwrite", "frmoverwrite"},
        {"-frmpicture", "frmpicture"},
        {"-frmsplash", "frmsplash"},
        {"-frmupdate", "frmupdate"},
        {"-frmzip", "frmzip"},
        {"-frmcenter", "frmcenter"},
        {"-frmpictureselect", "frmpictureselect"},
    };
    return table;
}

int loadStyle(CommandContext& c, const std::string& file) {
    Services& s = c.putIn.services;
    // The default-style question is asked only for a file other than the current default, so
    // applying the default style again asks nothing.
    if (file != s.settings.getStyle() &&
        s.questions.yes({"Do you want to set this style file as default style?"}))
        s.settings.setStyle(file);
    // Without a style engine the file is named in an information message instead of being loaded.
    if (!c.loadStyleFile) {
        s.reports.add(Message(
            "Styles are not part of this version of Kolvane yet; " + file + " was not loaded.",
            platform::Severity::Information));
    } else {
        c.loadStyleFile(file);
    }
    // kStyleApplied comes back whether or not anything was loaded or made default, so the start
    // goes on to the main window after any style switch.
    return kStyleApplied;
}

// Opens a window by its form name; one this build lacks is said on the way.
void openWindow(Services& s, WindowRegistry& windows, const std::string& form,
                const std::string& argument = {}) {
    // A form the registry cannot open is not thrown: its error joins the reports and the caller
    // still counts the command as done.
    if (auto opened = windows.open(form, argument); !opened) s.reports.add(opened.error());
}

// Log text is UTF-8 throughout: valid UTF-8 stays, any other byte (a name from a Windows
// file) is read as Windows-1252, and a line break inside a name becomes a blank.
std::string logText(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        // Sequence length from the lead byte: below 0x80 one, from 0xF0 four, from 0xE0 three,
        // else two. Continuation bytes and other bad leads also get two here and are then refused
        // by the validity check.
        const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const std::string_view seq = line.substr(i, n);
        // A sequence cut off by the end of the line is shorter than n and falls to the
        // byte-by-byte road. Example: C3 A9 is valid and copied as it is, while a lone E9 followed
        // by "x" is read as one Windows-1252 byte and becomes the UTF-8 for é, and "x" is read
        // next.
        if (lead >= 0x80 && seq.size() == n && platform::isValidUtf8(seq)) {
            out += seq;
            i += n;
            continue;
        }
        const char c = line[i++];
        // ASCII passes the Windows-1252 conversion unchanged; CR and LF become a blank so one run
        // stays one log line.
        out += c == '\r' || c == '\n' ? std::string(" ") : platform::cp1252ToUtf8({&c, 1});
    }
    return out;
}

// One line per run, appended in one write so that runs at the same moment never mix lines.
void appendLog(Services& s, const std::string& line) {
    const std::string path = s.paths.appFile("kolvane.log").string();
    const std::string text = logText(line) + "\n";
    // O_APPEND puts every write at the file's current end, and 0644 applies only when the file is
    // made here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // A short write counts as a failure, as does a failed close below.
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    // The failure is only reported as a warning; the pack's own result does not depend on the log.
    if (!ok) s.reports.add(Message("Cannot write " + path, platform::Severity::Warning));
}

// The typed text is logged with its reason. The returned failure is numbered kPackUsage, which
// OutcomeOf turns into the usage exit status, and its text is the reason followed by the usage
// line.
platform::Error usageError(CommandContext& c, const std::string& typed, const std::string& reason) {
    appendLog(c.putIn.services, typed + " ~>FAILED " + reason);
    return platform::Error{kPackUsage, reason + "\n" + kPackUsageText, kAppTitle,
                           platform::Severity::Warning};
}

// -1 marks a character that is not a hex digit, which DecodeProtocolText reads as "no escape
// here".
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isWebAddress(const std::string& text) {
    // A leading double quote is skipped before the test, so a quoted web address is still
    // recognised.
    return IsURL(!text.empty() && text.front() == '"' ? text.substr(1) : text);
}

}  // namespace

std::string DecodeProtocolText(const std::string& text) {
    // A web address keeps its escapes for its server to read.
    if (isWebAddress(text)) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the '%': in "a%41" (size 4) at i = 1, i + 2 = 3 <
        // 4, so hi = 4 and lo = 1 give 'A'. A '%' among the last two characters stays as typed.
        const int hi = text[i] == '%' && i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int lo = hi >= 0 ? hexDigit(text[i + 2]) : -1;
        // A '%' without two hex digits after it, as in "100%" or "%zz", is copied as it stands.
        if (lo < 0) {
            out += text[i];
            continue;
        }
        const char byte = static_cast<char>(hi * 16 + lo);
        if (byte == '\0') return text;  // would cut the name short wherever it is used
        out += byte;
        i += 2;
    }
    // Escapes that decode to bytes that are not UTF-8, such as a lone "%E9", leave the whole text
    // undecoded, not just that escape.
    return platform::isValidUtf8(out) ? out : text;
}

CommandLine ParseArguments(const std::vector<std::string>& args) {
    CommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        // Joined with single blanks; the quoting of the separate arguments is not kept in raw.
        if (i) line.raw += ' ';
        line.raw += args[i];
    }
    line.command = line.raw;
    // The prefix is found case-blind anywhere in raw, and asciiLower keeps the length, so `at`
    // indexes command too. Example: the prefix in capitals followed by "%2Fmaps%2FA.bms" gives
    // command "/maps/A.bms" with fromProtocol set.
    const size_t at = platform::asciiLower(line.raw).find(kProtocolPrefix);
    if (at != std::string::npos) {
        line.command.erase(at, std::string(kProtocolPrefix).size());
        line.command = DecodeProtocolText(line.command);
        line.fromProtocol = true;
    }
    // The separate-argument form needs "-pack" exactly, in lower case, as the first of four or
    // five arguments; a fifth becomes rest, such as "/z". Otherwise the joined command is split
    // later by SplitPackCommand.
    if (!line.fromProtocol && (args.size() == 4 || args.size() == 5) && args[0] == "-pack")
        line.pack =
            PackArguments{args[1], args[2], args[3], args.size() == 5 ? args[4] : std::string()};
    return line;
}

std::optional<PackArguments> SplitPackCommand(const std::string& command) {
    // Every double quote starts a new part, and there is no escape for a quote inside a name.
    // Example: -pack "a.pff" "map.bms" "/tmp/x.bms" /z gives seven parts, with archive, entry and
    // source at 1, 3 and 5 and " /z" at 6.
    std::vector<std::string> parts(1);
    for (char ch : command) {
        if (ch == '"') {
            parts.emplace_back();
        } else {
            parts.back() += ch;
        }
    }
    // Fewer than six quotes leave fewer than seven parts and no command.
    if (parts.size() < 7) return std::nullopt;
    std::string rest;
    // Parts after the sixth quote are joined again with the quotes between them, so a stray quote
    // ends up in rest, where PackFromArguments refuses it as unknown text.
    for (size_t i = 6; i < parts.size(); ++i) rest += (i > 6 ? "\"" : "") + parts[i];
    return PackArguments{parts[1], parts[3], parts[5], rest};
}

std::string PackLogLine(const PackArguments& pack, const PackResult& result) {
    // A password in a web address is never written down; the reason stays on its line.
    return platform::urlForDisplay(pack.source) + " --> " + pack.archive + ":" + pack.entry +
           (result ? " ~>OK" : " ~>FAILED " + ReplaceAll(result.error().text, "\r\n", ": "));
}

PackOutcome OutcomeOf(const platform::Result<void>& run) {
    if (run) return PackOutcome::Saved;
    // Only a failure numbered kPackUsage counts as a usage mistake; every other failure is Failed.
    return run.error().code == kPackUsage ? PackOutcome::Usage : PackOutcome::Failed;
}

bool IsPackCommand(const CommandLine& line) {
    // Three forms count: the separate arguments ParseArguments found, a bare "-pack", and text
    // starting "-pack ". The test is case-sensitive, like the pack test in ProcessCommandLine.
    return !line.fromProtocol &&
           (line.pack || line.command == "-pack" || line.command.rfind("-pack ", 0) == 0);
}

platform::Result<void> PackFromArguments(CommandContext& c, const PackArguments& pack) {
    // Blanks around the switch are forgiven: the documented form puts one before it.
    const std::string zipSwitch = platform::asciiLower(trimBlanks(pack.rest));
    // Lower-casing after trimming accepts " /Z ", and empty rest means no zip extraction. Any
    // other text is refused before anything is packed, and it is logged with the command rebuilt
    // in its quoted form.
    if (!zipSwitch.empty() && zipSwitch != "/z")
        return usageError(
            c,
            "-pack \"" + pack.archive + "\" \"" + pack.entry + "\" \"" + pack.source + "\" " +
                trimBlanks(pack.rest),
            "Unknown text \"" + trimBlanks(pack.rest) + "\" where only /z may stand.");
    const PackResult result =
        packfile(c.putIn, pack.source, pack.entry, pack.archive, zipSwitch == "/z");
    // Logged for success and failure alike, before the failure is turned into its box.
    appendLog(c.putIn.services, PackLogLine(pack, result));
    if (!result) return PackFailureBox(result.error());
    return {};
}

platform::Result<void> PackFromCommandLine(CommandContext& c, const std::string& command) {
    // A bare "-pack", or one with fewer than six quotes, ends here as a usage failure.
    auto pack = SplitPackCommand(command);
    if (!pack)
        return usageError(c, command,
                          "-pack needs an archive, an entry name and a file or web address.");
    return PackFromArguments(c, *pack);
}

platform::Result<void> RunPackCommand(CommandContext& c, const CommandLine& line) {
    // The separate-argument form wins when ParseArguments found it; otherwise the joined command
    // text is split.
    return line.pack ? PackFromArguments(c, *line.pack) : PackFromCommandLine(c, line.command);
}

int ProcessCommandLine(CommandContext& c, const std::string& command) {
    Services& s = c.putIn.services;
    try {
        // The lower-cased copy serves the help, the switch table and -open/-url, while -pack,
        // -mapinfo, -style and -edit are matched case-sensitively on the command as given. The
        // order of the tests matters: exact switches come first, so "-open" alone opens the
        // open-map window without an argument, and "-frmmapinfo" never reaches the -mapinfo
        // prefix.
        const std::string lc = platform::asciiLower(command);
        if (lc == "?" || lc == "/?" || lc == "-?") {
            // Each help page is its own message.
            for (const std::string& page : CommandLineHelp()) s.reports.add(Message(page));
            return kWorkDone;
        }
        for (const auto& [sw, form] : switchTable()) {
            if (lc == sw) {
                openWindow(s, c.windows, form);
                return kWorkDone;
            }
        }
        if (command == "-pack" || command.rfind("-pack ", 0) == 0) {
            // A pack failure is reported, but the command still counts as done, so the start
            // closes.
            if (auto packed = PackFromCommandLine(c, command); !packed)
                s.reports.add(packed.error());
            return kWorkDone;
        }
        // A map or an address after the open-map switches is the window's map, as a file given
        // alone is: it goes into the path box, never the switch with it.
        for (const char* sw : {"-open ", "-url "}) {
            if (lc.rfind(sw, 0) != 0) continue;
            std::string map = trimBlanks(command.substr(std::string_view(sw).size()));
            if (map.size() >= 2 && map.front() == '"' && map.back() == '"')
                map = map.substr(1, map.size() - 2);
            openWindow(s, c.windows, "frmopenmap", map);
            return kWorkDone;
        }
        if (command.rfind("-mapinfo", 0) == 0) {
            // substr(9) skips "-mapinfo" and the one character after it, taken as the blank:
            // "-mapinfo /m/a.bms" gives "/m/a.bms", and "-mapinfo" alone gives "".
            openWindow(s, c.windows, "frmmapinfo",
                       command.size() > 9 ? command.substr(9) : std::string());
            return kWorkDone;
        }
        // Any text starting "-style" is a style switch, and the rest is trimmed, so "-style
        // /s/b.stl" loads "/s/b.stl".
        if (command.rfind("-style", 0) == 0) return loadStyle(c, trimBlanks(command.substr(6)));
        if (command.rfind("-edit ", 0) == 0) {
            const std::string file = trimBlanks(command.substr(6));
            // For a file that does not exist, -edit is no switch, and the caller then handles the
            // whole text as a file name.
            if (!FileExists(file)) return kNotASwitch;
            openWindow(s, c.windows, "frmedit", file);
            return kWorkDone;
        }
        return kNotASwitch;
    } catch (const std::exception& e) {
        // A window that could not be made, or a style engine that gave up.
        s.reports.add(ErrorBox("", Unexpected(e)));
        // kNotASwitch here lets HandleStartupCommand go on to treat the command as a file name
        // after the error is reported.
        return kNotASwitch;
    }
}

AfterCommand HandleStartupCommand(CommandContext& c, const CommandLine& line) {
    Services& s = c.putIn.services;
    // A pack command is always the whole run: on success or failure the start closes without a
    // window.
    if (IsPackCommand(line)) {
        if (auto packed = RunPackCommand(c, line); !packed) s.reports.add(packed.error());
        return AfterCommand::CloseStartup;
    }
    // Text from a web page is only ever a file or an address: no switch, however it is spelt.
    const int r = line.fromProtocol ? kNotASwitch : ProcessCommandLine(c, line.command);
    if (r == kWorkDone) return AfterCommand::CloseStartup;
    if (r == kStyleApplied) return AfterCommand::GoOnToMainWindow;
    std::string file = line.command;
    // One pair of enclosing quotes is removed from the file name.
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
        file = file.substr(1, file.size() - 2);
    // The last four characters, lower-cased; names shorter than that give "" and count as not a
    // style file.
    const std::string tail =
        file.size() >= 4 ? platform::asciiLower(file.substr(file.size() - 4)) : std::string();
    try {
        if (IsURL(file) || tail != ".stl") {
            openWindow(s, c.windows, !IsURL(file) && tail == ".lst" ? "frmputlist" : "frmopenmap",
                       file);
            return AfterCommand::CloseStartup;
        }
    } catch (const std::exception& e) {
        // An exception while making the window gets the start-up box with the stop sign, and the
        // start closes.
        s.reports.add(StartupErrorBox(Unexpected(e)));
        return AfterCommand::CloseStartup;
    }
    // A style file from a web page is loaded only after the user agrees; refusing still goes on to
    // the main window.
    if (line.fromProtocol && !s.questions.yes({"A web page asks Kolvane to load the style file " +
                                               file + ". Do you want to load it?"}))
        return AfterCommand::GoOnToMainWindow;
    // Goes through the -style switch, so the default-style question and the loading work as when
    // typed.
    ProcessCommandLine(c, "-style " + file);
    return AfterCommand::GoOnToMainWindow;
}

std::vector<std::string> CommandLineHelp() {
    // Lines end in CR LF, and the help switch reports each page as its own message.
    std::string box1 =
        "Kolvane Command Line Parameters:\r\n\r\n"
        "? or /? -?: Shows this message.\r\n"
        "filename :filename can be a .bms map, .lst auto host list or a .stl style file. Kolvane "
        "will load "
        "the file in it's default editor.\r\n"
        "-open: shows the load map from screen.\r\n"
        "-autohost: loads the autohost.\r\n"
        "-nameeditor: loads the name editor.\r\n"
        "-url: shows the load map from URL screen.\r\n"
        "-messenger: shows the auto messenger screen.\r\n"
        "-ihelp: downloads the new help form internet.\r\n"
        "-about: shows the about screen.\r\n"
        "-mapupdate: shows the map updater.\r\n"
        "-update: connects to internet and downloads the new update.\r\n"
        "C:\\map.bms: loads map c:\\map.bms\r\n"
        "-options: shows the options screen.\r\n"
        "-mapinfo filename: shows the map info of filename\r\n"
        "-safe: use safe mode (don't load too much things at startup) use this if Kolvane has "
        "errors at "
        "startup\r\n"
        "-style filename: use a style file\r\n\r\n"
        "     Page 1 of 2";
    std::string box2 =
        "-<FORMNAME>: loads a window with name=<FORMNAME>\r\n"
        "-pack \"pfffile\" \"rename\" \"filepath or url\" /z: packs a file into the pfffile with "
        "'rename' as "
        "filename downloads urls, use /z to for zipped file extraction.\r\n"
        "All command line parameters can be used with the kolvane:// protocol in Internet "
        "Explorer.\r\n\r\n"
        "     Page 2 of 2";
    return {std::move(box1), std::move(box2)};
}

}  // namespace questral
