/*
 * Carries out the file commands on the map selected in a folder: delete, rename, copy elsewhere,
 * copy the name and open the folder. Each command checks first that a name is selected and turns
 * failures into messages. A target name taken by another file meanwhile is told as a warning, not
 * an error box. CopyMapTo is a Road whose ask and work steps share one MapCopyTo: a question about
 * replacing, then the copy. Only if the name was taken during that copy do a second question and a
 * second copy follow.
 */
#include "MapCommands.h"

#include "questral/core/Files.h"

namespace questral {
namespace fs = std::filesystem;

namespace {

platform::Error fileError(const std::error_code& ec, const fs::path& what) {
    // The system's error text followed by the path, shown as a file-access error box.
    return ErrorBox("", Fail(platform::kErrFileAccess, ec.message() + ": " + what.string()));
}

// A failed copy or rename as the window says it; a name another file took meanwhile, in words.
platform::Error notDone(const platform::Error& failure, const std::string& what) {
    // Only kErrFileAlreadyExists is softened into a warning with `what` appended; every other
    // failure stays an error box.
    if (failure.code == platform::kErrFileAlreadyExists)
        return Message(failure.text + "; " + what, platform::Severity::Warning);
    return ErrorBox("", failure);
}

}  // namespace

platform::Result<void> MapSelected(const std::string& name, const char* message) {
    // An empty name means no selection and gives `message`.
    if (!name.empty()) return {};
    return Message(message);
}

platform::Result<bool> DeleteMap(Services& s, const std::string& folder, const std::string& name) {
    if (auto selected = MapSelected(name); !selected) return selected.error();
    // Declining returns false: nothing changed and there is nothing to say.
    if (!s.questions.yes({"Are you sure you want to delete " + name + "?", kAppTitle,
                          platform::Icon::Exclamation}))
        return false;
    std::error_code ec;
    const fs::path map = fs::path(folder) / name;
    // remove returns false without an error for a file that is not there; that case becomes
    // no-such-file so it still reaches the user.
    if (!fs::remove(map, ec) && !ec)
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (ec) return fileError(ec, map);
    return true;
}

platform::Result<bool> RenameMap(Services& s, const std::string& folder, const std::string& name,
                                 const std::string& newName) {
    if (auto selected = MapSelected(name); !selected) return selected.error();
    // An empty new name or an unchanged path gives false with no message.
    if (newName.empty()) return false;
    const fs::path from = fs::path(folder) / name;
    const fs::path to = fs::path(folder) / newName;
    if (from == to) return false;
    // Another file of that name is asked about; the same file under another letter case
    // (a case-blind folder) is simply renamed. Only the file asked about is replaced: one that
    // took the name while the question was open is asked about afresh.
    for (bool again = false;; again = true) {
        const platform::SeenTarget seen = platform::seeTarget(to);
        // SameFile lets a change of letter case alone go ahead without a question.
        if (seen.exists && !SameFile(from, to) &&
            !s.questions.yes(
                {"The new file name already exists are you sure you want to overwrite the map?"}))
            return false;
        const auto renamed = platform::renameOnto(from, to, seen);
        if (renamed) return true;
        // The loop runs at most twice. A first already-exists failure retries with a fresh look
        // and question; a second one is reported as a warning.
        if (renamed.error().code != platform::kErrFileAlreadyExists || again)
            return notDone(renamed.error(), "the map was not renamed.");
    }
}

namespace {

constexpr const char* kCopyToReplace = "This file already exists do you want to overwrite it?";

// The copy's file step; a file that took the target's name meanwhile is asked about once more.
Step copyMapTo(MapCopyTo& copy) {
    const auto copied = CopyFileWhole(copy.from, copy.target, copy.seen);
    // Set only for an already-exists failure on the first copy, so the retry happens at most once.
    copy.takenMeanwhile =
        !copied && copied.error().code == platform::kErrFileAlreadyExists && !copy.askedAgain;
    if (copied)
        copy.changed = true;
    else if (!copy.takenMeanwhile)
        copy.changed = notDone(copied.error(), "the map was not copied.");
    return Step::Next;
}

}  // namespace

Road CopyMapTo(Services& s, const std::string& folder, const std::string& name,
               const std::string& target, std::shared_ptr<MapCopyTo> copy) {
    Road road;
    // Captures Services by reference, so it must outlive the road; the other values are copied
    // into the step.
    road.ask([&s, folder, name, target, copy] {
        if (auto selected = MapSelected(name, "Select a map"); !selected) {
            copy->changed = selected.error();
            return Step::End;
        }
        // changed is reset first, so a cancel or a declined question ends with false.
        copy->changed = false;
        if (target.empty()) return Step::End;  // cancelled: nothing to say
        copy->from = fs::path(folder) / name;
        copy->target = target;
        if (SameFile(copy->from, target)) {
            copy->changed =
                Message("The map cannot be copied onto itself.", platform::Severity::Warning);
            return Step::End;
        }
        // This snapshot is what the copy is allowed to replace.
        copy->seen = platform::seeTarget(target);
        return !copy->seen.exists || s.questions.yes({kCopyToReplace}) ? Step::Next : Step::End;
    });
    road.work([copy] { return copyMapTo(*copy); });
    road.ask([&s, copy] {
        if (!copy->takenMeanwhile) return Step::Next;
        copy->askedAgain = true;
        copy->seen = platform::seeTarget(copy->target);
        if (!copy->seen.exists || s.questions.yes({kCopyToReplace})) return Step::Next;
        // Declining the second question clears takenMeanwhile, so the last copy step does not run
        // and changed stays false.
        copy->takenMeanwhile = false;
        return Step::End;
    });
    // The second copy runs only while takenMeanwhile holds.
    road.work([copy] { return copyMapTo(*copy); }, [copy] { return copy->takenMeanwhile; });
    return road;
}

platform::Result<void> CopyMapName(const std::string& name,
                                   const std::function<void(const std::string&)>& setClipboard) {
    if (auto selected = MapSelected(name, "Please select map!"); !selected) return selected;
    setClipboard(name);
    return {};
}

platform::Result<void> OpenMapFolder(Services& s, const std::string& folder) {
    // A failure to open is Critical and names the folder with the runner's text.
    if (const auto r = s.runner.open(folder); !r)
        return Message("Could not open " + folder + "\r\n" + r.error().text,
                       platform::Severity::Critical);
    return {};
}

}  // namespace questral
