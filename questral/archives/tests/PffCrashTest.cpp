// A save that fails or dies at any step must leave an archive that loads and holds either the
// old entries or the new ones, each byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/RandomAccessFile.h"
#include "questral/archives/ClsPFF.h"
#include "questral/archives/Crc32.h"
#include "questral/archives/tests/PffTestSupport.h"

using namespace questral::archives;
using namespace pfftest;

namespace {

using Model = std::map<std::string, uint32_t>;  // entry name -> CRC-32 of its data

// The archive's entries as a model; nullopt when it does not load or an entry does not extract.
std::optional<Model> modelOf(const fs::path& path) {
    ClsPFF pff;
    if (!pff.LoadPff(path.string())) return std::nullopt;
    Model m;
    for (int32_t i = 0; i < pff.PFFTotalFiles(); ++i) {
        Bytes data;
        const auto name = pff.FileName(i);
        if (!pff.ExtractFile(i, data) || !name) return std::nullopt;
        m[*name] = crc32(data);
    }
    return m;
}

// What a save writes: data over old data and the last entry growing over the old table, besides
// a new entry behind them; or only new entries, which go straight where the old table stood.
enum class Edits { Mixed, OnlyNew };

// A saved archive and one set of edits, with a rename in each; some of the data comes from files.
struct Scenario {
    TempDir dir;
    fs::path base = dir / "base.pff";
    fs::path work = dir / "work.pff";
    size_t scale;
    Edits edits;
    Model before, after;

    explicit Scenario(size_t scale, Edits edits = Edits::Mixed) : scale(scale), edits(edits) {
        ClsPFF pff;
        pff.NewPffFile(base.string());
        pack(pff, "A", content(3 * scale, 1), before);
        pack(pff, "MAP", content(5 * scale, 2), before);
        pack(pff, "LAST", content(2 * scale, 3), before);
        EXPECT_TRUE(pff.SavePffFile());
        after = before;
    }

    static void pack(ClsPFF& pff, const std::string& name, const Bytes& data, Model& model) {
        EXPECT_TRUE(pff.PackFile(data, name));
        model[name] = crc32(data);
    }
    // The same with the data in a file, which the save reads.
    void packFromFile(ClsPFF& pff, const std::string& name, const Bytes& data, Model& model) {
        const fs::path file = dir / ("source-" + name);
        writeBytes(file, data);
        EXPECT_TRUE(pff.PackFileFrom(file.string(), name));
        model[name] = crc32(data);
    }

