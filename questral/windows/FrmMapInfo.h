#pragma once
// The map information window: what a map's header says about it, with its preview picture.

#include <QDialog>
#include <QImage>
#include <memory>
#include <string>

#include "questral/core/MapPictures.h"
#include "questral/core/PutIn.h"
#include "questral/windows/RoadRunner.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace questral {

class FrmMapInfo : public QDialog {
    Q_OBJECT
public:
    explicit FrmMapInfo(PutInContext& context, QWidget* parent = nullptr);

    // Sets the map (a zip goes through the zip chooser) and shows its header. A zip's map is
    // taken out on a thread of its own; the boxes fill when it is out.
    void setMapName(const std::string& map);
    bool readingMap() const { return zipRun_.busy(); }
    const std::string& MapName() const { return mapName_; }

    QLineEdit *TxtMissionName, *TxtDesigner, *TxtMapType, *TxtTerrain, *TxtItemColors, *TxtFogColor,
        *TxtFogLevel, *TxtWater, *TxtSun;
    QLabel* lblfogcolor;
    QLabel* ImgPreview;
    QPushButton* Command1;  // OK
    QPushButton* Command2;  // Preview => / <= No Preview

    bool fetchingPreview() const { return previewFetch_.busy(); }
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void showReading(bool on);
    void showPreview();

    PutInContext& c_;
    std::string mapName_;
    // The map taken out of a zip that the window shows: its file stays while the window does.
    std::shared_ptr<MapTake> taken_;
    QImage preview_;
    MapPictureFetch previewFetch_;  // a picture linked to a web address comes meanwhile
    RoadRunner zipRun_;             // last: a zip's map being taken out ends before the rest goes
};

}  // namespace questral
