#pragma once
// Prompts shown as Qt dialogs, modal to the given parent window.

#include <QPointer>
#include <QString>

#include "platform/Prompts.h"

class QWidget;

namespace platform {

class QtPrompts final : public Prompts {
public:
    // `appTitle` is the caption of boxes that give no title of their own.
    explicit QtPrompts(QString appTitle, QWidget* parent = nullptr);
    void setParent(QWidget* parent) { parent_ = parent; }

protected:
    Answer doMessage(const std::string& text, Buttons buttons, Icon icon,
                     const std::string& title) override;
    std::optional<std::string> doInput(const std::string& prompt, const std::string& title,
                                       const std::string& initial) override;
    std::optional<std::string> doPassword(const std::string& prompt,
                                          const std::string& title) override;
    std::optional<std::string> doOpenFile(const std::string& title, const std::string& folder,
                                          const std::vector<FileFilter>& filters) override;
    std::optional<std::string> doSaveFile(const std::string& title, const std::string& suggested,
                                          const std::vector<FileFilter>& filters) override;
    std::optional<std::string> doChooseFolder(const std::string& title,
                                              const std::string& start) override;

private:
    QString titleOr(const std::string& title) const;

    QString appTitle_;
    QPointer<QWidget> parent_;
};

// Qt's filter string for a list of filters: "Maps (*.bms *.zip);;All files (*)".
QString qtFilterString(const std::vector<FileFilter>& filters);

}  // namespace platform