    // Loads a fresh copy of the base archive and queues the edits.
    void prepare(ClsPFF& pff) {
        fs::copy_file(base, work, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(pff.LoadPff(work.string()));
        after = before;
        if (edits == Edits::Mixed) {
            pack(pff, "MAP", content(5 * scale, 4), after);
            packFromFile(pff, "LAST", content(4 * scale, 5), after);
        } else {
            packFromFile(pff, "NEW2", content(1 * scale, 7), after);
        }
        pack(pff, "NEW", content(3 * scale, 6), after);
        EXPECT_TRUE(pff.FileName("A", "A2"));
        after["A2"] = after["A"];
        after.erase("A");
    }

    void expectWhole(const std::string& label) {
        const auto m = modelOf(work);
        ASSERT_TRUE(m) << label << ": the archive no longer loads";
        EXPECT_TRUE(*m == before || *m == after) << label << ": a mix of old and new entries";
    }
};

// Counts the steps of a write; `at` is called with the step number and may fail it.
struct StepCounter {
    int steps = 0;
    explicit StepCounter(std::function<bool(int)> at) {
        platform::setWriteFaultHook([this, at](const char*) { return at(++steps); });
    }
    ~StepCounter() { platform::setWriteFaultHook(nullptr); }
};

void failEachWriteStep(Edits edits);
void killEachWriteStep(Edits edits);

}  // namespace

TEST(PffCrashSafety, FailingAnyWriteStepKeepsTheArchive) {
    for (const Edits edits : {Edits::Mixed, Edits::OnlyNew}) {
        SCOPED_TRACE(edits == Edits::Mixed ? "mixed" : "only new");
        failEachWriteStep(edits);
    }
}

// A child process saving a larger archive dies by SIGKILL at every write step, and at moments
// chosen by the clock in the middle of its writes. Each kind of edit is a test of its own: the
// kills of both took past five minutes on a busy machine.
namespace {
void PrintTo(Edits e, std::ostream* os) { *os << (e == Edits::Mixed ? "mixed" : "only new"); }
class KilledSave : public testing::TestWithParam<Edits> {};
}  // namespace
TEST_P(KilledSave, LeavesTheArchiveWhole) { killEachWriteStep(GetParam()); }
INSTANTIATE_TEST_SUITE_P(PffCrashSafety, KilledSave, testing::Values(Edits::Mixed, Edits::OnlyNew),
                         [](const testing::TestParamInfo<Edits>& info) {
                             return std::string(info.param == Edits::Mixed ? "mixed" : "only_new");
                         });

namespace {

void failEachWriteStep(Edits edits) {
    Scenario s(1000, edits);
    int total = 0;
    {
        ClsPFF pff;
        s.prepare(pff);
        StepCounter count([](int) { return true; });
        EXPECT_TRUE(pff.SavePffFile());
        total = count.steps;
    }
    ASSERT_GT(total, 5);
    const Bytes base = readBytes(s.base);
    for (int failAt = 1; failAt <= total; ++failAt) {
        const std::string label = "failing step " + std::to_string(failAt);
        ClsPFF pff;
        s.prepare(pff);
        platform::Result<void> saved;
        {
            StepCounter fail([failAt](int step) { return step != failAt; });
            saved = pff.SavePffFile();
        }
        ASSERT_FALSE(saved) << label;
        s.expectWhole(label);
        // Once the archive holds the new data, the failure says so and what is unconfirmed.
        const bool tookEdits = modelOf(s.work) == s.after;
        EXPECT_EQ(saved.error().text.starts_with("The save put the new data into " +
                                                 s.work.string() + ", which holds it now, but "),
                  tookEdits)
            << label << ": " << saved.error().text;
        // A save that failed before the archive took its edits leaves the file as it was, to
        // the byte and in length: a full disk is not left fuller.
        if (modelOf(s.work) == s.before) {
            EXPECT_TRUE(readBytes(s.work) == base) << label;
        }
        EXPECT_TRUE(pff.Edited()) << label << ": the queued edits are kept";
        EXPECT_TRUE(pff.SavePffFile());
        EXPECT_EQ(modelOf(s.work), s.after) << label << ": a retry completes the save";
        EXPECT_EQ(unownedBytes(s.work), 0u) << label << ": nothing left behind";
    }
}

void killEachWriteStep(Edits edits) {
    Scenario s(256 * 1024, edits);  // entries of 0.5 to 1.25 MiB
    int total = 0;
    std::chrono::microseconds saveTime{};
    {
        ClsPFF pff;
        s.prepare(pff);
        StepCounter count([](int) { return true; });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(pff.SavePffFile());
        saveTime = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        total = count.steps;
    }
    auto runChild = [&](int killAtStep) {
        ClsPFF pff;
        s.prepare(pff);
        const pid_t child = fork();
        if (child == 0) {
            StepCounter die([killAtStep](int step) {
                if (step == killAtStep) raise(SIGKILL);
                return true;
            });
            EXPECT_TRUE(pff.SavePffFile());
            _exit(0);
        }
        return child;
    };
    // What a killed save left behind the trailer goes with the next save that succeeds.
    auto nextSaveReclaims = [&](const std::string& label) {
        ClsPFF next;
        ASSERT_TRUE(next.LoadPff(s.work.string())) << label;
        EXPECT_TRUE(next.PackFile(content(7, 9), "NEXT"));
        EXPECT_TRUE(next.SavePffFile());
        EXPECT_EQ(fs::file_size(s.work), liveEnd(s.work)) << label << ": leftovers kept";
        EXPECT_EQ(unownedBytes(s.work), 0u) << label << ": space no entry owns";
    };
    for (int step = 1; step <= total; ++step) {
        const pid_t child = runChild(step);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << "step " << step;
        const std::string label = "killed at step " + std::to_string(step);
        s.expectWhole(label);
        nextSaveReclaims(label);
    }
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int64_t> delay(0, saveTime.count() * 2);
    for (int round = 0; round < 12; ++round) {
        const pid_t child = runChild(0);
        const auto wait = std::chrono::microseconds(delay(rng));
        usleep(static_cast<useconds_t>(wait.count()));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const std::string label = "killed after " + std::to_string(wait.count()) + " us";
        s.expectWhole(label);
        nextSaveReclaims(label);
    }
}

}  // namespace

// A save killed between pointing the header at its shadow copy and at the final table is finished
// by the next save; when that save dies too, at any step, the one after still finishes it, and
// in the end no byte of the file is without an owner.
TEST(PffCrashSafety, InterruptedSaveIsFinishedEvenWhenTheFinishingSaveDies) {
    Scenario s(1000);
    const fs::path interrupted = s.dir / "interrupted.pff";
    auto killedAt = [](int killAt, const std::function<void()>& save) {
        const pid_t child = fork();
        if (child == 0) {
            StepCounter die([killAt](int step) {
                if (step == killAt) raise(SIGKILL);
                return true;
            });
            save();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status);
    };
    // The first step at which a killed save leaves the new entries with space no one owns.
    for (int step = 1; !fs::exists(interrupted); ++step) {
        ASSERT_LT(step, 100) << "no kill left the archive between its header writes";
        ClsPFF pff;
        s.prepare(pff);
        ASSERT_TRUE(killedAt(step, [&] { pff.SavePffFile(); }));
        if (modelOf(s.work) == s.after && unownedBytes(s.work) > 0)
            fs::copy_file(s.work, interrupted);
    }
    Model withNext = s.after;
    withNext["NEXT"] = crc32(content(7, 9));
    auto saveNext = [&] {
        ClsPFF next;
        ASSERT_TRUE(next.LoadPff(s.work.string()));
        EXPECT_TRUE(next.PackFile(content(7, 9), "NEXT"));
        EXPECT_TRUE(next.SavePffFile());
    };
    for (int step = 1;; ++step) {
        const std::string label = "finishing save killed at step " + std::to_string(step);
        fs::copy_file(interrupted, s.work, fs::copy_options::overwrite_existing);
        const bool killed = killedAt(step, saveNext);
        const auto m = modelOf(s.work);
        ASSERT_TRUE(m) << label;
        EXPECT_TRUE(*m == s.after || *m == withNext) << label;
        saveNext();
        EXPECT_EQ(modelOf(s.work), withNext) << label;
        EXPECT_EQ(unownedBytes(s.work), 0u) << label;
        if (!killed) break;  // the save ran to its end: every step has had its kill
    }
}

// A disk that fills during the save (here a file size limit, which fails the same writes): the
// save fails, and the archive is as it was, byte for byte and length, wherever the space ran out.
TEST(PffCrashSafety, FullDiskLeavesTheArchiveAsItWas) {
    Scenario s(1000);
    const Bytes base = readBytes(s.base);
    for (const uint64_t room : {uint64_t(1), uint64_t(5000), uint64_t(12000)}) {
        const std::string label = std::to_string(room) + " bytes free";
        ClsPFF pff;
        s.prepare(pff);
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = base.size() + room;
            const rlimit r{limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
            _exit(pff.SavePffFile() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label << ": not refused";
        EXPECT_TRUE(readBytes(s.work) == base) << label;
        EXPECT_TRUE(pff.SavePffFile());
        EXPECT_EQ(modelOf(s.work), s.after) << label << ": saved once there is room";
    }
}

// While another program saves (holds the lock), a save waits and then gives up with an error
// instead of writing into the same file.
TEST(PffCrashSafety, SecondWriterIsLockedOut) {
    Scenario s(10);
    ClsPFF pff;
    s.prepare(pff);
    const Bytes before = readBytes(s.work);
    {
        platform::RandomAccessFile other(s.work, platform::RandomAccessFile::Mode::ReadWrite);
        ASSERT_TRUE(other.lock(platform::RandomAccessFile::Lock::Exclusive, {}));
        pff.lockWait = std::chrono::milliseconds(50);
        const auto saved = pff.SavePffFile();
        ASSERT_FALSE(saved) << "saved through another writer's lock";
        EXPECT_EQ(saved.error().code, kPffErrLocked);
        EXPECT_EQ(readBytes(s.work), before);
    }
    EXPECT_TRUE(pff.SavePffFile());
    EXPECT_EQ(modelOf(s.work), s.after);
}

// A file packed from the disk that another program changes before the save has read it (grown,
// rewritten to the same length, or cut short) stops the save before the archive names any new
// data, whether the data goes behind the old or replaces an entry in place: the failure names
// the file and says it changed, and the archive is as it was, byte for byte. It once went in as
// whatever the save read, and a file cut short failed as an "unexpected end" of the file.
TEST(PffCrashSafety, ASourceThatChangesStopsTheSave) {
    // Made an hour ago, as a file to pack usually is.
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    const struct {
        const char* name;
        size_t size;
        bool timeSetBack;
    } changes[] = {
        {"grows", 5000, false},
        {"rewritten", 4000, false},
        {"cut short", 1000, false},
    };
    for (const Edits edits : {Edits::Mixed, Edits::OnlyNew}) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(edits == Edits::Mixed ? "in place, " : "new, ") + change.name);
            Scenario s(1000, edits);
            fs::copy_file(s.base, s.work, fs::copy_options::overwrite_existing);
            const fs::path source = s.dir / "source";
            writeBytes(source, content(4000, 11));
            ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
            ClsPFF pff;
            ASSERT_TRUE(pff.LoadPff(s.work.string()));
            ASSERT_TRUE(pff.PackFileFrom(source.string(), edits == Edits::Mixed ? "MAP" : "NEW"));
            const Bytes before = readBytes(s.work);
            // The system's clock for file times may move in steps of some milliseconds: the
            // change comes after the next one.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            platform::Result<void> saved;
            {
                StepCounter counter([&](int step) {
                    if (step == 1) {
                        writeBytes(source, content(change.size, 12));
                        if (change.timeSetBack) {
                            EXPECT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
                        }
                    }
                    return true;
                });
                saved = pff.SavePffFile();
            }
            ASSERT_FALSE(saved) << "saved what it read of a changing file";
            EXPECT_EQ(saved.error().code, kPffErrSourceChanged) << saved.error().text;
            EXPECT_NE(saved.error().text.find(source.string() + ", packed as " +
                                              (edits == Edits::Mixed ? "MAP" : "NEW") +
                                              ", changed while it was being read"),
                      std::string::npos)
                << saved.error().text;
            EXPECT_TRUE(readBytes(s.work) == before);
        }
    }
}

