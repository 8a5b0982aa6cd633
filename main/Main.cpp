#include "main/Main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QUrl>
#include <cctype>
#include <chrono>
#include <thread>

#include "application/Application.h"
#include "db/Exception.h"
#include "main/Fonts.h"
#include "util/VCLUtils.h"

#ifndef TABHAUL_WEBSITE_URL
#define TABHAUL_WEBSITE_URL ""
#endif

TfrmMain* frmMain = nullptr;

const char* const TfrmMain::FootNote =
    "*Paradox tables are read directly: no database engine needed.";

namespace {

constexpr int kClientWidth = 589;
constexpr int kClientHeight = 557;
constexpr int kBannerHeight = 29;
constexpr int kListColumns = 3;
constexpr int kListItemHeight = 13;
// The pause after disabling lets the window repaint before a long run.
constexpr std::chrono::milliseconds kDisablePause{10};
// During a run the window repaints at most this often: enough to look alive
// without slowing the copy of a table.
constexpr std::chrono::milliseconds kRepaintInterval{50};
// The foot label during a run stops short of the "Convert" button.
constexpr int kFootTextWidth = 392;

constexpr const char* kBannerCaption =
    "  Tabhaul \xE2\x80\x94 Paradox tables into Access databases";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// 2400000 as "2,400,000".
std::string Grouped(int64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    const size_t sign = n < 0 ? 1 : 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > sign && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

bool IsWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// While a run is on, the window repaints but takes no input: mouse, keyboard
// and wheel events aimed at it are dropped (not deferred, so nothing acts
// after the run), and a request to close it is refused. Message boxes the run
// opens are other windows and take their input as usual.
class TRunInputBlock : public QObject {
  public:
    explicit TRunInputBlock(QWidget* window) : FWindow(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TRunInputBlock() override { QCoreApplication::instance()->removeEventFilter(this); }
    TRunInputBlock(const TRunInputBlock&) = delete;
    TRunInputBlock& operator=(const TRunInputBlock&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != FWindow) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
                return true;
            case QEvent::Close:
                event->ignore();
                return true;
            default:
                return false;
        }
    }

  private:
    QWidget* FWindow;
};

// Where the guide installed with the program lives: beside the executable's
// folder, in share/doc/tabhaul (the build tree has the same layout).
QString InstalledGuidePath() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/doc/tabhaul/guide.html"));
}

}  // namespace

std::string TfrmMain::WebsiteAddress() {
    const std::string configured = TABHAUL_WEBSITE_URL;
    if (!configured.empty()) return configured;
    return QUrl::fromLocalFile(InstalledGuidePath()).toString().toStdString();
}

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Tabhaul"));
    // Fixed size, system menu, minimise and close; no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(FormFont());
    CreateControls();
    FormCreate(this);
}

TfrmMain::~TfrmMain() { FormDestroy(this); }

void TfrmMain::CreateControls() {
    GradientPanel1 = new TGradientPanel(this);
    GradientPanel1->setGeometry(0, 0, kClientWidth, kBannerHeight);
    GradientPanel1->SetCaption(kBannerCaption);
    GradientPanel1->SetBeginColor(clGray);
    GradientPanel1->SetEndColor(clBlack);
    GradientPanel1->SetGradientStyle(gsVertical);
    GradientPanel1->SetAlignment(taLeftJustify);
    GradientPanel1->SetBevelOuter(bvNone);
    GradientPanel1->SetBevelInner(bvNone);
    GradientPanel1->setFont(BannerFont());
    GradientPanel1->SetFontColor(clSilver);
    GradientPanel1->setCursor(Qt::PointingHandCursor);
    GradientPanel1->setToolTip(QStringLiteral("Visit website"));
    GradientPanel1->SetParentDrag(false);
    GradientPanel1->setFocusPolicy(Qt::NoFocus);
    GradientPanel1->OnClick = [this](QObject* sender) {
        Application->HandleEvent([&] { GradientPanel1Click(sender); });
    };

    const auto label = [this](const char* text, int left, int top) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->move(left, top);
        l->adjustSize();  // labels size themselves to their text
        return l;
    };
    const auto button = [this](const char* text, int left, int top, int width, int height) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setGeometry(left, top, width, height);
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };

    Label2 = label("Paradox folder", 16, 48);
    edtParadoxFolder = new QLineEdit(this);
    edtParadoxFolder->setGeometry(16, 67, 475, 21);
    btnBrowseFolder = button("Browse", 497, 66, 73, 23);
    Label1 = label("Access database (*.mdb; *.accdb)", 16, 96);
    edtAccessDB = new QLineEdit(this);
    edtAccessDB->setGeometry(16, 112, 475, 21);
    btnBrowseMDB = button("Browse", 496, 112, 73, 23);
    btnOpenDB = button("Open Paradox DB", 16, 152, 113, 25);
    cbRecreate = new QCheckBox(QStringLiteral("Recreate existing tables"), this);
    cbRecreate->setGeometry(168, 156, 153, 17);
    cbRecreate->setChecked(true);
    clbTableNames = new TCheckListBox(this);
    clbTableNames->setGeometry(16, 192, 553, 305);
    clbTableNames->SetColumns(kListColumns);
    clbTableNames->SetItemHeight(kListItemHeight);
    btnConvert = button("Convert", 416, 520, 75, 25);
    btnClose = button("Close", 497, 520, 75, 25);
    Label3 = label(FootNote, 16, 525);
    QPalette blue = Label3->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label3->setPalette(blue);

    // Every working control takes the focus from the keyboard, in this order.
    QWidget* const tabOrder[] = {clbTableNames, edtAccessDB,  edtParadoxFolder,
                                 btnClose,      btnConvert,   btnOpenDB,
                                 cbRecreate,    btnBrowseMDB, btnBrowseFolder};
    for (QWidget* w : tabOrder) w->setFocusPolicy(Qt::StrongFocus);
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    clbTableNames->setFocus();

    BindClick(btnBrowseFolder, &TfrmMain::btnBrowseFolderClick);
    BindClick(btnBrowseMDB, &TfrmMain::btnBrowseMDBClick);
    BindClick(btnOpenDB, &TfrmMain::btnOpenDBClick);
    BindClick(btnConvert, &TfrmMain::btnConvertClick);
    BindClick(btnClose, &TfrmMain::btnCloseClick);

    // Only the file-name filter and its first entry are set; the file need
    // not exist. "*" rather than "*.*", which would hide names without a dot.
    OpenDialog1.Filter = "MsAccess Files (*.mdb *.accdb);;All Files (*)";
    OpenDialog1.FilterIndex = 1;
}

