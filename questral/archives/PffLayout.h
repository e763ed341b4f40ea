#pragma once
// The launcher's rules over a PFF file's bytes (formats/PffFormat.h): its records in and out of
// the bytes, the names as the game compares them, where packed data goes, and the checks that a
// table fits its file and that what a save writes belongs to nobody else. Private to the archive
// code: ClsPFF and its save use it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/PffFormat.h"
#include "platform/RandomAccessFile.h"
#include "questral/archives/ClsPFF.h"

namespace questral::archives::pfflayout {

using qarn::pff::getU32;
using qarn::pff::kHeaderBytes;
using qarn::pff::kNameBytes;
using qarn::pff::kRecordBytes;
using qarn::pff::kTrailerBytes;
using qarn::pff::putU32;

PffBytes encodeHeader(const PffHeader& h);
// The records from `entries` and the trailer.
PffBytes encodeTable(const std::vector<PffEntry>& entries);

// Windows-1252 lower case, as the game's platform folds names.
uint8_t lowerCp1252(uint8_t c);
std::string lowerName(std::string_view s);
// The ZTrim form of a record's name, lower-cased: what a wanted name is compared with.
std::string trimmedKey(std::string_view stored);
// The first 16 bytes of `s`, filled up to 16 with `pad`.
std::string padded(std::string_view s, char pad);

platform::Error failure(int32_t number, std::string text);
// kPffErrTooBig for an entry of `size` bytes, for a file that would grow to `size` bytes, and
// for a file that its save would take to `size` bytes on the way, for `copyOf` ("its old
// table").
platform::Error tooBigEntry(std::string_view storedName, uint64_t size);
platform::Error tooBigFile(uint64_t size);
platform::Error tooBigWhileSaving(uint64_t size, std::string_view copyOf);
platform::Error fromFileError(const platform::FileError& e);

// Copies `length` bytes at `from` of one file to `at` of another (or the same, where the two
// ranges do not meet) a piece at a time; `seen`, when given, sees each piece on its way.
void copyRange(const platform::RandomAccessFile& in, uint64_t from, uint64_t length,
               platform::RandomAccessFile& out, uint64_t at,
               const std::function<void(std::span<const uint8_t>)>& seen = {});

bool overlaps(uint64_t a, uint64_t aLength, uint64_t b, uint64_t bLength);
uint64_t start(const PffEntry& e);
uint64_t size(const PffEntry& e);
// True when no other record's data shares a byte with record k's: only then may new data go
// over it.
bool ownsAlone(const PffTable& t, size_t k);
// True when every record's data lies between the header and the table, where the format puts
// it: appended data and a moved table then never land on an entry's bytes.
bool layoutSafe(const PffTable& t);
// Queues N bytes under a stored name in the table: over the entry's old data when they fit and
// nobody else uses those bytes, grown in place when the entry's data ends at the table, else
// behind all data at the table offset. The record index it wrote.
platform::Result<size_t> placePack(PffTable& t, PffNameIndex& names, std::string_view stored,
                                   int64_t n);
// Reads and checks the header and every record against the file: nothing of a damaged or
// hostile table is taken. The records' raw bytes come back in `raw`.
platform::Result<PffTable> readTable(const platform::RandomAccessFile& file, PffBytes& raw);
// The last word before anything is written: no byte the save writes (header, new data, table
// and trailer) may belong to an entry whose data stays where it is.
platform::Result<void> checkWritesOwnNothing(
    const PffTable& t, const std::vector<std::pair<size_t, uint64_t>>& writes);

}  // namespace questral::archives::pfflayout
