/*
 * Runs the simulated game's behaviour on a memory image and a game folder. The constructor sets
 * the state byte, takes a silent first look at the two slot files, and makes the save file if no
 * file name matches it in any letter case. The shell then drives it: command handles stdin lines,
 * key handles key presses and step handles the passing time, and each writes its results to the
 * shared log through line. step works out the timer from the time and units of the last "timer"
 * command, and at most every 100 ms it compares the slot files against slotSeen_. The free
 * functions build the slot log lines and read a log back into lines.
 */
#include "SimGame.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace simgame {

using questral::hosting::kTimerUnitsPerSecond;

// A missing or unreadable file gives "" rather than the digest of no bytes; each byte is XORed in
// and then multiplied by the FNV prime.
std::string fileDigest(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    uint64_t h = 1469598103934665603ULL;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        h ^= static_cast<unsigned char>(*it);
        h *= 1099511628211ULL;
    }
    // Sixteen hex digits plus the terminating zero; %016llx pads with zeros, so a small hash still
    // gives 16 digits.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string slotLine(const std::string& slot, const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // An unreadable size counts as 0, so a vanished file gives "slot NAME: 0 " with an empty
    // digest.
    return "slot " + slot + ": " + std::to_string(ec ? 0 : size) + " " + fileDigest(file);
}

