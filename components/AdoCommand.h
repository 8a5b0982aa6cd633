// TADOCommand: runs one statement text on a connection. With ParamCheck on
// (the default) the text is scanned for parameter markers when it is set: a
// ":" followed by a name, outside '...', "..." and `...`, becomes "?". The
// name runs to the next space, CR, LF, ")", "," or ";". "::" is no marker and
// stays as it is; square brackets do not protect a colon. A command whose text
// holds markers and that is executed without parameter values fails with the
// provider's message.
#pragma once

#include <string>

class TADOConnection;

struct ParamCheckResult {
    std::string Text;  // the text with every marker replaced by "?"
    int Markers = 0;   // the number of markers replaced
};
ParamCheckResult ScanParameterMarkers(const std::string& text);

class TADOCommand {
  public:
    TADOConnection* Connection = nullptr;
    bool ParamCheck = true;

    void SetCommandText(const std::string& text);
    // The text as it goes to the provider (markers replaced when ParamCheck is on).
    const std::string& CommandText() const { return FCommandText; }
    // The number of parameters the scan found; none of them ever gets a value.
    int ParameterCount() const { return FParameterCount; }

    // Runs the statement on the connection, opening it when it is closed.
    void Execute();

  private:
    std::string FCommandText;
    int FParameterCount = 0;
};
