// A shown main window with scripted dialogs: every box, browse and password
// prompt is written to one log instead of appearing, with the answers the
// test queued. Enabling and disabling of "Convert" go to the same log, so a
// test sees the order of everything the user would see.
#pragma once

#include <gtest/gtest.h>
#include <QApplication>
#include <QEvent>
#include <QTest>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application/Application.h"
#include "application/Dialogs.h"
#include "main/Main.h"

class TScriptedDialogs : public TDialogs {
  public:
    TScriptedDialogs() : FPrevious(SetDialogs(this)) {}
    ~TScriptedDialogs() override { SetDialogs(FPrevious); }

    std::vector<std::string> log;
    std::vector<std::string> captions;  // of the message boxes
    // Appended in brackets to a box's line: what holds while the box is open.
    std::function<std::string()> stateWhileOpen;
    // Runs while a box is open, as the user's other actions would.
    std::function<void()> whileOpen;
    std::deque<std::optional<std::string>> folderAnswers, fileAnswers, passwordAnswers;
    std::deque<bool> yesNoAnswers;  // No when empty
    // What the last browse and open dialogs were given.
    std::string folderCaption, folderRoot, folderStart;
    std::string fileFilter, fileDir, fileName;
    int fileFilterIndex = 0;

    void MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon) override {
        std::string line = (icon == miError ? "error: " : "plain: ") + text;
        if (stateWhileOpen) line += " [" + stateWhileOpen() + "]";
        log.push_back(line);
        captions.push_back(caption);
        if (whileOpen) whileOpen();
    }
    bool AskYesNo(const std::string& caption, const std::string& text) override {
        std::string line = "question: " + text;
        if (stateWhileOpen) line += " [" + stateWhileOpen() + "]";
        log.push_back(line);
        captions.push_back(caption);
        if (yesNoAnswers.empty()) return false;
        const bool answer = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> BrowseForFolder(const std::string& caption, const std::string& root,
                                               const std::string& folder) override {
        log.push_back("browse folder");
        folderCaption = caption, folderRoot = root, folderStart = folder;
        return Next(folderAnswers);
    }
    std::optional<std::string> OpenFile(const std::string& filter, int filterIndex,
                                        const std::string& initialDir,
                                        const std::string& name) override {
        log.push_back("open file");
        fileFilter = filter, fileFilterIndex = filterIndex, fileDir = initialDir, fileName = name;
        return Next(fileAnswers);
    }
    std::optional<std::string> AskPassword(const std::string& table) override {
        log.push_back("password: " + table);
        return Next(passwordAnswers);
    }

  private:
    static std::optional<std::string> Next(std::deque<std::optional<std::string>>& answers) {
        if (answers.empty()) return std::nullopt;  // Cancel
        std::optional<std::string> a = answers.front();
        answers.pop_front();
        return a;
    }
    TDialogs* FPrevious;
};

// Writes "disabled" and "enabled" to the log as a control changes state.
class TEnabledRecorder : public QObject {
  public:
    TEnabledRecorder(QWidget* watched, std::vector<std::string>& log) : FLog(log) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            FLog.push_back(static_cast<QWidget*>(watched)->isEnabled() ? "enabled" : "disabled");
        return false;
    }

  private:
    std::vector<std::string>& FLog;
};

class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    void Type(QWidget* w, const QString& text) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Delete);
        QTest::keyClicks(w, text);
    }

    TScriptedDialogs dialogs;
    TfrmMain form;
};
