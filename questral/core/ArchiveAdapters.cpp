#include "ArchiveAdapters.h"

#include <filesystem>
#include <optional>

#include "questral/archives/ClsPFF.h"
#include "questral/archives/ClsZip.h"
#include "questral/archives/DiskIO.h"

namespace questral {
namespace {

namespace ar = questral::archives;

class PffArchive final : public GameArchive {
public:
    // The archive's own text, with the file and what the user can do about it.
    platform::Result<void> LoadPff(const std::string& path) override {
        path_ = path;
        const auto loaded = pff_.LoadPff(path);
        if (loaded) return loaded;
        std::string text = loaded.error().text;
        while (!text.empty() && text.back() == '.') text.pop_back();
        std::string advice;
        switch (loaded.error().code) {
            case ar::kPffErrLocked:
                return locked();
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
        return Fail(loaded.error().code, text + ": the game archive " + path + advice);
    }
    bool PFFFileExists(const std::string& name) override {
        int32_t index = 0;
        return pff_.PFFFileExists(name, index);
    }
    platform::Result<void> PackFile(std::vector<uint8_t>&& bytes,
                                    const std::string& name) override {
        return pff_.PackFile(std::move(bytes), name);
    }
    platform::Result<void> PackFileFrom(std::shared_ptr<const platform::RandomAccessFile> file,
                                        const platform::RandomAccessFile::Stamp& stamp,
                                        const std::string& path, const std::string& name) override {
        return pff_.PackFileFrom(std::move(file), stamp, path, name);
    }
    platform::Result<void> PackSpooled(ar::SpooledData data, const std::string& name) override {
        return pff_.PackSpooled(std::move(data), name);
    }
    platform::Result<void> SavePffFile() override {
        auto saved = pff_.SavePffFile();
        if (!saved && saved.error().code == ar::kPffErrLocked) return locked();
        return saved;
    }
    platform::Result<SaveRoom> RoomFor(const std::vector<PlannedEntry>& entries) override {
        return pff_.SaveRoomFor(entries);
    }

private:
    // Another program held the archive past the wait: nothing is wrong with it or with the
    // folder, it only has to be free.
    platform::Error locked() const {
        return Fail(ar::kPffErrLocked, "Another program is saving the game archive " + path_ +
                                           ". Try again when it is done.");
    }

    ar::ClsPFF pff_;
    std::string path_;
};

// A refused extraction in words, naming the zip: the status number tells the user nothing, and
// the reader's own reason names the entry and what exactly went wrong.
platform::Error unpackFailure(const std::string& zipPath, int16_t status,
                              const std::string& reason) {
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
    std::string text = "The zip file " + zipPath + " could not be extracted" +
                       (why.empty() ? std::string() : ": " + why);
    if (!reason.empty()) text += " (" + reason + ")";
    return Fail(platform::kErrFileAccess, text);
}

class ZipReader final : public ZipArchive {
public:
    // The password is asked through `passwords`. Each message met on the way goes to `messages`
    // as it arises, while the entry that met it is being extracted, unless the caller keeps them
    // to tell the failure itself.
    ZipReader(PasswordQuestion& passwords, platform::Reports* messages)
        : zip_([this, &passwords] {
              if (!answered_) return passwords.zipPassword();
              // Asked before the extraction began: once, for the extraction it was asked for.
              const std::optional<std::string> answer = *answered_;
              forgetAnswer();
              return answer;
          }),
          passwords_(&passwords) {
        zip_.reports().listen([this, messages](const platform::Error& e) {
            if (messages && !keepMessages_) messages->add(e);
        });
    }
    // Asks for no password and drops the messages: the failure alone tells what went wrong.
    ZipReader() {
        zip_.reports().listen([](const platform::Error&) {});
    }
    platform::Result<void> Get_Contents(const std::string& path) override {
        path_ = path;
        const int16_t r = zip_.Get_Contents(path);
        if (r == ar::kContentsOk || r == ar::kContentsEmpty) return {};
        if (r == ar::kContentsUnsupported)
            return Fail(platform::kErrFileAccess,
                        "The zip file " + path +
                            " is a Zip64 or multi-part zip (the forms made for files of 4 GB "
                            "or more, more than 65,535 files or several disks), which this "
                            "program cannot read.");
        return Fail(platform::kErrFileAccess,
                    r == ar::kContentsUnreadable
                        ? "Cannot read the zip file " + path
                        : "The zip file " + path +
                              " is damaged or is no zip file (its headers are "
                              "unknown)");
    }
    ~ZipReader() override { forgetAnswer(); }
    void keepMessages() override { keepMessages_ = true; }
    void askPasswordFirst(const std::vector<bool>& selection) override {
        if (!passwords_) return;
        for (size_t i = 0; i < selection.size(); ++i)
            if (selection[i] && zip_.Encrypted(static_cast<int32_t>(i) + 1)) {
                answered_ = passwords_->zipPassword();
                return;
            }
    }
    int FileCount() override { return zip_.FileCount(); }
    std::string FileName(int index) override { return zip_.FileName(index); }
    bool IsDir(int index) override { return zip_.IsDir(index); }
    uint64_t FileSize(int index) override { return zip_.UnCompressed_Size(index); }
    platform::Result<std::vector<std::string>> UnPack(const std::vector<bool>& selection,
                                                      const std::string& folder) override {
        // The put-in road extracts only into the run's private folder, which needs no flush.
        const int16_t r = zip_.UnPack(selection, folder, ar::ExtractInto::PrivateFolder);
        if (r != ar::kUnpackOk) return unpackFailure(path_, r, zip_.LastError());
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

    platform::Result<void> UnPackEach(const std::vector<bool>& selection, const std::string& folder,
                                      const FileTaker& take) override {
        std::optional<platform::Error> failure;
        const int16_t r = zip_.UnPackEach(
            selection, folder,
            [&](const std::filesystem::path& relative, ar::Cls_Zip::TakenEntry& entry) {
                if (failure) return false;
                UnpackedFile unpacked{std::move(entry.bytes), std::move(entry.spooled)};
                if (auto taken = take(relative.filename().string(), unpacked); !taken) {
                    failure = taken.error();
                    return false;
                }
                return true;
            });
        if (failure) return *failure;
        if (r != ar::kUnpackOk) return unpackFailure(path_, r, zip_.LastError());
        return {};
    }

private:
    // The password's bytes go before its memory does.
    void forgetAnswer() {
        if (answered_ && *answered_) {
            volatile char* p = (*answered_)->data();
            for (size_t i = 0; i < (*answered_)->size(); ++i) p[i] = 0;
        }
        answered_.reset();
    }

    ar::Cls_Zip zip_;
    PasswordQuestion* passwords_ = nullptr;  // none: no password is asked
    // The answer asked for ahead of an extraction.
    std::optional<std::optional<std::string>> answered_;
    std::string path_;  // the zip Get_Contents read
    bool keepMessages_ = false;
};

}  // namespace

std::unique_ptr<GameArchive> NewPffArchive() { return std::make_unique<PffArchive>(); }

std::unique_ptr<ZipArchive> NewQuietZipArchive() { return std::make_unique<ZipReader>(); }

std::unique_ptr<ZipArchive> NewZipArchive(PasswordQuestion& passwords,
                                          platform::Reports* messages) {
    return std::make_unique<ZipReader>(passwords, messages);
}

std::unique_ptr<ZipArchive> NewZipArchive(Services& services) {
    return NewZipArchive(services.passwords, &services.reports);
}

}  // namespace questral
