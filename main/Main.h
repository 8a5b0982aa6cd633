// The program's one window: the two paths, the list of Paradox tables, the
// buttons that open the folder and run the conversion, and the banner. The
// window holds no conversion logic: it hands its inputs to TConverter and
// shows what that reports.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "application/Dialogs.h"
#include "controls/GradientPanel.h"
#include "convert/Converter.h"
#include "main/CheckListBox.h"

class TfrmMain : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The conversion the window drives: its source and target components.
    TConverter Converter;

    // Controls, in the order of the stored layout.
    TGradientPanel* GradientPanel1;
    QLabel* Label2;
    QLineEdit* edtParadoxFolder;
    QPushButton* btnBrowseFolder;
    QLabel* Label1;
    QLineEdit* edtAccessDB;
    QPushButton* btnBrowseMDB;
    QPushButton* btnOpenDB;
    QCheckBox* cbRecreate;
    TCheckListBox* clbTableNames;
    QPushButton* btnConvert;
    QPushButton* btnClose;
    QLabel* Label3;
    TOpenDialog OpenDialog1;

    // The address the banner opens.
    static std::string WebsiteAddress();
    // The note at the foot of the window while no run is on.
    static const char* const FootNote;
    // The message of a failed table as its box shows it: the message itself
    // when it names the table (as a word, letter case aside), otherwise
    // "TABLE: message".
    static std::string TableFailureText(const std::string& table, const std::string& message);
    // The box after a run with failures: "3 tables failed: A, B, C".
    static std::string FailedTablesText(const std::vector<std::string>& tables);

    // Event handlers, bound in the constructor.
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void btnBrowseFolderClick(QObject* Sender);
    void btnBrowseMDBClick(QObject* Sender);
    void btnCloseClick(QObject* Sender);
    void btnOpenDBClick(QObject* Sender);
    void btnConvertClick(QObject* Sender);
    void GradientPanel1Click(QObject* Sender);

    // The nine working controls made inert for a run, and usable again. They
    // keep no count: one EnableControls undoes any number of DisableControls.
    void DisableControls();
    void EnableControls();

    // Opens the folder in edtParadoxFolder and lists its tables, all checked.
    void ConnectParadox();
    // Converts the checked tables into the file in edtAccessDB. A file that
    // does not exist is offered to be created first, as a new empty database.
    void RunConversion();
    // When edtParadoxFolder no longer names the folder that was opened, the
    // list is emptied and the source closed, so that nothing of another folder
    // is converted.
    void ForgetSourceIfFolderChanged();

  private:
    void CreateControls();
    void SetControlsEnabled(bool enabled);
    void BindClick(QPushButton* button, void (TfrmMain::*handler)(QObject*));
    // Checks the target named in edtAccessDB and creates it when it does not
    // exist and the user agrees.
    void PrepareTarget();
    // The foot label during a run: the table at hand and its rows done. Lets
    // the window repaint at a bounded rate (`now`: at once).
    void ShowProgress(const std::string& table, int64_t done, int64_t total, bool now);
    void SetFootText(const QString& text);

    // Warnings of tables that converted, shown together after a run.
    std::vector<std::pair<std::string, std::string>> FWarnings;
    // The tables of the run that failed, in run order, and the one at hand.
    std::vector<std::string> FFailed;
    std::string FCurrentTable;
    // The folder text of the last successful "Open Paradox DB".
    QString FOpenedFolder;
    // When the window last repainted during a run.
    std::chrono::steady_clock::time_point FLastRepaint;
};

// The main form, from its creation at start-up until the program ends.
extern TfrmMain* frmMain;
