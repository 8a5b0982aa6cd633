// PageFile's transactions over its rollback journal (see Journal.h): what a
// change keeps before it touches a page, commits, and undoing in place.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "db/Exception.h"
#include "jet/pages/FileIo.h"
#include "jet/pages/Journal.h"
#include "jet/pages/MappedCopy.h"
#include "jet/pages/PageFile.h"

namespace jet {

namespace {
// Rows outside statements are committed in batches of this many rows, or
// sooner once the journal holds this many pages (4 MB): a process that ends
// loses at most one batch of the table being filled.
constexpr uint32_t kRowsPerCommit = 1000;
constexpr uint32_t kJournalPagesPerCommit = 1024;
}  // namespace

void PageFile::SaveOriginal(uint32_t page) {
    Page original(FPageSize);
    if (FMap) {
        if (!MappedCopy(original.data(), FMap + size_t(page) * FPageSize, FPageSize))
            Shortened(page);
    } else {
        ReadRaw(page, original.data());
    }
    FJournal->Save(page, original.data());
}

// The identity the journal records of the file as committed (see Journal).
uint32_t PageFile::Identity() {
    return Journal::IdentityOf(FPageSize, FPageCount, [&](uint32_t page, uint8_t* out) {
        std::memcpy(out, ReadStored(page, "page")->data(), FPageSize);
    });
}

void PageFile::Commit() {
    if (!FJournal || FShortened || !FUndoFailed.empty()) return;
    FRowsSinceCommit = 0;
    if (!FJournal->Dirty() && FPageCount == FJournal->Base()) return;
    // The changed pages reach the file now, in the few moments between the
    // journal's seal and its commit; until then readers see the last commit.
    if (!FPending.empty()) {
        FJournal->Seal();
        for (auto& [page, bytes] : FPending) Store(page, bytes->data());
        FPending.clear();
    }
    FJournal->Commit(FPageCount, Identity());
}

void PageFile::Rollback() {
    if (!FJournal || FShortened || !FUndoFailed.empty() || !FJournal->Dirty()) return;
    // Whatever was read before may be undone now, even by an undo that fails part-way.
    FUndone = ++FWrites;
    try {
        FJournal->Undo([&](uint32_t page, const uint8_t* bytes) {
            if (FMap) {
                if (!MappedCopy(FMap + size_t(page) * FPageSize, bytes, FPageSize)) Shortened(page);
            } else {
                WriteRaw(page, bytes);
            }
        });
        FPending.clear();
        ++FRollbacks;
        // The pages added since the commit go, with the run they came in.
        const uint32_t base = FJournal->Base();
        if (FFilePages > base &&
            FileIo::Current().Ftruncate(FFd, static_cast<off_t>(base) * FPageSize) != 0)
            Fail(std::string("cannot cut off the pages of an undone change (") +
                 std::strerror(errno) + ")");
        FPageCount = base;
        FFilePages = std::min(FFilePages, base);
        FCache.clear();
        FRowsSinceCommit = 0;
        FJournal->Commit(base, Identity());
    } catch (const std::exception& e) {
        // The journal keeps what is to be undone; the next open does it.
        FUndoFailed = std::string("a failed change could not be undone (") + e.what() +
                      "); nothing more is written, and the change is undone when the "
                      "database is next opened";
        throw;
    }
}

void PageFile::BeginStatement() {
    if (FStatementDepth++ == 0) Commit();
}

void PageFile::EndStatement(bool succeeded) {
    if (FStatementDepth == 0 || --FStatementDepth > 0) return;
    if (!succeeded) return Rollback();
    try {
        Commit();
    } catch (...) {
        ++FStatementDepth;  // still open: the scope that failed to commit undoes it
        throw;
    }
}

void PageFile::RowDone(bool failed) {
    if (FStatementDepth > 0 || !FJournal) return;
    if (failed || ++FRowsSinceCommit >= kRowsPerCommit ||
        FJournal->SavedPages() >= kJournalPagesPerCommit)
        Commit();
}

void PageFile::CommitRows() {
    if (FStatementDepth == 0) Commit();
}

}  // namespace jet
