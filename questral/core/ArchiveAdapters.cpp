#include "ArchiveAdapters.h"

#include <filesystem>

#include "questral/archives/ClsPFF.h"
#include "questral/archives/ClsZip.h"
#include "questral/archives/DiskIO.h"

namespace questral {
namespace {

namespace ar = questral::archives;

template <typename Fn>
auto translated(Fn fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const ar::PffError& e) {
        throw Failure(e.number(), e.what());
    }
}

class PffArchive final : public GameArchive {
public:
    PffArchive() {
        pff_.PFFError = [this](const std::string& text, int32_t number) {
            lastText_ = text;
            lastNumber_ = number;
        };
    }
    // The archive's own text, with the file and what the user can do about it.
    void LoadPff(const std::string& path) override {
        if (pff_.LoadPff(path)) return;
        std::string advice;
        switch (lastNumber_) {
            case platform::kErrBadFormat:
                advice = " is damaged or is not a QARN game archive. Put back the game's own " +
                         std::filesystem::path(path).filename().string() +
                         " (from its installation or a backup), or choose the right game folder "
                         "in Tools > Options.";
                break;
            case platform::kErrFileNotFound:
                advice = " does not exist. Choose the right game folder in Tools > Options.";
                break;
            default:
                advice =
                    " could not be read. Check that it exists and that you may read and "
                    "write it.";
        }
        throw Failure(lastNumber_, lastText_ + ": the game archive " + path + advice);
    }
    bool PFFFileExists(const std::string& name) override {
        return translated([&] {
            int32_t index = 0;
            return pff_.PFFFileExists(name, index);
        });
    }
    void PackFile(const std::vector<uint8_t>& bytes, const std::string& name) override {
        translated([&] {
            if (!pff_.PackFile(bytes, name)) throw Failure(lastNumber_, lastText_);
        });
    }
    void PackFileFrom(const std::string& file, const std::string& name) override {
        translated([&] {
            if (!pff_.PackFileFrom(file, name)) throw Failure(lastNumber_, lastText_);
        });
    }
    void SavePffFile() override {
        translated([&] { pff_.SavePffFile(); });
    }

private:
    ar::ClsPFF pff_;
    std::string lastText_ = "No pff file loaded.";
    int32_t lastNumber_ = ar::kPffErrNotLoaded;
};

// A refused extraction in words: the status number alone tells the user nothing, and the
// reader's own reason names the entry and what exactly went wrong.
Failure unpackFailure(int16_t status, const std::string& reason) {
    std::string why;
    switch (status) {
        case ar::kUnpackBadPassword:
            why = "the password is not right";
            break;
        case ar::kUnpackDamaged:
            why = "it is damaged or cannot be read";
            break;
        case ar::kUnpackWriteFailed:
            why = "a file could not be written";
            break;
        case ar::kUnpackUnsafeName:
            why = "an entry's name leads outside the folder it is extracted into";
            break;
        case ar::kUnpackUnsupported:
            why = "an entry uses a compression method this program cannot read, or none was chosen";
            break;
    }
    std::string text = "The zip file could not be extracted (" + std::to_string(status) +
                       (why.empty() ? ")" : "): " + why);
    if (!reason.empty()) text += " (" + reason + ")";
    return Failure(kFileAccess, text);
}

class ZipReader final : public ZipArchive {
public:
    // The reader's messages are shown through `prompts` as each arises, while the entry that met
    // it is being extracted, and the password is asked there.
    explicit ZipReader(platform::Prompts& prompts)
        : zip_([&prompts] { return prompts.password("Give Password", "Password requered"); }) {
        zip_.reports().listen([&prompts](const platform::Error& e) { platform::show(prompts, e); });
    }
    // Asks for no password and drops the messages: the failure alone tells what went wrong.
    ZipReader() {
        zip_.reports().listen([](const platform::Error&) {});
    }
    void Get_Contents(const std::string& path) override {
        const int16_t r = zip_.Get_Contents(path);
        if (r == ar::kContentsOk || r == ar::kContentsEmpty) return;
        throw Failure(kFileAccess, r == ar::kContentsUnreadable
                                       ? "Cannot read the zip file " + path
                                       : "Unknown header in the zip file " + path);
    }
    int FileCount() override { return zip_.FileCount(); }
    std::string FileName(int index) override { return zip_.FileName(index); }
    bool IsDir(int index) override { return zip_.IsDir(index); }
    std::vector<std::string> UnPack(const std::vector<bool>& selection,
                                    const std::string& folder) override {
        // The put-in road extracts only into the run's private folder, which needs no flush.
        const int16_t r = zip_.UnPack(selection, folder, ar::ExtractInto::PrivateFolder);
        if (r != ar::kUnpackOk) throw unpackFailure(r, zip_.LastError());
        // Where the extractor put each file: below the folder, under the entry's checked name.
        std::vector<std::string> written;
        for (size_t i = 0; i < selection.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            if (!selection[i] || zip_.IsDir(index)) continue;
            auto relative = ar::safeRelativePath(zip_.FileName(index));
            if (relative) written.push_back((std::filesystem::path(folder) / *relative).string());
        }
        return written;
    }

    void UnPackEach(const std::vector<bool>& selection, const std::string& folder,
                    const FileTaker& take) override {
        std::exception_ptr failure;
        const int16_t r = zip_.UnPackEach(
            selection, folder,
            [&](const std::filesystem::path& relative, ar::Cls_Zip::TakenEntry& entry) {
                if (failure) return false;
                try {
                    UnpackedFile unpacked{entry.file.string(), std::move(entry.bytes)};
                    take(relative.filename().string(), unpacked);
                    return true;
                } catch (...) {
                    failure = std::current_exception();
                    return false;
                }
            });
        if (failure) std::rethrow_exception(failure);
        if (r != ar::kUnpackOk) throw unpackFailure(r, zip_.LastError());
    }

private:
    ar::Cls_Zip zip_;
};

}  // namespace

std::unique_ptr<GameArchive> NewPffArchive() { return std::make_unique<PffArchive>(); }

std::unique_ptr<ZipArchive> NewQuietZipArchive() { return std::make_unique<ZipReader>(); }

std::unique_ptr<ZipArchive> NewZipArchive(platform::Prompts& prompts) {
    return std::make_unique<ZipReader>(prompts);
}

}  // namespace questral
