/*
 * Builds a fake game install and map folder for tests, and fits that install to a Wine prefix or a
 * native runner. Every file goes through writeFile, so each one is written atomically and any
 * failure becomes std::runtime_error. Callers run writeFixtureGame first. useGameProgram can then
 * overwrite its placeholder QARNDEM.EXE with a real program. writeSimulatedGameRunner or
 * registerGameUnderWine then make that folder startable by the launcher.
 */
#include "FixtureGame.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "BmsFixture.h"
#include "DemoWorld.h"
#include "platform/AtomicFile.h"
#include "questral/archives/ClsPFF.h"
#include "questral/archives/Crc32.h"

namespace tools {
namespace fs = std::filesystem;

namespace {

// Little-endian, as every zip field is; putU32 writes the low half first, so 0x04034b50 becomes
// bytes 50 4b 03 04.
void putU16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t>& b, uint32_t v) {
    putU16(b, static_cast<uint16_t>(v));
    putU16(b, static_cast<uint16_t>(v >> 16));
}

// Any failure reported by writeFileAtomic becomes a std::runtime_error carrying its text.
void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    auto r = platform::writeFileAtomic(p, std::as_bytes(std::span(bytes)));
    if (!r) throw std::runtime_error(r.error().text);
}

std::vector<uint8_t> textBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// Lays each member out as a local header followed by its raw bytes. Then come the central
// directory records, which point back at those headers, and last the end-of-central-directory
// record. Method 0 (stored) is why the compressed and uncompressed sizes are written as the same
// value.
std::vector<uint8_t> makeStoredZip(const std::vector<ZipMember>& members) {
    std::vector<uint8_t> out, central;
    // A fixed DOS timestamp shared by every member keeps the archive byte-for-byte identical from
    // run to run.
    const uint16_t dosTime = (12 << 11), dosDate = ((2024 - 1980) << 9) | (5 << 5) | 17;
    for (const auto& m : members) {
        // Taken before the local header is appended, so the central record's offset points at that
        // header's signature.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = questral::archives::crc32(m.bytes);
        const auto size = static_cast<uint32_t>(m.bytes.size());
        // One writer serves both header kinds: the central record adds the "made by" version
        // before the common fields, and the comment, disk, attribute and offset fields after them.
        auto header = [&](std::vector<uint8_t>& b, bool centralRecord) {
            putU32(b, centralRecord ? 0x02014b50 : 0x04034b50);
            if (centralRecord) putU16(b, 20);  // made by
            putU16(b, 10);                     // needed
            putU16(b, 0);                      // flags
            putU16(b, 0);                      // stored
            putU16(b, dosTime);
            putU16(b, dosDate);
            putU32(b, crc);
            putU32(b, size);
            putU32(b, size);
            putU16(b, static_cast<uint16_t>(m.name.size()));
            putU16(b, 0);  // extra
            if (centralRecord) {
                putU16(b, 0);  // comment
                putU16(b, 0);  // disk
                putU16(b, 0);  // internal attributes
                // DOS attribute bits: 0x10 marks a folder entry (a name ending in "/"), 0x20 marks
                // an ordinary file.
                putU32(b, m.name.ends_with("/") ? 0x10 : 0x20);
                putU32(b, offset);
            }
            b.insert(b.end(), m.name.begin(), m.name.end());
        };
        header(out, false);
        out.insert(out.end(), m.bytes.begin(), m.bytes.end());
        header(central, true);
    }
    // The central directory begins right after the last member's data; the end record below stores
    // this offset and the directory's size.
    const auto centralOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // The end record: disk numbers 0, the member count on this disk and in total, then the
    // directory's size and offset, and a comment length of 0.
    putU32(out, 0x06054b50);
    putU16(out, 0);
    putU16(out, 0);
    putU16(out, static_cast<uint16_t>(members.size()));
    putU16(out, static_cast<uint16_t>(members.size()));
    putU32(out, static_cast<uint32_t>(central.size()));
    putU32(out, centralOffset);
    putU16(out, 0);
    return out;
}

// Any slot name other than "D08M03.BMS", including "D08M04.BMS", gets the deathmatch map.
std::vector<uint8_t> defaultSlotMap(const std::string& slot) {
    return makeBmsMap(slot == "D08M03.BMS" ? "Desert prison" : "Death Valley",
                      slot == "D08M03.BMS" ? kTypeCaptureTheFlag : kTypeDeathmatch,
                      "Marrowind stand-in");
}

