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
#include <string>
#include <utility>
#include <vector>

#include "app/Dialogs.h"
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
    // Converts the checked tables into the file in edtAccessDB.
    void RunConversion();

  private:
    void CreateControls();
    void SetControlsEnabled(bool enabled);
    void BindClick(QPushButton* button, void (TfrmMain::*handler)(QObject*));

    // Warnings of tables that converted, shown together after a run.
    std::vector<std::pair<std::string, std::string>> FWarnings;
};

// The main form, from its creation at start-up until the program ends.
extern TfrmMain* frmMain;
