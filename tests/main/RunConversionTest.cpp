// "Open Paradox DB" and "Convert" end to end on real files: what the user
// sees, in order, with the state of the window and the target while each box
// is open.
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <iostream>

#include "tests/Require.h"
#include "tests/convert/ConverterAccess.h"
#include "tests/main/WindowFixture.h"

namespace {

// The fixtures are shared and must stay as they are: source tables are read from here, while
// anything a test writes goes to its temporary folder.
const QString kFixtures = QStringLiteral(TABHAUL_SHARED_DIR "/fixtures");

// Gives each test a window, a temporary folder and a fresh empty target database. Boxes and
// changes of the Convert button go into the same log, dialogs.log, so the tests can check the
// order of both kinds of event by comparing one list.
class Conversion : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Both the source tables and the empty database are needed, so they are looked for before
        // the copy below.
        if (!QFileInfo(kFixtures + "/paradox/pd-db").isDir() ||
            !QFile::exists(kFixtures + "/mdb/template-empty-v2003.mdb"))
            SKIP_MISSING() << "fixtures not found under " << kFixtures.toStdString();
        ASSERT_TRUE(temp.isValid());
        target = temp.filePath("target.mdb");
        ASSERT_TRUE(QFile::copy(kFixtures + "/mdb/template-empty-v2003.mdb", target));
        // The copy takes over the permissions of the fixture, which may be read-only, and a
        // conversion has to write to it.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        // Writes "disabled" and "enabled" into the log as the Convert button changes, in between
        // the entries of the boxes.
        recorder = std::make_unique<TEnabledRecorder>(form.btnConvert, dialogs.log);
        // Called while a box is open; its answer is put in brackets after the box's text. An error
        // shown before a run starts therefore ends in "[enabled, target closed]", and a message in
        // the middle of one in "[disabled, target open]".
        dialogs.stateWhileOpen = [this] {
            return std::string(form.btnConvert->isEnabled() ? "enabled" : "disabled") +
                   (Parts(form.Converter).ADOConnection1.Connected() ? ", target open"
                                                                     : ", target closed");
        };
    }

    // Goes through the field and the button as a user would, so a failure ends up as an error box
    // in the log and not as an exception in the test.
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
    // Lets a test prove that a target was not touched by comparing its content before and after. A
    // file that cannot be opened gives an empty array.
    QByteArray TargetBytes() const {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Checks the named tables, and only those.
    void CheckOnly(const std::vector<std::string>& tables) {
        // Every entry is set one way or the other, so earlier ticks do not survive. Names are
        // compared exactly, upper and lower case included, and a name that is not in the list has
        // no effect.
        for (int i = 0; i < form.clbTableNames->Count(); ++i)
            form.clbTableNames->SetChecked(
                i, std::find(tables.begin(), tables.end(), form.clbTableNames->Text(i)) !=
                       tables.end());
    }

    // Removed with everything in it when the test ends, including databases the program created
    // there.
    QTemporaryDir temp;
    QString target;
    // Declared last and so destroyed first, while the button and the log it was given still exist
    // in the base class.
    std::unique_ptr<TEnabledRecorder> recorder;
};

// The tables of an .mdb as mdbtools and mdb-reader list them; empty (and a
// note) when a reader is not installed.
std::vector<QStringList> TablesAsReadersSeeThem(const QString& file) {
    // Holds one list of tables per reader that was found, so it has between no and two elements,
    // and a caller's loop over it may not run at all.
    std::vector<QStringList> seen;
    QProcess p;
    const QString mdbTables = QStandardPaths::findExecutable("mdb-tables");
    if (testenv::Present(!mdbTables.isEmpty(), "mdb-tables (mdbtools)")) {
        // The option -1 prints one table name per line. Skipping empty parts drops the piece after
        // the last line break.
        p.start(mdbTables, {"-1", file});
        EXPECT_TRUE(p.waitForFinished());
        seen.push_back(
            QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts));
    }
    const QString npm = QStringLiteral(TABHAUL_SOURCE_DIR "/tests/npm");
    const QString node = QStandardPaths::findExecutable("node");
    if (testenv::Present(!node.isEmpty() && QFileInfo(npm + "/node_modules/mdb-reader").isDir(),
                         "node with mdb-reader (tests/npm: npm ci)")) {
        p.start(node, {npm + "/read-mdb.mjs", file});
        EXPECT_TRUE(p.waitForFinished());
        QStringList tables;
        // The script prints one JSON object per line. An empty line parses to an empty object,
        // which has neither key and adds nothing.
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            EXPECT_FALSE(o.contains("error")) << line.toStdString();
            if (o.contains("table")) tables << o.value("table").toString();
        }
        seen.push_back(tables);
    }
    if (seen.size() < 2) std::cout << "[ note ] an independent .mdb reader is not installed\n";
    return seen;
}

