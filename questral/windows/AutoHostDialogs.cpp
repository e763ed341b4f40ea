/*
 * Builds two small modal dialogs for the auto host. The version chooser shows three radio buttons
 * captioned from hosting::kGameVersions and preselects one from the value passed in. On OK it
 * stores the checked button's index, which KvVersion then returns. The game-type setter lays nine
 * check boxes from hosting::kGameTypeBoxes out in a three-by-three grid. On Run it ORs the ticked
 * boxes' bits into one mask and hands the play list to hosting::addGameTypes, which moves a
 * progress bar as it goes. ChooseVersionModal and ShowGameTypesModal create each dialog on the
 * stack and run it with exec.
 */
#include "AutoHostDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/Prompts.h"
#include "questral/core/Failures.h"
#include "questral/hosting/GameTypeSetter.h"
#include "questral/hosting/GameVersions.h"
#include "questral/style/ModStyle.h"
#include "questral/ui/ProgressBar.h"

namespace questral {

Frmkvversion::Frmkvversion(long long current, style::StyleSession* style, QWidget* parent)
    : QDialog(parent), version_(current) {
    setObjectName("Frmkvversion");
    setWindowTitle("Kolvane - Choose Version");
    auto* layout = new QVBoxLayout(this);
    lbltext = new QLabel("Select what version of qarn you are using:", this);
    lbltext->setObjectName("lbltext");
    layout->addWidget(lbltext);
    auto* frame = new QGroupBox("Qarn version:", this);
    auto* inner = new QVBoxLayout(frame);
    for (int i = 0; i < 3; ++i) {
        optkvversion[i] = new QRadioButton(hosting::kGameVersions[i].option, frame);
        optkvversion[i]->setObjectName("optkvversion");
        // All three buttons share the object name "optkvversion", so this Index property is the
        // only thing that tells them apart.
        optkvversion[i]->setProperty("Index", i);
        inner->addWidget(optkvversion[i]);
    }
    // Only 0 and 1 pick their own button; any other starting value, such as 5 or -1, checks the
    // third one.
    optkvversion[current == 0 ? 0 : current == 1 ? 1 : 2]->setChecked(true);
    layout->addWidget(frame);
    Command1 = new QPushButton("OK", this);
    Command1->setObjectName("Command1");
    Command1->setDefault(true);
    layout->addWidget(Command1);
    connect(Command1, &QPushButton::clicked, this, [this] {
        // The first and third buttons are tested, and anything else counts as 1. The value is
        // stored only here, so closing the window without OK leaves the starting value in place.
        version_ = optkvversion[0]->isChecked() ? 0 : optkvversion[2]->isChecked() ? 2 : 1;
        accept();
    });
    style::ApplyStyle(style, this);
}

FrmGameType::FrmGameType(std::function<std::vector<std::string>()> playList,
                         platform::Prompts& prompts, style::StyleSession* style, QWidget* parent)
    : QDialog(parent), playList_(std::move(playList)), prompts_(prompts) {
    setObjectName("FrmGameType");
    setWindowTitle("Kolvane - Add new gametype");
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(
        "This tool will help you to change the gametype of all the maps in the play list to a "
        "new gametype. For Ex: you can add TDM gametype to all maps. Check the checkboxes of the "
        "gametypes that should be added:",
        this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    auto* frame = new QGroupBox("Gametypes", this);
    frame->setObjectName("Frame1");
    auto* grid = new QGridLayout(frame);
    for (int i = 0; i < 9; ++i) {
        ChGameType[i] = new QCheckBox(hosting::kGameTypeBoxes[i].caption, frame);
        ChGameType[i]->setObjectName("ChGameType");
        ChGameType[i]->setProperty("Index", i);
        // The Tag holds the box's game-type bit as decimal text, next to the Index that tells the
        // nine same-named boxes apart.
        ChGameType[i]->setProperty("Tag", QString::number(hosting::kGameTypeBoxes[i].bit));
        // Row and column come from the index: box 4 goes to row 1, column 1, and box 8 goes to row
        // 2, column 2.
        grid->addWidget(ChGameType[i], i / 3, i % 3);
    }
    layout->addWidget(frame);
    ProgressBar = new ui::ProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setMinimumHeight(18);
    layout->addWidget(ProgressBar);
    auto* buttons = new QHBoxLayout;
    Command1 = new QPushButton("Run", this);
    Command1->setObjectName("Command1");
    Command2 = new QPushButton("Cancel", this);
    Command2->setObjectName("Command2");
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    layout->addLayout(buttons);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
    style::ApplyStyle(style, this);
}

void FrmGameType::Command1_Click() {
    // The play list is asked for at each click rather than when the dialog is built.
    const std::vector<std::string> files = playList_();
    ProgressBar->setProgresscolor(65280);
    // The bar's maximum is the number of maps, so the done count reported below fills it exactly.
    // An empty list leaves it at 0 before the message.
    ProgressBar->setMax(static_cast<int>(files.size()));
    ProgressBar->setValue(0);
    if (files.empty()) {
        prompts_.message("No maps in the list!", platform::Buttons::Ok, platform::Icon::None,
                         kAppTitle);
        return;
    }
    // Each ticked box adds its bit. With nothing ticked the mask stays 0 and is still handed to
    // addGameTypes.
    uint16_t mask = 0;
    for (int i = 0; i < 9; ++i)
        if (ChGameType[i]->isChecked()) mask |= hosting::kGameTypeBoxes[i].bit;
    // The callback's second argument, the total, is ignored, because the bar's maximum already
    // equals files.size().
    const auto report = hosting::addGameTypes(files, mask, [this](size_t done, size_t) {
        ProgressBar->setValue(static_cast<int>(done));
    });
    // An empty problems text means every file was handled, and no message is shown.
    const std::string problems = report.problems();
    if (!problems.empty())
        prompts_.message("These files were left as they were:\n" + problems, platform::Buttons::Ok,
                         platform::Icon::Exclamation, kAppTitle);
}

std::optional<long long> ChooseVersionModal(long long current, style::StyleSession* style,
                                            QWidget* owner) {
    Frmkvversion dialog(current, style, owner);
    // Cancel or closing the window yields nullopt, so the caller keeps its own version.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.KvVersion();
}

void ShowGameTypesModal(std::vector<std::string> playList, platform::Prompts& prompts,
                        style::StyleSession* style, QWidget* owner) {
    // The list is moved into the lambda once, and each call returns a copy of it.
    FrmGameType dialog([list = std::move(playList)] { return list; }, prompts, style, owner);
    dialog.exec();
}

}  // namespace questral