// A file packed from the disk whose name or mode changes before the save reads it (another file
// renamed over its name, it renamed away, a second name linked to it, its mode changed) holds
// the same bytes: the save reads the file it opened and saves it. These once failed as "changed
// while it was being read", as they move the file's change time. A rewrite of the same length
// whose modification time is then set back to the nanosecond moves only the change time too: it
// cannot be told from these and is saved as the save read it, whole.
TEST(PffCrashSafety, ANameOrModeChangedMeanwhileIsNoChange) {
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    const Bytes packed = content(4000, 11), rewritten = content(4000, 12);
    const struct {
        const char* name;
        std::function<void(const fs::path& source)> change;
        bool mayBeRewritten;
    } changes[] = {
        {"another file renamed over its name",
         [](const fs::path& source) {
             writeBytes(source.string() + ".other", content(700, 13));
             fs::rename(source.string() + ".other", source);
         },
         false},
        {"renamed away",
         [](const fs::path& source) { fs::rename(source, source.string() + ".moved"); }, false},
        {"linked under a second name",
         [](const fs::path& source) { fs::create_hard_link(source, source.string() + ".link"); },
         false},
        {"its mode changed",
         [](const fs::path& source) { EXPECT_EQ(::chmod(source.c_str(), 0600), 0); }, false},
        {"rewritten, its time set back",
         [&](const fs::path& source) {
             writeBytes(source, rewritten);
             EXPECT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
         },
         true},
    };
    for (const Edits edits : {Edits::Mixed, Edits::OnlyNew}) {
        for (const auto& change : changes) {
            const std::string entry = edits == Edits::Mixed ? "MAP" : "NEW";
            SCOPED_TRACE(std::string(edits == Edits::Mixed ? "in place, " : "new, ") + change.name);
            Scenario s(1000, edits);
            fs::copy_file(s.base, s.work, fs::copy_options::overwrite_existing);
            const fs::path source = s.dir / "source";
            writeBytes(source, packed);
            ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
            ClsPFF pff;
            ASSERT_TRUE(pff.LoadPff(s.work.string()));
            ASSERT_TRUE(pff.PackFileFrom(source.string(), entry));
            // The system's clock for file times may move in steps of some milliseconds: the
            // change comes after the next one, so that it moves the change time.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            platform::Result<void> saved;
            {
                StepCounter counter([&](int step) {
                    if (step == 1) change.change(source);
                    return true;
                });
                saved = pff.SavePffFile();
            }
            ASSERT_TRUE(saved) << saved.error().text;
            ClsPFF after;
            ASSERT_TRUE(after.LoadPff(s.work.string()));
            int32_t index = -1;
            ASSERT_TRUE(after.PFFFileExists(entry, index));
            Bytes stored;
            ASSERT_TRUE(after.ExtractFile(index, stored));
            EXPECT_TRUE(stored == packed || (change.mayBeRewritten && stored == rewritten));
        }
    }
}