TEST_F(Conversion, OpenListsTheFolderWithEveryTableCheckedAndAgainAfterUnticking) {
    Open(kFixtures + "/paradox/pd-db");
    // An empty log means the folder opened without any box.
    ASSERT_EQ(dialogs.log, std::vector<std::string>{});
    const std::vector<std::string> names = Names();
    ASSERT_GE(names.size(), 10u);
    EXPECT_NE(std::find(names.begin(), names.end(), "CUSTOMER"), names.end());
    for (int i = 0; i < form.clbTableNames->Count(); ++i)
        EXPECT_TRUE(form.clbTableNames->Checked(i)) << names[i];

    // One tick is taken away first; otherwise a list that was simply left as it was would pass the
    // check below.
    form.clbTableNames->SetChecked(0, false);
    Click(form.btnOpenDB);
    EXPECT_EQ(Names(), names);
    EXPECT_TRUE(form.clbTableNames->Checked(0)) << "opening again checks every entry";
}

TEST_F(Conversion, OpenOfAMissingFolderShowsTheErrorAndEmptiesTheList) {
    // A good folder is opened first so that there is a filled list and an open source for the
    // failure to clear.
    Open(kFixtures + "/paradox/pd-db");
    Open(temp.filePath("missing"));
    ASSERT_EQ(dialogs.log.size(), 1u);
    EXPECT_EQ(dialogs.log[0].rfind("error: ", 0), 0u) << dialogs.log[0];
    EXPECT_EQ(form.clbTableNames->Count(), 0);
    EXPECT_FALSE(Parts(form.Converter).BDEDatabase.Connected());

    // The source is no longer connected, so Convert stops at once.
    dialogs.log.clear();
    form.edtAccessDB->setText(target);
    // The target is valid here, so the only thing that can stop the run is the missing source.
    Click(form.btnConvert);
    EXPECT_EQ(dialogs.log,
              std::vector<std::string>{
                  "error: Not connected with a Paradox database. [enabled, target closed]"});
}

// A folder that opens but cannot be listed (no read permission) leaves the
// list as the failure left it: empty, not the folder before.
TEST_F(Conversion, AListingFailureAfterTheConnectEmptiesTheList) {
    // Root can read a folder whatever its permission bits say, so the failure this test needs
    // would not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "run as root, which reads any folder; skipped";
    const QString locked = temp.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    // With only the execute bit the folder can be entered but its names cannot be read, so the
    // connect succeeds and the listing after it fails.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ExeOwner));
    Open(kFixtures + "/paradox/pd-db");
    ASSERT_GE(Names().size(), 10u);
    Open(locked);
    // Set back before the assertions, which may leave the test early: the temporary folder could
    // not be cleaned up while this one is unreadable.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(dialogs.log.size(), 1u);
    // The longer prefix makes sure that the listing failed and not the connect before it.
    EXPECT_EQ(dialogs.log[0].rfind("error: Cannot list the folder ", 0), 0u) << dialogs.log[0];
    EXPECT_EQ(form.clbTableNames->Count(), 0);
}