std::vector<std::string> writeFixtureGame(const fs::path& gameFolder, const fs::path& mapFolder) {
    fs::create_directories(gameFolder);
    fs::create_directories(mapFolder);
    questral::archives::ClsPFF pff;
    // Starts a new, empty archive at qarn.pff; the entries below are packed into it and reach the
    // disk only at SavePffFile.
    pff.NewPffFile((gameFolder / "qarn.pff").string());
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> entries = {
        {"D08M01.BMS", makeBmsMap("Training grounds", 0x0100)},
        {"D08M03.BMS", defaultSlotMap("D08M03.BMS")},
        {"D08M04.BMS", defaultSlotMap("D08M04.BMS")},
        {"ITEMS.DEF", textBytes(demoItemsDef())},
        {"SUNSETS.DEF", textBytes(demoSunsetsDef())},
    };
    // A pack failure stops everything before the save, naming the entry that failed.
    for (const auto& [name, bytes] : entries)
        if (!pff.PackFile(bytes, name)) throw std::runtime_error("cannot pack " + name);
    if (const auto saved = pff.SavePffFile(); !saved) throw std::runtime_error(saved.error().text);
    // The same text goes into both program files, so they exist by name without being runnable
    // programs.
    const std::string note =
        "Stand-in for a Windows program; Questral starts it through its runner.\n";
    writeFile(gameFolder / "QARNDEM.EXE", textBytes(note));
    writeFile(gameFolder / "pack.exe", textBytes(note));

    // The names mix ".bms" and ".BMS". One zip holds a folder entry, a map inside that folder and
    // a member that is not a map, so readers of the folder meet all these cases.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> maps = {
        {"Sand Fort.bms", makeBmsMap("Sand Fort", kTypeCaptureTheFlag | kTypeDeathmatch)},
        {"ridge.BMS", makeBmsMap("Ridge", kTypeDeathmatch)},
        {"Night Raid.bms", makeBmsMap("Night Raid", 0x8080)},
        {"two maps.zip",
         makeStoredZip({{"Harbour.bms", makeBmsMap("Harbour", kTypeCaptureTheFlag)},
                        {"extra/", {}},
                        {"extra/Canyon.BMS", makeBmsMap("Canyon", kTypeDeathmatch)},
                        {"readme.txt", textBytes("Two maps for the fixture.\r\n")}})},
        {"Valley.zip", makeStoredZip({{"Valley.bms", makeBmsMap("Valley", 0x2000)}})},
    };
    // Returns the names of the files in the map folder, in write order; members inside the zips
    // are not listed.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : maps) {
        writeFile(mapFolder / name, bytes);
        names.push_back(name);
    }
    return names;
}

void useGameProgram(const fs::path& gameFolder, const fs::path& exe) {
    std::ifstream in(exe, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + exe.string());
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // Every Windows executable begins with the DOS "MZ" signature; a file shorter than two bytes
    // fails this check as well.
    if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z')
        throw std::runtime_error(exe.string() + " is not a Windows program");
    writeFile(gameFolder / "QARNDEM.EXE", bytes);
}

fs::path writeSimulatedGameRunner(const fs::path& gameFolder, const fs::path& simulatedGame) {
    // One word for sh, whatever the path holds.
    std::string quoted = "'";
    // Each quote becomes close-quote, escaped quote, reopen: a'b is written as 'a'\''b'.
    for (char c : simulatedGame.string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const fs::path script = gameFolder / "run-simulated-game";
    // The runner is called with the game program's path as $1; dirname of that path becomes the
    // game folder, and any further arguments are dropped.
    writeFile(script,
              textBytes("#!/bin/sh\n"
                        "# Runs the simulated game in place of the game's Windows program \"$1\",\n"
                        "# in that program's folder; the game's own arguments are not needed.\n"
                        "exec " +
                        quoted + " --build 2 --game-folder \"$(dirname \"$1\")\"\n"));
    // Adds the execute bits and leaves the existing read and write bits as they are.
    fs::permissions(script, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    return script;
}

void registerGameUnderWine(const fs::path& prefix, const fs::path& gameFolder) {
    // The result is empty when no relative path exists, or starts with ".." when the folder lies
    // outside drive_c; both cases are rejected below.
    const fs::path inDriveC = gameFolder.lexically_relative(prefix / "drive_c");
    if (inDriveC.empty() || *inDriveC.begin() == "..")
        throw std::runtime_error(gameFolder.string() + " is not below the prefix's drive_c");
    fs::create_directories(prefix / "dosdevices");
    std::error_code ec;
    // The error code swallows the case where no c: link exists yet, so an older link is replaced
    // and a missing one is no error.
    fs::remove(prefix / "dosdevices/c:", ec);
    // The relative target resolves from inside dosdevices, so the prefix still works if it is
    // moved.
    fs::create_symlink("../drive_c", prefix / "dosdevices/c:");
    // system.reg doubles every backslash of key names and values.
    std::string path = "C:";
    // drive_c/Games/Qarn gives the text C:\\Games\\Qarn in the file, which the registry reads as
    // C:\Games\Qarn.
    for (const auto& part : inDriveC) path += "\\\\" + part.string();
    // Replaces the whole system.reg; the file then holds only this one App Paths key.
    writeFile(prefix / "system.reg",
              textBytes("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
                        "Paths\\\\QARNDEM.EXE] 1700000000\n"
                        "\"Path\"=\"" +
                        path + "\"\n"));
}

}  // namespace tools