void TfrmMain::BindClick(QPushButton* button, void (TfrmMain::*handler)(QObject*)) {
    connect(button, &QPushButton::clicked, this, [this, button, handler] {
        Application->HandleEvent([&] { (this->*handler)(button); });
    });
}

void TfrmMain::FormCreate(QObject* /*Sender*/) {
    Converter.OnTableStart = [this](const std::string& table) {
        FCurrentTable = table;
        ShowProgress(table, 0, -1, true);
    };
    Converter.OnProgress = [this](const std::string& table, int64_t done, int64_t total) {
        ShowProgress(table, done, total, false);
    };
    Converter.OnTableFailed = [this](const std::string& message) {
        FFailed.push_back(FCurrentTable);
        ShowMessage(TableFailureText(FCurrentTable, message));
    };
    Converter.OnMessage = [](const std::string& message) { ShowMessage(message); };
    Converter.OnWarning = [this](const std::string& table, const std::string& warning) {
        FWarnings.emplace_back(table, warning);
    };
    Converter.OnPassword = [](const std::string& table) { return Dialogs().AskPassword(table); };
}

void TfrmMain::FormDestroy(QObject* /*Sender*/) {
    // Nothing may call back into a window that is going away.
    Converter.OnTableStart = nullptr;
    Converter.OnProgress = nullptr;
    Converter.OnTableFailed = nullptr;
    Converter.OnMessage = nullptr;
    Converter.OnWarning = nullptr;
    Converter.OnPassword = nullptr;
}

void TfrmMain::btnBrowseFolderClick(QObject* /*Sender*/) {
    std::string folder = edtParadoxFolder->text().toStdString();
    if (!QFileInfo(Q(folder)).isDir()) folder.clear();
    if (SelectDirectory("Paradox Folder", "", folder)) edtParadoxFolder->setText(Q(folder));
}

void TfrmMain::btnBrowseMDBClick(QObject* /*Sender*/) {
    // The text splits at its last path separator into folder and file name.
    const std::string text = edtAccessDB->text().toStdString();
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) {
        OpenDialog1.FileName = text;
        OpenDialog1.InitialDir.clear();
    } else {
        OpenDialog1.FileName = text.substr(slash + 1);
        // A file at the root keeps the root as its folder.
        OpenDialog1.InitialDir = slash == 0 ? "/" : text.substr(0, slash);
    }
    if (OpenDialog1.Execute()) edtAccessDB->setText(Q(OpenDialog1.FileName));
}

void TfrmMain::btnCloseClick(QObject* /*Sender*/) { Application->Terminate(); }

void TfrmMain::btnOpenDBClick(QObject* /*Sender*/) { ConnectParadox(); }

void TfrmMain::btnConvertClick(QObject* /*Sender*/) { RunConversion(); }

void TfrmMain::GradientPanel1Click(QObject* /*Sender*/) { OpenURL(WebsiteAddress()); }

void TfrmMain::SetControlsEnabled(bool enabled) {
    QWidget* const controls[] = {btnClose,         btnConvert,   btnOpenDB,
                                 edtParadoxFolder, edtAccessDB,  clbTableNames,
                                 cbRecreate,       btnBrowseMDB, btnBrowseFolder};
    for (QWidget* c : controls) c->setEnabled(enabled);
    Application->ProcessMessages();
}

void TfrmMain::DisableControls() {
    SetControlsEnabled(false);
    std::this_thread::sleep_for(kDisablePause);
}

void TfrmMain::EnableControls() { SetControlsEnabled(true); }

