#pragma once
// The add-in manager "FrmAddinMngr": edits the list of add-ins in the settings (a name and the
// program id or class id of each) and registers add-in libraries. Nothing is stored until Save,
// which then rebuilds the auto host's add-in menu.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "questral/hosting/Addins.h"

class QGroupBox;
class QListWidget;
class QPushButton;

namespace questral {

struct Services;

struct AddinManagerContext {
    Services& services;
    // The registration helper program and the folder registered add-ins are described in.
    std::filesystem::path helper;
    std::filesystem::path manifestFolder;
    int registrationTimeoutMs = 10000;
    // Rebuilds the auto host's add-ins, loading (and showing) the window when it is not.
    std::function<void()> reloadAutoHost;
};

class FrmAddinMngr : public QDialog {
    Q_OBJECT
public:
    explicit FrmAddinMngr(AddinManagerContext& context, QWidget* parent = nullptr);
    ~FrmAddinMngr() override;

    Q_INVOKABLE void LoadAddins();
    void Command1_Click();  // Add
    void Command2_Click();  // Remove
    void Command6_Click();  // Properties
    void Command3_Click();  // Save
    void Command4_Click();  // Register OCX
    // Registers a chosen file; "OK" or "Can't register" once the helper is done.
    void registerFile(const std::string& file);
    bool registering() const;

    QGroupBox* Frame1;
    QListWidget* LstAddins;
    QPushButton *Command1, *Command2, *Command6, *Command3, *Command4, *Command5;
    std::vector<std::string> AddinIds;  // AddinIds[r] is the id of row r

signals:
    void registrationDone(bool ok);

private:
    AddinManagerContext& c_;
    std::unique_ptr<hosting::AddinRegistrar> registrar_;
};

}  // namespace questral
