// "Open Paradox DB" and "Convert" end to end on real files: what the user
// sees, in order, with the state of the window and the target while each box
// is open.
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/main/WindowFixture.h"

namespace {

const QString kFixtures = QStringLiteral(TABHAUL_SHARED_DIR "/fixtures");

class Conversion : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (!QFileInfo(kFixtures + "/paradox/pd-db").isDir() ||
            !QFile::exists(kFixtures + "/mdb/template-empty-v2003.mdb"))
            GTEST_SKIP() << "fixtures not found under " << kFixtures.toStdString();
        ASSERT_TRUE(temp.isValid());
        target = temp.filePath("target.mdb");
        ASSERT_TRUE(QFile::copy(kFixtures + "/mdb/template-empty-v2003.mdb", target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        recorder = std::make_unique<TEnabledRecorder>(form.btnConvert, dialogs.log);
        dialogs.stateWhileOpen = [this] {
            return std::string(form.btnConvert->isEnabled() ? "enabled" : "disabled") +
                   (form.Converter.ADOConnection1.Connected() ? ", target open"
                                                              : ", target closed");
        };
    }

    void Open(const QString& folder) {
        Type(form.edtParadoxFolder, folder);
        Click(form.btnOpenDB);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < form.clbTableNames->Count(); ++i)
            names.push_back(form.clbTableNames->Text(i));
        return names;
    }
    QByteArray TargetBytes() const {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir temp;
    QString target;
    std::unique_ptr<TEnabledRecorder> recorder;
};

TEST_F(Conversion, OpenListsTheFolderWithEveryTableCheckedAndAgainAfterUnticking) {
    Open(kFixtures + "/paradox/pd-db");
    ASSERT_EQ(dialogs.log, std::vector<std::string>{});
    const std::vector<std::string> names = Names();
    ASSERT_GE(names.size(), 10u);
    EXPECT_NE(std::find(names.begin(), names.end(), "CUSTOMER"), names.end());
    for (int i = 0; i < form.clbTableNames->Count(); ++i)
        EXPECT_TRUE(form.clbTableNames->Checked(i)) << names[i];

    form.clbTableNames->SetChecked(0, false);
    Click(form.btnOpenDB);
    EXPECT_EQ(Names(), names);
    EXPECT_TRUE(form.clbTableNames->Checked(0)) << "opening again checks every entry";
}

TEST_F(Conversion, OpenOfAMissingFolderShowsTheErrorAndEmptiesTheList) {
    Open(kFixtures + "/paradox/pd-db");
    Open(temp.filePath("missing"));
    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].rfind("error: ", 0), 0u) << dialogs.log[0];
    EXPECT_EQ(form.clbTableNames->Count(), 0);
    EXPECT_FALSE(form.Converter.BDEDatabase.Connected());

    // The source is no longer connected, so Convert stops at once.
    dialogs.log.clear();
    form.edtAccessDB->setText(target);
    Click(form.btnConvert);
    EXPECT_EQ(dialogs.log,
              std::vector<std::string>{
                  "error: Not connected with a Paradox database. [enabled, target closed]"});
}

// A folder that opens but cannot be listed (no read permission) leaves the
// list as the failure left it: empty, not the folder before.
TEST_F(Conversion, AListingFailureAfterTheConnectEmptiesTheList) {
    if (::geteuid() == 0) GTEST_SKIP() << "run as root, which reads any folder; skipped";
    const QString locked = temp.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ExeOwner));
    Open(kFixtures + "/paradox/pd-db");
    ASSERT_GE(Names().size(), 10u);
    Open(locked);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].rfind("error: Cannot list the folder ", 0), 0u) << dialogs.log[0];
    EXPECT_EQ(form.clbTableNames->Count(), 0);
}

TEST_F(Conversion, UnconnectedSourceStopsBeforeAnythingIsDisabledOrOpened) {
    const QByteArray before = TargetBytes();
    form.edtAccessDB->setText(target);
    Click(form.btnConvert);
    EXPECT_EQ(dialogs.log,
              std::vector<std::string>{
                  "error: Not connected with a Paradox database. [enabled, target closed]"});
    EXPECT_EQ(dialogs.captions, std::vector<std::string>{Application->Title()});
    EXPECT_EQ(TargetBytes(), before);
}

TEST_F(Conversion, WrongTargetShowsTheErrorAfterTheControlsAreEnabledAgain) {
    Open(kFixtures + "/paradox/pd-db");
    for (bool anyChecked : {true, false}) {
        dialogs.log.clear();
        form.clbTableNames->CheckAll(anyChecked ? cbChecked : cbUnchecked);
        form.edtAccessDB->setText(temp.filePath("no-such.mdb"));
        Click(form.btnConvert);
        // The target is opened even with no table checked, so it fails the same way.
        ASSERT_EQ(dialogs.log.size(), 3u) << anyChecked;
        EXPECT_EQ(dialogs.log[0], "disabled");
        EXPECT_EQ(dialogs.log[1], "enabled");
        EXPECT_EQ(dialogs.log[2].rfind("error: ", 0), 0u) << dialogs.log[2];
        EXPECT_NE(dialogs.log[2].find("[enabled, target closed]"), std::string::npos);
        EXPECT_FALSE(QFile::exists(temp.filePath("no-such.mdb"))) << "never created";
    }
}