std::vector<std::string> logLines(const std::filesystem::path& log) {
    std::vector<std::string> out;
    std::ifstream in(log, std::ios::binary);
    for (std::string l; std::getline(in, l);) {
        // A log that cannot be opened yields no lines; dropping the "\r" lets lines from a Windows
        // build compare equal.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

std::vector<std::string> typedLines(const std::filesystem::path& log) {
    std::vector<std::string> out;
    // Keeps lines starting "chat-" or "console:", the prefixes key writes on Enter as "<mode>:
    // <text>"; lines such as "opened chat-public" don't match.
    for (const auto& l : logLines(log))
        if (l.rfind("chat-", 0) == 0 || l.rfind("console:", 0) == 0) out.push_back(l);
    return out;
}

SimGame::SimGame(uint8_t* memory, const questral::hosting::GameVersion& version,
                 std::filesystem::path gameFolder, std::ostream& log)
    : memory_(memory), version_(version), gameFolder_(std::move(gameFolder)), log_(log) {
    *at(version_.state) = 1;
    // This look records the slot files already present without logging them, so only later changes
    // get reported.
    watchSlots(false);
    if (saveFile().empty()) makeSaveFile();
}

std::filesystem::path SimGame::saveFile() const {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(gameFolder_, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Lowered before comparing with the lowercase kSaveFileName, so "QARNPLYR.SAV" matches; a
        // folder that cannot be listed gives "".
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == kSaveFileName) return it->path();
    }
    return {};
}

void SimGame::makeSaveFile() {
    // The game's own data around the names is a pattern here, so that a tool that touches
    // anything but a name shows up.
    std::string bytes(kSaveRecords * kSaveRecordSize, '\0');
    // Each byte is 0x41 plus i mod 23, a repeating pattern with no zero byte, so the only zeros
    // are the name ends written below.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x41 + i % 23);
    for (size_t s = 0; s < kSaveRecords; ++s) {
        const std::string name = "Player " + std::to_string(s + 1);
        // Record s has its name at s*2064+12; "Player 2" lands at 2076 and its zero at 2084.
        const size_t at = s * kSaveRecordSize + kSaveNameOffset;
        bytes.replace(at, name.size(), name);
        bytes[at + name.size()] = 0;
    }
    std::ofstream out(gameFolder_ / kSaveFileName, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write only logs an error; logPlayers then reports no save file if the data
    // is short.
    if (!out) line("error: cannot write " + std::string(kSaveFileName));
}

void SimGame::logPlayers() {
    const auto file = saveFile();
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file, or one shorter than five full records (10320 bytes), is reported this way
    // instead of being read past its end.
    if (file.empty() || bytes.size() < kSaveRecords * kSaveRecordSize) {
        line("players: no save file");
        return;
    }
    std::string text = "players: ";
    for (size_t s = 0; s < kSaveRecords; ++s) {
        // Each name runs to its zero byte but never past its record's end, at most 2052 bytes; a
        // fresh save file gives "players: Player 1|Player 2|...|Player 5".
        const char* name = bytes.data() + s * kSaveRecordSize + kSaveNameOffset;
        text +=
            (s ? "|" : "") + std::string(name, strnlen(name, kSaveRecordSize - kSaveNameOffset));
    }
    line(text);
}

// std::endl flushes each line, so a reader of the log file sees it at once.
void SimGame::line(const std::string& text) { log_ << text << std::endl; }

void SimGame::command(const std::string& text, int64_t nowMs) {
    std::istringstream in(text);
    std::string word;
    // value stays 0 when no number follows, so "state" alone sets the byte to 0; words not listed
    // here are ignored.
    long long value = 0;
    in >> word >> value;
    if (word == "state") {
        *at(version_.state) = static_cast<uint8_t>(value);
        line("state " + std::to_string(value));
    } else if (word == "timer") {
        // Only the start time and units are kept; step derives the current value from them, and
        // calling it here writes the new value into memory at once.
        timerSetMs_ = nowMs;
        timerSetUnits_ = static_cast<int32_t>(value * kTimerUnitsPerSecond);
        step(nowMs);
        line("timer " + std::to_string(value));
    } else if (word == "players") {
        logPlayers();
    } else if (word == "quit") {
        quit_ = true;
    }
}

void SimGame::key(int vk) {
    // An opening key pressed while the line is open just switches the mode.
    switch (vk) {
        case 192:
            mode_ = "console";
            line("opened " + mode_);
            break;
        case 84:
            mode_ = "chat-public";
            line("opened " + mode_);
            break;
        case 89:
            mode_ = "chat-team";
            line("opened " + mode_);
            break;
        case 13: {
            // Enter with no input line open does nothing.
            if (mode_.empty()) break;
            const char* text = reinterpret_cast<const char*>(at(version_.console));
            // Reads at most textCap+1 bytes, so text with no zero byte within that span is cut
            // there.
            const size_t n = strnlen(text, version_.textCap + 1);
            // Logged as "<mode>: <text>", e.g. "chat-team: hi"; then the buffer's first byte is
            // zeroed to empty the line, and the mode is cleared.
            line(mode_ + ": " + std::string(text, n));
            *at(version_.console) = 0;
            mode_.clear();
            break;
        }
        default:
            break;
    }
}

void SimGame::step(int64_t nowMs) {
    // 62.5 units a second is one unit each 16 ms.
    const int64_t left = timerSetUnits_ - (nowMs - timerSetMs_) / 16;
    // Elapsed ms are divided by 16 with truncation: "timer 10" gives 625 units, 160 ms later 615,
    // and once the count passes zero it stays 0.
    const int32_t units = left > 0 ? static_cast<int32_t>(left) : 0;
    // memcpy writes the 4 bytes without needing the address to be aligned for int32_t.
    std::memcpy(at(version_.timer), &units, 4);
    // lastSlotLookMs_ starts at -1000, so the first step already looks; after that it looks at
    // most every 100 ms.
    if (nowMs - lastSlotLookMs_ >= 100) {
        lastSlotLookMs_ = nowMs;
        watchSlots(true);
    }
}

void SimGame::watchSlots(bool report) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(gameFolder_, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Names are upper-cased before this check, so any letter case matches; the upper-case name
        // is both the slotSeen_ key and the name in the log line.
        if (name != "D08M03.BMS" && name != "D08M04.BMS") continue;
        const std::string seen = slotLine(name, it->path());
        auto& last = slotSeen_[name];
        // A file whose size and digest have not changed is not logged again; a removed file is not
        // visited, so its old line stays in slotSeen_.
        if (last == seen) continue;
        if (report) line(seen);
        last = seen;
    }
}

}  // namespace simgame