TEST_F(Conversion, UnconnectedSourceStopsBeforeAnythingIsDisabledOrOpened) {
    const QByteArray before = TargetBytes();
    form.edtAccessDB->setText(target);
    Click(form.btnConvert);
    // The whole log is this one entry, without a "disabled" before it, so the check for a source
    // comes before the controls are touched.
    EXPECT_EQ(dialogs.log,
              std::vector<std::string>{
                  "error: Not connected with a Paradox database. [enabled, target closed]"});
    EXPECT_EQ(dialogs.captions, std::vector<std::string>{Application->Title()});
    EXPECT_EQ(TargetBytes(), before);
}

TEST_F(Conversion, WrongTargetShowsTheErrorAfterTheControlsAreEnabledAgain) {
    Open(kFixtures + "/paradox/pd-db");
    // The second pass has nothing to convert and still has to fail on the target in the same way.
    for (bool anyChecked : {true, false}) {
        dialogs.log.clear();
        form.clbTableNames->CheckAll(anyChecked ? cbChecked : cbUnchecked);
        form.edtAccessDB->setText(temp.filePath("no-such.mdb"));
        Click(form.btnConvert);
        // Creating it is declined; the target is opened even with no table
        // checked, so the run fails the same way.
        ASSERT_EQ(dialogs.log.size(), 4u) << anyChecked;
        // No answer is queued, which counts as No. The run then goes on with the missing file: the
        // controls go off and on again, and only then is the error shown, so the user is not left
        // with a dead window behind the box.
        EXPECT_EQ(dialogs.log[0].rfind("question: ", 0), 0u) << dialogs.log[0];
        EXPECT_EQ(dialogs.log[1], "disabled");
        EXPECT_EQ(dialogs.log[2], "enabled");
        EXPECT_EQ(dialogs.log[3].rfind("error: ", 0), 0u) << dialogs.log[3];
        EXPECT_NE(dialogs.log[3].find("[enabled, target closed]"), std::string::npos);
        EXPECT_FALSE(QFile::exists(temp.filePath("no-such.mdb"))) << "never created";
    }
}

TEST_F(Conversion, NoTableCheckedOpensAndClosesTheTargetWithoutAMessage) {
    Open(kFixtures + "/paradox/pd-db");
    form.clbTableNames->CheckAll(cbUnchecked);
    form.edtAccessDB->setText(target);
    Click(form.btnConvert);
    // Both entries come from the recorder: the run did start and end, but no box was shown, not
    // even a count of zero.
    EXPECT_EQ(dialogs.log, (std::vector<std::string>{"disabled", "enabled"}));
    EXPECT_FALSE(Parts(form.Converter).ADOConnection1.Connected());
    EXPECT_TRUE(Parts(form.Converter).BDEDatabase.Connected()) << "the source stays open";
}

TEST_F(Conversion, WarningsAreShownOnceAfterTheRunInOnePlainBox) {
    Open(kFixtures + "/paradox/pd-db");
    // One checked table is enough to make the run show a box, during which the warnings can be
    // reported.
    form.clbTableNames->CheckAll(cbUnchecked);
    form.clbTableNames->SetChecked(0, true);
    form.edtAccessDB->setText(target);
    // The run's first box (the count, or a failure) is where the tables' warnings
    // have been reported; they are reported here while it is open.
    dialogs.whileOpen = [&] {
        dialogs.whileOpen = nullptr;
        // Reported straight through the converter's callback, so the texts are known exactly. The
        // final box lists them in the order they were reported.
        form.Converter.OnWarning("AREACODE", "validity checks not read");
        form.Converter.OnWarning("CUSTOMER", "a companion file was unreadable");
    };
    Click(form.btnConvert);
    // At least four entries: "disabled", one box of the run, "enabled" and the warnings. How many
    // boxes the run shows depends on how the table fared, so the last two are counted from the
    // end.
    ASSERT_GE(dialogs.log.size(), 4u);
    EXPECT_EQ(dialogs.log[dialogs.log.size() - 2], "enabled");
    EXPECT_EQ(dialogs.log.back(),
              "plain: Some tables were converted with warnings:\n"
              "AREACODE: validity checks not read\n"
              "CUSTOMER: a companion file was unreadable [enabled, target closed]");

    // A second run without warnings shows none from the first.
    dialogs.log.clear();
    form.clbTableNames->CheckAll(cbUnchecked);
    // With no table checked the run shows nothing of its own, so a warning left over from the
    // first run would stand out.
    Click(form.btnConvert);
    EXPECT_EQ(dialogs.log, (std::vector<std::string>{"disabled", "enabled"}));
}

