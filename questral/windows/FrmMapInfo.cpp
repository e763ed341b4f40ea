/*
 * Shows what a map file's header says about it in a fixed-size dialog, with a preview picture that
 * appears when the window is widened. setMapName is the entry point: a plain map goes straight to
 * load, while a zip is first taken out on zipRun_ and load runs from that walk's completion. load
 * reads and checks the header, fills the read-only boxes and starts showPreview, whose picture
 * arrives later through previewFetch_. A click on the preview opens either the picture manager or
 * an enlarged view, and done cancels any fetch still under way before the dialog closes.
 */
#include "FrmMapInfo.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "questral/core/FileNames.h"
#include "questral/core/Files.h"
#include "questral/exchange/MapInfo.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/PictureBounds.h"
#include "questral/windows/ExchangeWidgets.h"
#include "questral/windows/FrmPicture.h"

namespace questral {
using exchangeui::named;
using exchangeui::q;
namespace {

// Worked widths: 5685 / 15 is 379 pixels when the preview is hidden, and 9825 / 15 is 655 pixels
// when it is shown.
constexpr int kNarrow = 5685 / 15, kWide = 9825 / 15;

}  // namespace

FrmMapInfo::FrmMapInfo(PutInContext& context, QWidget* parent)
    : QDialog(parent), c_(context), previewFetch_(context.services) {
    setObjectName("frmmapinfo");
    setWindowTitle("Kolvane - Map Info");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(kNarrow, 4695 / 15);
    // Lays out one labelled field inside a group box. The label sits 2 pixels below the field's
    // top edge, and the field at x 120 is read-only, so every box only displays header text.
    auto box = [this](QWidget* parent, const char* label, QLineEdit** field, const char* name,
                      const char* tip, int y) {
        auto* l = new QLabel(label, parent);
        l->setGeometry(8, y + 2, 110, 18);
        *field = new QLineEdit(parent);
        (*field)->setObjectName(name);
        (*field)->setToolTip(tip);
        (*field)->setReadOnly(true);
        (*field)->setBackgroundRole(QPalette::Button);
        (*field)->setGeometry(120, y, 230, 22);
    };
    auto* design = new QGroupBox("Design info:", this);
    design->setObjectName("Frame1");
    design->setGeometry(8, 8, 362, 80);
    box(design, "Mission Name:", &TxtMissionName, "TxtMissionName", "The mission name.", 20);
    box(design, "Mission Designer:", &TxtDesigner, "TxtDesigner", "The name of the designer.", 48);
    auto* info = new QGroupBox("Map info:", this);
    info->setObjectName("Frame2");
    info->setGeometry(8, 92, 362, 180);
    box(info, "Type:", &TxtMapType, "TxtMapType", "The mission type.", 20);
    box(info, "Terrain:", &TxtTerrain, "TxtTerrain", "The terrain name.", 42);
    box(info, "Item Colors:", &TxtItemColors, "TxtItemColors", "The itemcolors.", 64);
    box(info, "Fog Color:", &TxtFogColor, "TxtFogColor", "The fog color.", 86);
    // Shrinks the fog color box from 230 to 206 pixels so the color swatch fits at x 332.
    TxtFogColor->setGeometry(120, 86, 206, 22);
    lblfogcolor = new QLabel(info);
    lblfogcolor->setObjectName("lblfogcolor");
    lblfogcolor->setGeometry(332, 88, 17, 17);
    lblfogcolor->setAutoFillBackground(true);
    box(info, "Fog Level:", &TxtFogLevel, "TxtFogLevel", "The fog level.", 108);
    box(info, "Water level:", &TxtWater, "TxtWater", "The water level.", 130);
    box(info, "Sun:", &TxtSun, "TxtSun", "The sun type.", 152);
    auto* frame = new QGroupBox("Preview:", this);
    frame->setObjectName("Frame3");
    // The preview frame starts at x 383 (379 + 4), past the narrow width, so it is visible only
    // once the window is widened to kWide.
    frame->setGeometry(kNarrow + 4, 8, 3495 / 15 + 16, 3495 / 15 + 28);
    ImgPreview = new QLabel(frame);
    ImgPreview->setObjectName("ImgPreview");
    ImgPreview->setToolTip("A preview of the map if possible double click to enlarge.");
    ImgPreview->setGeometry(8, 20, 3495 / 15, 3495 / 15);
    ImgPreview->setScaledContents(true);
    ImgPreview->setCursor(Qt::PointingHandCursor);
    ImgPreview->installEventFilter(this);
    Command1 = new QPushButton("OK", this);
    Command1->setObjectName("Command1");
    Command1->setDefault(true);
    Command1->setGeometry(274, 280, 96, 28);
    Command2 = new QPushButton("Preview =>", this);
    Command2->setObjectName("Command2");
    Command2->setGeometry(8, 280, 110, 28);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
    // The button's own text records whether the preview is open, so this toggle flips both the
    // width and that text together.
    connect(Command2, &QPushButton::clicked, this, [this] {
        const bool open = Command2->text() == "Preview =>";
        setFixedWidth(open ? kWide : kNarrow);
        Command2->setText(open ? "<= No Preview" : "Preview =>");
    });
    style::ApplyStyle(context.services.style, this, 200);
}

void FrmMapInfo::setMapName(const std::string& map) {
    // While a zip is still being taken out, a second map is ignored rather than queued.
    if (zipRun_.busy()) return;  // one map at a time
    mapName_ = map;
    // Releases the map taken out of an earlier zip before the new map is looked at.
    taken_.reset();
    // Anything that is not a zip is read in place, without a walk.
    if (GetMapFileKind(&c_.services.net, mapName_) != MapFileKind::Zip) return load();
    auto take = std::make_shared<MapTake>();
    take->file = mapName_;
    showReading(true);
    // The walk's work fills take->file with either the path of the map taken out or an error, and
    // this callback reads it back once the walk ends.
    zipRun_.walk(GetFileFromZip(c_, take), [this, take] {
        showReading(false);
        // On failure mapName_ is left as the zip's own name and taken_ stays empty.
        if (!take->file) return platform::show(c_.services.prompts, take->file.error());
        mapName_ = *take->file;
        // The take is kept only after success, so the file it holds is the one now named by
        // mapName_.
        taken_ = take;
        load();
    });
}

void FrmMapInfo::showReading(bool on) {
    // The placeholder text is visible only while TxtMissionName is empty, which it is at that
    // moment because taken_ was just reset and nothing has loaded yet.
    TxtMissionName->setPlaceholderText(on ? "Reading the map..." : "");
    if (on)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void FrmMapInfo::load() {
    Services& s = c_.services;
    try {
        // An empty name leaves the boxes and title untouched.
        if (mapName_.empty()) return;
        setWindowTitle(q("Map info " + GetFileName(nullptr, mapName_, true)));
        if (!FileExists(mapName_)) {
            s.prompts.message("Can't find map on your computer!", platform::Buttons::Ok,
                              platform::Icon::Information, kAppTitle);
            return;
        }
        // A header that cannot be read is reported as a file-access error that names the path.
        const auto header = exchange::ReadMapHeader(mapName_);
        if (!header)
            return ShowError(s.prompts, "", platform::kErrFileAccess, "Cannot read " + mapName_);
        if (!exchange::IsBmsMagic(*header)) {
            s.prompts.message("This map is not a BMS file", platform::Buttons::Ok,
                              platform::Icon::Information, kAppTitle);
            return;
        }
        const exchange::MapInfo m = exchange::readMapInfo(*header);
        // Each box shows the start of its text: a long list of types keeps its first one.
        const auto show = [](QLineEdit* box, const std::string& text) {
            box->setText(q(text));
            box->setCursorPosition(0);
        };
        show(TxtMissionName, m.missionName);
        show(TxtDesigner, m.designer);
        show(TxtTerrain, m.terrain);
        show(TxtMapType, m.mapTypes);
        show(TxtFogLevel, m.fogLevel);
        show(TxtWater, m.water);
        show(TxtFogColor, m.fogColor);
        QPalette p = lblfogcolor->palette();
        // The swatch takes its color from the header's three fog components, beside the text form
        // shown in TxtFogColor.
        p.setColor(QPalette::Window, QColor(m.fogRed, m.fogGreen, m.fogBlue));
        lblfogcolor->setPalette(p);
        show(TxtSun, m.sun);
        show(TxtItemColors, m.itemColors);
        // The preview is asked for only after every box has been filled from a valid header.
        showPreview();
    } catch (const std::exception& e) {
        ShowError(s.prompts, "", e);
    }
}

void FrmMapInfo::showPreview() {
    // Clearing first means a click made while the fetch runs never opens the previous map's
    // picture.
    preview_ = QImage();
    ImgPreview->clear();
    // An empty picture path or an unreadable file leaves the label blank; the callback's second
    // string is not used.
    previewFetch_.GetMapPath(mapName_, [this](const std::string& picture, const std::string&) {
        preview_ = picture.empty() ? QImage() : ui::ReadBoundedPictureFile(q(picture));
        if (preview_.isNull())
            ImgPreview->clear();
        else
            ImgPreview->setPixmap(QPixmap::fromImage(preview_));
    });
}

void FrmMapInfo::done(int result) {
    // Cancelling before QDialog::done keeps a late picture callback from touching the dialog after
    // it has closed.
    previewFetch_.Cancel();  // nothing calls into a closed window
    QDialog::done(result);
}

bool FrmMapInfo::eventFilter(QObject* watched, QEvent* event) {
    // Only a mouse release on the preview label is handled here; every other event goes to
    // QDialog.
    if (watched != ImgPreview || event->type() != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    // The picture is on its way, or the map is still being taken out of its zip.
    if (previewFetch_.busy() || zipRun_.busy()) return true;
    // With no picture yet, the picture manager is opened for this map, and the fetch is repeated
    // afterwards so a picture chosen there shows up.
    if (preview_.isNull() && !mapName_.empty()) {
        FrmPicture manager(c_.services, this);
        manager.setMapName(mapName_);
        manager.exec();
        showPreview();
    } else if (!preview_.isNull()) {
        FrmLargePrev large(preview_, c_.services.style, this);
        large.exec();
    }
    // The click is consumed even when there is neither a picture nor a map name.
    return true;
}

}  // namespace questral