std::string TfrmMain::TableFailureText(const std::string& table, const std::string& message) {
    if (table.empty()) return message;
    const auto lower = [](std::string t) {
        for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    const std::string text = lower(message), name = lower(table);
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || !IsWordCharacter(text[at - 1])) &&
            (end == text.size() || !IsWordCharacter(text[end])))
            return message;
    }
    return table + ": " + message;
}

std::string TfrmMain::FailedTablesText(const std::vector<std::string>& tables) {
    std::string text = std::to_string(tables.size()) +
                       (tables.size() == 1 ? " table failed: " : " tables failed: ");
    for (size_t i = 0; i < tables.size(); ++i) text.append(i ? ", " : "").append(tables[i]);
    return text;
}

void TfrmMain::SetFootText(const QString& text) {
    Label3->setText(text);
    Label3->adjustSize();
}

void TfrmMain::ShowProgress(const std::string& table, int64_t done, int64_t total, bool now) {
    std::string text = table + ": ";
    if (total < 0)
        text += "starting";
    else
        text += Grouped(done) + " of " + Grouped(total) + (total == 1 ? " row" : " rows");
    SetFootText(Label3->fontMetrics().elidedText(Q(text), Qt::ElideMiddle, kFootTextWidth));
    const auto time = std::chrono::steady_clock::now();
    if (!now && time - FLastRepaint < kRepaintInterval) return;
    FLastRepaint = time;
    // Paint and other window events get through; input to this window is
    // dropped by the run's TRunInputBlock.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TfrmMain::ConnectParadox() {
    Converter.ParadoxFolder = edtParadoxFolder->text().toStdString();
    FOpenedFolder.clear();
    TStringList names;
    try {
        Converter.ConnectParadox(names);
    } catch (...) {
        // The list shows what the failed opening left, which is nothing:
        // names of a folder no longer open, or of the folder before, must
        // not stay selectable.
        clbTableNames->Clear();
        throw;
    }
    FOpenedFolder = edtParadoxFolder->text();
    clbTableNames->Clear();
    for (const std::string& name : names) clbTableNames->Add(name);
    clbTableNames->CheckAll(cbChecked, false, false);
}

void TfrmMain::ForgetSourceIfFolderChanged() {
    if (!Converter.SourceConnected()) return;
    const QString shown = edtParadoxFolder->text();
    if (shown == FOpenedFolder) return;
    // The same folder spelt another way ("dir/" for "dir", a link) still names it.
    const QString shownPath = QFileInfo(shown).canonicalFilePath();
    if (!shownPath.isEmpty() && shownPath == QFileInfo(FOpenedFolder).canonicalFilePath()) return;
    clbTableNames->Clear();
    Converter.DisconnectParadox();
    FOpenedFolder.clear();
}

void TfrmMain::PrepareTarget() {
    const std::string target = edtAccessDB->text().toStdString();
    if (target.empty())
        throw Exception(
            "No Access database is named: type the path of the .mdb or .accdb file to convert "
            "into, or press Browse beside \"Access database (*.mdb; *.accdb)\".");
    const QFileInfo file(Q(target));
    if (file.exists() || file.isSymLink()) return;
    // A new database is made in the format its name says: .mdb (Access
    // 2000-2003) or .accdb (Access 2007 and later); any other name would
    // leave Access unable to tell which it is.
    if (file.suffix().compare("mdb", Qt::CaseInsensitive) != 0 &&
        file.suffix().compare("accdb", Qt::CaseInsensitive) != 0)
        throw Exception("The Access database " + target +
                        " does not exist. A new database must be named .mdb (Access 2000-2003) "
                        "or .accdb (Access 2007 and later).");
    if (!AskYesNo("The Access database " + target +
                  " does not exist.\n\nCreate a new, empty Access database there?"))
        return;  // the run goes on and reports the missing file
    Converter.AccessDB = target;
    Converter.CreateAccessDB();
}

void TfrmMain::RunConversion() {
    ForgetSourceIfFolderChanged();
    Converter.CheckConnected();
    PrepareTarget();
    DisableControls();
    FWarnings.clear();
    FFailed.clear();
    FCurrentTable.clear();
    try {
        TRunInputBlock block(this);
        Converter.AccessDB = edtAccessDB->text().toStdString();
        Converter.Recreate = cbRecreate->isChecked();
        std::vector<std::string> names;
        for (int i = 0; i < clbTableNames->Count(); ++i)
            if (clbTableNames->Checked(i)) names.push_back(clbTableNames->Text(i));
        Converter.RunConversion(names);
        SetFootText(FootNote);
        if (!FFailed.empty()) ShowMessage(FailedTablesText(FFailed));
    } catch (...) {
        SetFootText(FootNote);
        EnableControls();
        throw;
    }
    SetFootText(FootNote);
    EnableControls();
    if (!FWarnings.empty()) {
        std::string text = "Some tables were converted with warnings:";
        for (const auto& [table, warning] : FWarnings) text += "\n" + table + ": " + warning;
        FWarnings.clear();
        ShowMessage(text);
    }
}
