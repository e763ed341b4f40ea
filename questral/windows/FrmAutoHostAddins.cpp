// The auto-host window's add-ins: the menu "Add-Ins" with one item per add-in of the settings,
// loading and unloading them, and the members that exist for add-ins alone.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "FrmAutoHost.h"
#include "Named.h"
#include "questral/core/Failures.h"
#include "questral/core/IniDocument.h"
#include "questral/core/MapPictures.h"

namespace questral {

namespace {
constexpr const char* kSection = "AUTO HOST ADDINS";

[[noreturn]] void subscriptError(qlonglong index) {
    throw hosting::AddinError(
        hosting::kErrSubscript,
        hosting::addinErrorText(hosting::kErrSubscript) + " (" + std::to_string(index) + ")");
}
}  // namespace

void FrmAutoHost::buildAddinMenu() {
    mnu_addins = menuBar->addMenu("A&dd-Ins");
    mnu_addins->setObjectName("mnu_addins");
    QAction* manager = mnu_addins->addAction("Add-&In Manager");
    manager->setObjectName("mnu_addin");
    manager->setShortcut(QKeySequence("Ctrl+I"));
    connect(manager, &QAction::triggered, this, [this] { mnu_addin_Click(0); });
    mnu_addin = {manager};
}

void FrmAutoHost::releaseAddins() {
    // An add-in may be the caller (it reloads the add-ins from its own code), so it is deleted
    // once control has left it.
    for (auto& a : Addins)
        if (a) a->deleteLater();
    for (auto& a : Addins) a = nullptr;
}

void FrmAutoHost::LoadAddins() {
    if (const auto loaded = loadAddins(); !loaded)
        throw hosting::AddinError(loaded.error().code, loaded.error().text);
}

platform::Result<void> FrmAutoHost::loadAddins() {
    ++addinsGeneration_;
    for (size_t i = 1; i < mnu_addin.size(); ++i) {
        mnu_addins->removeAction(mnu_addin[i]);
        mnu_addin[i]->deleteLater();
    }
    mnu_addin.resize(1);
    releaseAddins();
    const Settings& s = c_.putIn.services.settings;
    const std::string total = s.text(kSection, "TOT", "0");
    const auto n = parseIniInt(total);
    if (!n)
        return Fail(hosting::kErrTypeMismatch,
                    "The number of add-ins \"" + total + "\" in the settings is no number.");
    for (long long i = 1; i <= *n; ++i) {
        QAction* item = mnu_addins->addAction(qstr(s.addinName(int(i))));
        item->setObjectName("mnu_addin");
        item->setProperty("Index", i);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, i] { mnu_addin_Click(int(i)); });
        mnu_addin.push_back(item);
    }
    if (*n >= 1) {
        Addins.assign(size_t(*n), nullptr);
        addinsDimensioned_ = true;
    }
    return {};
}

void FrmAutoHost::mnu_addin_Click(int index) {
    if (index == 0) {
        if (c_.showAddinManager) c_.showAddinManager(this);
        return;
    }
    if (index < 0 || size_t(index) >= mnu_addin.size()) return;
    QAction* item = mnu_addin[size_t(index)];
    QPointer<QObject>& slot = Addins[size_t(index - 1)];
    if (slot) {
        slot->deleteLater();
        slot = nullptr;
        item->setChecked(false);
        return;
    }
    item->setChecked(false);
    if (!c_.addins) return;
    const Settings& settings = c_.putIn.services.settings;
    const std::string id = settings.addinClsid(index, "UNKNOWN");
    // The empty id stands in the settings; that is the file to mend.
    if (id.empty())
        return ShowError(prompts(), "", hosting::kErrCannotCreate,
                         "The add-in \"" + settings.addinName(index) + "\" has no id: CLSID" +
                             std::to_string(index) + " of [" + kSection + "] in " +
                             settings.file().string() + " is empty.");
    const int generation = addinsGeneration_;
    hosting::AddinFailure why;
    QObject* addin = c_.addins->load(id, this, why);
    if (!addin) return ShowError(prompts(), "", why.number, why.text);
    // An add-in that rebuilt the add-ins from its SetInfo released itself with the rest.
    if (generation != addinsGeneration_) {
        addin->deleteLater();
        return;
    }
    Addins[size_t(index - 1)] = addin;
    item->setChecked(true);
}

QObject* FrmAutoHost::GetAddin(qlonglong Index) {
    if (!addinsDimensioned_ || Index < 1 || Index > qlonglong(Addins.size())) subscriptError(Index);
    return Addins[size_t(Index - 1)].data();
}

QObject* FrmAutoHost::GetForm(qlonglong Index) {
    c_.forms.add(this);
    const auto forms = c_.forms.forms();
    if (Index < 0 || Index >= forms.size()) subscriptError(Index);
    return forms[qsizetype(Index)];
}

qlonglong FrmAutoHost::GetFormIndex(const QString& Name) {
    c_.forms.add(this);
    return c_.forms.indexOf(Name);
}

// An add-in waits for its answer, and the window must not wait with it: a picture linked to a
// web address is not fetched here, and the add-in has its address in `Url`.
QString FrmAutoHost::GetPicturePath(const QString& Map) {
    std::string raw;
    return qstr(MapPictureFile(c_.putIn.services, Map.toStdString(), raw));
}

QString FrmAutoHost::GetPicturePath(const QString& Map, QString& Url) {
    std::string raw;
    const std::string picture = MapPictureFile(c_.putIn.services, Map.toStdString(), raw);
    Url = qstr(raw);
    return qstr(picture);
}

}  // namespace questral