// Three tables, the second protected by a password the user does not give.
TEST_F(Conversion, ThreeTablesWithTheSecondFailingShowItsMessageThenTheCountOfTwo) {
#ifdef TABHAUL_CONVERSION_STAND_IN
    GTEST_SKIP() << "this build has no table conversion";
#endif
    if (!QFile::exists(kFixtures + "/paradox/pd-encrypt/encrypted.db"))
        SKIP_MISSING() << "pd-encrypt fixtures not found";
    const QString folder = temp.filePath("source");
    // A folder of its own with just these tables fixes both the number and the order of what is
    // converted.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* file : {"pd-db/AREACODE.DB", "pd-db/AREACODE.PX", "pd-db/AREACODE.VAL",
                             "pd-encrypt/encrypted.db", "pd-db/ORDERS.DB", "pd-db/ORDERS.PX"}) {
        const QString from = kFixtures + "/paradox/" + file;
        ASSERT_TRUE(QFile::copy(from, folder + "/" + QFileInfo(from).fileName())) << file;
    }
    Open(folder);
    // The list ignores case when it sorts: by character code the lower-case "encrypted" would come
    // after ORDERS. This puts the failing table in the middle, with a good one on either side.
    ASSERT_EQ(Names(), (std::vector<std::string>{"AREACODE", "encrypted", "ORDERS"}));
    form.edtAccessDB->setText(target);
    Click(form.btnConvert);  // the password prompt is cancelled

    // The six entries are the controls going off, the password prompt, the message about the
    // encrypted table, the count, the list of failures and the controls coming back. That the
    // count says two shows that ORDERS was still converted after the failure.
    ASSERT_EQ(dialogs.log.size(), 6u) << testing::PrintToString(dialogs.log);
    EXPECT_EQ(dialogs.log[0], "disabled");
    EXPECT_EQ(dialogs.log[1], "password: encrypted");
    EXPECT_EQ(dialogs.log[2].rfind("plain: ", 0), 0u);
    EXPECT_NE(dialogs.log[2].find("encrypted"), std::string::npos) << "names the failing table";
    EXPECT_NE(dialogs.log[2].find("[disabled, target open]"), std::string::npos);
    EXPECT_EQ(dialogs.log[3],
              "plain: 2 tables converted to Microsoft Access [disabled, target open]");
    // The target is already closed when the failures are listed, but the controls come back only
    // after that box.
    EXPECT_EQ(dialogs.log[4], "plain: 1 table failed: encrypted [disabled, target closed]");
    EXPECT_EQ(dialogs.log[5], "enabled");
    // The target must be closed at this point also because another program opens the file next.
    EXPECT_FALSE(Parts(form.Converter).ADOConnection1.Connected());

    // An independent reader sees the two converted tables and not the third.
    const QString mdbTables = QStandardPaths::findExecutable("mdb-tables");
    if (mdbTables.isEmpty()) SKIP_MISSING() << "mdb-tables (mdbtools) not installed";
    QProcess p;
    p.start(mdbTables, {"-1", target});
    ASSERT_TRUE(p.waitForFinished());
    const QStringList tables =
        QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(tables.contains("AREACODE"));
    EXPECT_TRUE(tables.contains("ORDERS"));
    EXPECT_FALSE(tables.contains("encrypted"));
}

TEST_F(Conversion, AnEmptyTargetFieldIsRefusedWithAMessageThatSaysWhatToDo) {
    Open(kFixtures + "/paradox/pd-db");
    form.edtAccessDB->clear();
    Click(form.btnConvert);
    // A single entry means the empty field is refused before the controls are disabled and without
    // offering to create a file.
    ASSERT_EQ(dialogs.log.size(), 1u) << testing::PrintToString(dialogs.log);
    EXPECT_EQ(dialogs.log[0].rfind("error: No Access database is named", 0), 0u) << dialogs.log[0];
    // The first letter is left off so that both "Connection" and "connection" would be found.
    EXPECT_EQ(dialogs.log[0].find("onnection"), std::string::npos) << "no connection-string talk";
}