TEST_F(Conversion, NoTableCheckedOpensAndClosesTheTargetWithoutAMessage) {
    Open(kFixtures + "/paradox/pd-db");
    form.clbTableNames->CheckAll(cbUnchecked);
    form.edtAccessDB->setText(target);
    Click(form.btnConvert);
    EXPECT_EQ(dialogs.log, (std::vector<std::string>{"disabled", "enabled"}));
    EXPECT_FALSE(form.Converter.ADOConnection1.Connected());
    EXPECT_TRUE(form.Converter.BDEDatabase.Connected()) << "the source stays open";
}

TEST_F(Conversion, WarningsAreShownOnceAfterTheRunInOnePlainBox) {
    Open(kFixtures + "/paradox/pd-db");
    form.clbTableNames->CheckAll(cbUnchecked);
    form.clbTableNames->SetChecked(0, true);
    form.edtAccessDB->setText(target);
    // The run's first box (the count, or a failure) is where the tables' warnings
    // have been reported; they are reported here while it is open.
    dialogs.whileOpen = [&] {
        dialogs.whileOpen = nullptr;
        form.Converter.OnWarning("AREACODE", "validity checks not read");
        form.Converter.OnWarning("CUSTOMER", "a companion file was unreadable");
    };
    Click(form.btnConvert);
    ASSERT_GE(dialogs.log.size(), 4u);
    EXPECT_EQ(dialogs.log[dialogs.log.size() - 2], "enabled");
    EXPECT_EQ(dialogs.log.back(),
              "plain: Some tables were converted with warnings:\n"
              "AREACODE: validity checks not read\n"
              "CUSTOMER: a companion file was unreadable [enabled, target closed]");

    // A second run without warnings shows none from the first.
    dialogs.log.clear();
    form.clbTableNames->CheckAll(cbUnchecked);
    Click(form.btnConvert);
    EXPECT_EQ(dialogs.log, (std::vector<std::string>{"disabled", "enabled"}));
}

// Three tables, the second protected by a password the user does not give.
TEST_F(Conversion, ThreeTablesWithTheSecondFailingShowItsMessageThenTheCountOfTwo) {
#ifdef TABHAUL_CONVERSION_STAND_IN
    GTEST_SKIP() << "this build has no table conversion";
#endif
    if (!QFile::exists(kFixtures + "/paradox/pd-encrypt/encrypted.db"))
        GTEST_SKIP() << "pd-encrypt fixtures not found";
    const QString folder = temp.filePath("source");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* file : {"pd-db/AREACODE.DB", "pd-db/AREACODE.PX", "pd-db/AREACODE.VAL",
                             "pd-encrypt/encrypted.db", "pd-db/ORDERS.DB", "pd-db/ORDERS.PX"}) {
        const QString from = kFixtures + "/paradox/" + file;
        ASSERT_TRUE(QFile::copy(from, folder + "/" + QFileInfo(from).fileName())) << file;
    }
    Open(folder);
    ASSERT_EQ(Names(), (std::vector<std::string>{"AREACODE", "encrypted", "ORDERS"}));
    form.edtAccessDB->setText(target);
    Click(form.btnConvert);  // the password prompt is cancelled

    ASSERT_EQ(dialogs.log.size(), 5u) << testing::PrintToString(dialogs.log);
    EXPECT_EQ(dialogs.log[0], "disabled");
    EXPECT_EQ(dialogs.log[1], "password: encrypted");
    EXPECT_EQ(dialogs.log[2].rfind("plain: ", 0), 0u);
    EXPECT_NE(dialogs.log[2].find("encrypted"), std::string::npos) << "names the failing table";
    EXPECT_NE(dialogs.log[2].find("[disabled, target open]"), std::string::npos);
    EXPECT_EQ(dialogs.log[3],
              "plain: 2 tables converted to Microsoft Access [disabled, target open]");
    EXPECT_EQ(dialogs.log[4], "enabled");
    EXPECT_FALSE(form.Converter.ADOConnection1.Connected());

    // An independent reader sees the two converted tables and not the third.
    const QString mdbTables = QStandardPaths::findExecutable("mdb-tables");
    if (mdbTables.isEmpty()) GTEST_SKIP() << "mdb-tables (mdbtools) not installed";
    QProcess p;
    p.start(mdbTables, {"-1", target});
    ASSERT_TRUE(p.waitForFinished());
    const QStringList tables =
        QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(tables.contains("AREACODE"));
    EXPECT_TRUE(tables.contains("ORDERS"));
    EXPECT_FALSE(tables.contains("encrypted"));
}

}  // namespace
