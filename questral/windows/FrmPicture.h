#pragma once
// The preview picture windows: the preview manager (one map's picture from a file, the
// clipboard or the map center's search), the choice among the pictures the search found, and
// the large preview of one picture at its own size.

#include <QDialog>
#include <QImage>
#include <filesystem>
#include <memory>
#include <string>

#include "questral/core/MapPictures.h"
#include "questral/core/Services.h"
#include "questral/exchange/MapCenter.h"
#include "questral/exchange/Previews.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPushButton;
class QRadioButton;

namespace questral {

// frmLargeprev: the picture at its natural size (scrolled when larger than the screen).
class FrmLargePrev : public QDialog {
    Q_OBJECT
public:
    FrmLargePrev(const QImage& picture, style::StyleSession* style, QWidget* parent = nullptr);
    QLabel* Picture1;
};

// frmpicture: the preview manager of the map in MapName. Its transfers (a picture linked to a
// web address, the picture search) go on while the window stays usable, and end with it.
class FrmPicture : public QDialog {
    Q_OBJECT
public:
    explicit FrmPicture(Services& services, QWidget* parent = nullptr);

    // Sets the map and shows what its link holds (a web picture once it has come).
    void setMapName(const std::string& map);
    const std::string& MapName() const { return mapName_; }
    // Whether the linked picture is on its way, and whether the picture search is.
    bool fetchingPicture() const { return linkFetch_.busy(); }
    bool searching() const { return search_.busy(); }

    // Stores the picture (a pasted one is written first) and the link.
    exchange::PictureSave Update();
    // Starts the picture search of the map center; the choice window follows its answer.
    void CmdDownload_Click();
    // The picture on the clipboard becomes the one to store; false when it holds none.
    bool PasteFromClipboard();
    void Browse();
    void SaveImageAs();
    // A picture taken in the choice window: written to its place only by Save, asking before
    // it replaces a different file.
    void takeChosenPicture(const std::filesystem::path& file, const std::string& target);

    QLabel* lblmap;
    QLineEdit* txtimage;
    QLabel* ImgPrev;
    QRadioButton* OptFileName0;  // "Use full path"
    QRadioButton* OptFileName1;  // "Use filename only"
    QPushButton *CmdEdit, *CmdDownload, *CmdBrowse, *CmdPaste, *CmdSave, *CmdCancel;
    QMenuBar* menuBar;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPicture(const QImage& picture);
    void showWaiting();
    void showChoice(const std::string& reply, const std::string& name, const std::string& failure);
    exchange::PictureSave placeChosenPicture();

    Services& s_;
    std::string mapName_;
    QImage picture_;
    std::filesystem::path chosen_;  // the chosen picture, waiting in the private folder
    std::string chosenTarget_;
    MapPictureFetch linkFetch_;
    exchange::MapCenterClient search_;
};

// FrmpictureSelect: the pictures the map center found for one map. The picture of a chosen row
// comes in the background; choosing another row or closing the window stops it.
class FrmPictureSelect : public QDialog {
    Q_OBJECT
public:
    explicit FrmPictureSelect(Services& services, QWidget* parent = nullptr);
    ~FrmPictureSelect() override;
    bool loading() const { return previewFetch_ != nullptr; }
    void done(int result) override;

    void RefreshList(const std::string& reply, const std::string& mapName);
    // Where the picture that "OK" took belongs ("" when none); until the preview manager is
    // saved it waits in `chosenFile()`.
    const std::string& downloaded() const { return downloaded_; }
    std::filesystem::path chosenFile() const;

    QLabel* LblMsg;
    QListWidget* LstPictures;
    QLabel* ImgPreview;
    QPushButton* Command1;  // OK
    QPushButton* Command2;  // Cancel

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rowSelected(int row);
    void previewArrived(bool ok, const std::string& why);
    void ok();

    Services& s_;
    std::vector<exchange::PreviewRow> rows_;
    std::string mapName_;
    std::string downloaded_;
    QImage preview_;
    // Where the picture of the chosen row is kept while it is shown, and where "OK" puts it:
    // files of this window's own.
    std::filesystem::path previewFile_, chosenFile_;
    std::unique_ptr<platform::DownloadJob> previewFetch_;
    int previewId_ = 0;
};

// The picture as a BMP file, replacing `file` only once it is whole; "" or why it failed.
std::string WriteBmpAtomically(const QImage& picture, const std::string& file);

}  // namespace questral