TEST_F(Conversion, AMissingTargetIsCreatedOnYesAndTheRunGoesOnIntoIt) {
    Open(kFixtures + "/paradox/pd-db");
    CheckOnly({"AREACODE", "ORDERS"});
    // The two endings stand for different kinds of Access file, and creating either one has to
    // work.
    for (const char* name : {"fresh.mdb", "fresh.accdb"}) {
        SCOPED_TRACE(name);
        const QString fresh = temp.filePath(name);
        form.edtAccessDB->setText(fresh);
        dialogs.log.clear();
        // One Yes for this pass. The answers are set anew each time, so nothing is left over from
        // the pass before.
        dialogs.yesNoAnswers = {true};
        Click(form.btnConvert);
        ASSERT_EQ(dialogs.log.size(), 4u) << testing::PrintToString(dialogs.log);
        // The question comes while the controls are still enabled, and the run starts only after
        // it has been answered.
        EXPECT_EQ(dialogs.log[0], "question: The Access database " + fresh.toStdString() +
                                      " does not exist.\n\nCreate a new, empty Access database "
                                      "there? [enabled, target closed]");
        EXPECT_EQ(dialogs.log[1], "disabled");
        EXPECT_EQ(dialogs.log[2],
                  "plain: 2 tables converted to Microsoft Access [disabled, target open]");
        EXPECT_EQ(dialogs.log[3], "enabled");
        EXPECT_EQ(dialogs.captions.front(), "Tabhaul");
        // Compares the whole list, so a table too many in the new database would fail as well as a
        // missing one. Without an installed reader there is nothing to compare.
        for (const QStringList& tables : TablesAsReadersSeeThem(fresh))
            EXPECT_EQ(tables, QStringList({"AREACODE", "ORDERS"}));

        // Now that it exists, the next run asks nothing.
        dialogs.log.clear();
        // The tables are in the target by now, and the same run is simply started again. A
        // question would be logged before "disabled" and so be the first entry.
        Click(form.btnConvert);
        EXPECT_EQ(dialogs.log.front(), "disabled");
    }
}

// A name that is neither .mdb nor .accdb names no kind of Access database:
// nothing is made and the message says what to name it.
TEST_F(Conversion, AMissingTargetOfAnotherNameIsNotMade) {
    Open(kFixtures + "/paradox/pd-db");
    const QString fresh = temp.filePath("fresh.db");
    form.edtAccessDB->setText(fresh);
    Click(form.btnConvert);
    // No question is asked here: the name is judged first, so the user is not offered a database
    // that would then be refused.
    ASSERT_EQ(dialogs.log.size(), 1u) << testing::PrintToString(dialogs.log);
    EXPECT_EQ(dialogs.log[0].rfind("error: The Access database " + fresh.toStdString() +
                                       " does not exist. A new database must be named .mdb",
                                   0),
              0u)
        << dialogs.log[0];
    EXPECT_FALSE(QFile::exists(fresh));
}

