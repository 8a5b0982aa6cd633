// One statement as one transaction of a PageFile (see PageFile::
// BeginStatement): committed by Done(), undone when the scope is left
// without it (an exception part-way), so that a failed statement leaves
// the file as it was before it.
#pragma once

#include "jet/pages/PageFile.h"

namespace jet {

class StatementScope {
  public:
    explicit StatementScope(PageFile& file) : FFile(file) { FFile.BeginStatement(); }
    ~StatementScope() {
        if (FDone) return;
        try {
            FFile.EndStatement(false);
        } catch (...) {
            // The exception leaving the scope is the one to report; the file
            // refuses further writes and the next open undoes the change.
        }
    }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

    void Done() {
        FFile.EndStatement(true);
        FDone = true;
    }

  private:
    PageFile& FFile;
    bool FDone = false;
};

}  // namespace jet