TEST_F(Conversion, ARunShowsEachTableAndItsRowsInTheFootLabelAndTakesNoInput) {
    Open(kFixtures + "/paradox/pd-db");
    CheckOnly({"AREACODE", "ORDERS"});
    form.edtAccessDB->setText(target);
    // What the foot label showed each time it was painted while the run was on.
    struct PaintWatch : QObject {
        // Held by reference, so the form has to outlive the watch, which is a local of this test.
        TfrmMain& form;
        std::vector<std::string> shown;
        bool closeTried = false;
        // Qt drops an event filter by itself when the filter object is destroyed, so nothing has
        // to be removed at the end.
        explicit PaintWatch(TfrmMain& f) : form(f) { form.Label3->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* e) override {
            // The disabled Convert button marks a run in progress; paints before and after it are
            // ignored. Returning false passes the event on, so the label still draws itself.
            if (e->type() != QEvent::Paint || form.btnConvert->isEnabled()) return false;
            shown.push_back(form.Label3->text().toStdString());
            // Tried once only. The flag is set before close() is called, because anything that
            // makes the label paint again would lead back into this function.
            if (!closeTried && shown.back().find(": ") != std::string::npos) {
                // The user tries to close the window and to type while it works.
                closeTried = true;
                form.close();
                QTest::keyClick(&form, Qt::Key_Escape);
            }
            return false;
        }
    } watch(form);
    // Replaces the state set in SetUp: the brackets after a box's text now hold what the foot
    // label says while that box is open.
    dialogs.stateWhileOpen = [this] { return form.Label3->text().toStdString(); };
    Click(form.btnConvert);

    EXPECT_NE(std::find(watch.shown.begin(), watch.shown.end(), "AREACODE: starting"),
              watch.shown.end())
        << testing::PrintToString(watch.shown);
    EXPECT_NE(std::find(watch.shown.begin(), watch.shown.end(), "ORDERS: starting"),
              watch.shown.end());
    // Only "disabled", the count and "enabled", so neither the attempt to close nor the Escape key
    // brought up a box. In the pattern below, \1 repeats the first number: "[ORDERS: 1,234 of
    // 1,234 rows]" matches, but "1,200 of 1,234" does not.
    ASSERT_EQ(dialogs.log.size(), 3u) << testing::PrintToString(dialogs.log);
    // The last table's rows, all done, while the count is shown.
    EXPECT_TRUE(QString::fromStdString(dialogs.log[1])
                    .contains(QRegularExpression(R"(\[ORDERS: ([\d,]+) of \1 rows\]$)")))
        << dialogs.log[1];
    // Without this the next check would prove nothing, as the window might have stayed open merely
    // because nobody tried to close it.
    EXPECT_TRUE(watch.closeTried);
    EXPECT_TRUE(form.isVisible()) << "closing is refused while a run is on";
    EXPECT_EQ(form.Label3->text().toStdString(), TfrmMain::FootNote) << "back after the run";
    // Position and colour are checked again because the progress texts were shown in this same
    // label.
    EXPECT_EQ(form.Label3->pos(), QPoint(16, 525));
    EXPECT_EQ(form.Label3->palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

TEST_F(Conversion, FailedTablesAreListedInOneBoxAfterTheCountEvenWhenNoneConverted) {
    Open(kFixtures + "/paradox/pd-db");
    CheckOnly({"AREACODE", "ORDERS"});
    form.edtAccessDB->setText(target);
    // The first run only puts AREACODE and ORDERS into the target, so that they are there already
    // when the second one starts.
    Click(form.btnConvert);
    ASSERT_EQ(dialogs.log.back(), "enabled") << testing::PrintToString(dialogs.log);

    // Again with CUSTOMER and without recreating: CUSTOMER converts, the two
    // already in the target fail.
    CheckOnly({"AREACODE", "CUSTOMER", "ORDERS"});
    // Tables that exist are no longer replaced, which turns them into failures without needing any
    // damaged files.
    form.cbRecreate->setChecked(false);
    dialogs.log.clear();
    std::string footWhileListed;
    dialogs.whileOpen = [&] {
        // The newest log entry is the box now open, so this picks out the one that lists the
        // failures and keeps the foot label's text at that moment.
        if (dialogs.log.back().find(" failed: ") != std::string::npos)
            footWhileListed = form.Label3->text().toStdString();
    };
    Click(form.btnConvert);
    // The entries are "disabled", one message each for AREACODE and ORDERS, the count, the list of
    // failures and "enabled".
    ASSERT_EQ(dialogs.log.size(), 6u) << testing::PrintToString(dialogs.log);
    EXPECT_EQ(dialogs.log[1].rfind("plain: ", 0), 0u);
    EXPECT_NE(dialogs.log[1].find("AREACODE"), std::string::npos);
    // The count says "tables" even for one, whereas the list of failures has a singular of its
    // own, as the last run below shows.
    EXPECT_EQ(dialogs.log[3],
              "plain: 1 tables converted to Microsoft Access [disabled, target open]");
    EXPECT_EQ(dialogs.log[4], "plain: 2 tables failed: AREACODE, ORDERS [disabled, target closed]");
    EXPECT_EQ(footWhileListed, TfrmMain::FootNote) << "the progress is gone with the tables";

    // None converted: the list of failures is still shown.
    CheckOnly({"AREACODE"});
    dialogs.log.clear();
    Click(form.btnConvert);
    // Four entries and no count among them: with nothing converted that box is left out, but the
    // list of failures is not.
    EXPECT_EQ(dialogs.log,
              (std::vector<std::string>{
                  "disabled", "plain: Table 'AREACODE' already exists. [disabled, target open]",
                  "plain: 1 table failed: AREACODE [disabled, target closed]", "enabled"}));
}

TEST(TableFailureText, NamesTheTableFirstUnlessTheMessageNamesItAsAWord) {
    // The name is put in front unless the message has it as a whole word, in either case:
    // "customer.db" names CUSTOMER because the dot ends the word. Digits and underscores belong to
    // the word, so ORDERS2 and Kunden_alt are other names. With an empty table name the message is
    // shown as it is.
    const struct {
        const char* table;
        const char* message;
        const char* shown;
    } cases[] = {
        {"CUSTOMER", "Table 'CUSTOMER' already exists.", "Table 'CUSTOMER' already exists."},
        {"CUSTOMER", "cannot read customer.db: damaged", "cannot read customer.db: damaged"},
        {"CUSTOMER", "Disk full", "CUSTOMER: Disk full"},
        {"A", "A value is too long", "A value is too long"},  // a word of its own
        {"A", "Bad header", "A: Bad header"},
        {"ORDERS", "ORDERS2 is locked", "ORDERS: ORDERS2 is locked"},  // another table
        {"Kunden", "Tabelle Kunden_alt fehlt", "Kunden: Tabelle Kunden_alt fehlt"},
        {"", "Disk full", "Disk full"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmMain::TableFailureText(c.table, c.message), c.shown) << c.message;
    // The number of names picks the wording: three give "tables", one gives "table".
    EXPECT_EQ(TfrmMain::FailedTablesText({"A", "B", "C"}), "3 tables failed: A, B, C");
    EXPECT_EQ(TfrmMain::FailedTablesText({"A"}), "1 table failed: A");
}

TEST_F(Conversion, AFolderFieldEditedAfterOpenEmptiesTheListAndClosesTheSource) {
    const QString folder = kFixtures + "/paradox/pd-db";
    Open(folder);
    form.edtAccessDB->setText(target);
    CheckOnly({"AREACODE"});

    // The same folder spelt with a trailing separator still names it.
    Type(form.edtParadoxFolder, folder + "/");
    Click(form.btnConvert);
    EXPECT_EQ(dialogs.log.front(), "disabled") << testing::PrintToString(dialogs.log);

    // This folder exists but is not the one that was opened, so the old list must not be converted
    // under its name.
    Type(form.edtParadoxFolder, temp.path());
    dialogs.log.clear();
    Click(form.btnConvert);
    EXPECT_EQ(dialogs.log,
              std::vector<std::string>{
                  "error: Not connected with a Paradox database. [enabled, target closed]"});
    // Refusing the run is not enough: the old list and the old connection have to go too, so that
    // the window no longer shows tables of a folder that its field does not name.
    EXPECT_EQ(form.clbTableNames->Count(), 0);
    EXPECT_FALSE(Parts(form.Converter).BDEDatabase.Connected());

    // Typing the opened folder back does not bring the old list back: only Open does.
    Type(form.edtParadoxFolder, folder);
    // The log is cleared so that the single entry counted below is the refusal of this click.
    dialogs.log.clear();
    Click(form.btnConvert);
    EXPECT_EQ(dialogs.log.size(), 1u);
    // Opening again connects and fills the list anew, which shows that the stale state did not
    // block the source for good.
    Click(form.btnOpenDB);
    EXPECT_GT(form.clbTableNames->Count(), 0);
}

}  // namespace
