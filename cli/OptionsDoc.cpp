/*
 * Renders the option list as Markdown, HTML or roff and puts it into a document. Each renderer
 * walks the same TOptionDoc list and escapes what its format treats as special. OptionsBlockFor
 * picks the renderer for a document, and WithOptionsBlock then swaps the result in between the
 * markers. ManualPage fills a template with the roff form and the version.
 */
#include "cli/OptionsDoc.h"

#include "db/Exception.h"

namespace {

// Works in one pass over the source, so the "&" of an entity it has just written is not escaped
// again: "<a&b>" becomes "&lt;a&amp;b&gt;".
std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A hyphen in roff is a hyphenation point; options need the minus sign.
std::string Roff(const std::string& text) {
    // "--list" becomes "\-\-list". A dot or apostrophe is guarded only at the start of the text or
    // after a newline, where roff would take the line as a request; the dot in "FILE.json" stays
    // as it is.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-')
            out += "\\-";
        else if (c == '\\')
            out += "\\e";
        else if ((c == '.' || c == '\'') && (i == 0 || text[i - 1] == '\n'))
            out += std::string("\\&") + c;  // not a request at a line's start
        else
            out += c;
    }
    return out;
}

// The search resumes after the inserted text, so a replacement that contains `what`, such as "\|"
// for "|", does not loop for ever. `what` must not be empty.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

std::string OptionsMarkdown(const std::vector<TOptionDoc>& options) {
    std::string out = "| option | what it does |\n|---|---|\n";
    for (const TOptionDoc& o : options) {
        out += "| ";
        for (size_t i = 0; i < o.Names.size(); ++i) {
            // The argument goes inside the code span of the last name only: "`-q`, `--quiet`" for
            // a flag, "`--codepage N`" for an option with a value.
            out.append(i ? ", `" : "`").append(o.Names[i]);
            if (i + 1 == o.Names.size() && !o.Argument.empty()) out += " " + o.Argument;
            out += "`";
        }
        std::string description = o.Description;
        // A bare "|" would end the table cell early.
        ReplaceAll(description, "|", "\\|");
        out += " | " + description + " |\n";
    }
    return out;
}

std::string OptionsHtml(const std::vector<TOptionDoc>& options) {
    std::string out = "<table>\n  <tr><th>Option</th><th>What it does</th></tr>\n";
    for (const TOptionDoc& o : options) {
        out += "  <tr><td>";
        for (size_t i = 0; i < o.Names.size(); ++i) {
            out.append(i ? ", <code>" : "<code>").append(Html(o.Names[i]));
            if (i + 1 == o.Names.size() && !o.Argument.empty())
                out.append(" <var>").append(Html(o.Argument)).append("</var>");
            out += "</code>";
        }
        out.append("</td><td>").append(Html(o.Description)).append("</td></tr>\n");
    }
    return out + "</table>\n";
}

std::string OptionsRoff(const std::vector<TOptionDoc>& options) {
    std::string out;
    for (const TOptionDoc& o : options) {
        // .TP takes the next line as the tag and what follows as the indented text, so all names
        // must stay on one line.
        out += ".TP\n";
        for (size_t i = 0; i < o.Names.size(); ++i) {
            out.append(i ? ", \\fB" : "\\fB").append(Roff(o.Names[i])).append("\\fR");
            if (i + 1 == o.Names.size() && !o.Argument.empty())
                out.append(" \\fI").append(Roff(o.Argument)).append("\\fR");
        }
        // Sentences in a manual page end with a full stop.
        const bool stop = o.Description.empty() || o.Description.back() == '.';
        out.append("\n").append(Roff(o.Description)).append(stop ? "\n" : ".\n");
    }
    return out;
}

std::string OptionsBlockFor(const std::string& fileName, const std::vector<TOptionDoc>& options) {
    // The test is case-sensitive: "guide.html" gets HTML, "GUIDE.HTML" gets Markdown.
    const bool html =
        fileName.size() >= 5 && fileName.compare(fileName.size() - 5, 5, ".html") == 0;
    return html ? OptionsHtml(options) : OptionsMarkdown(options);
}

std::string WithOptionsBlock(const std::string& document, const std::string& block) {
    const size_t begin = document.find(kOptionsBegin);
    const size_t end = document.find(kOptionsEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        throw Exception(std::string("the document has no \"") + kOptionsBegin + "\" ... \"" +
                        kOptionsEnd + "\" lines for the options");
    // Both markers are kept, so the next update finds them again. The block should end with a
    // newline, as both renderers make it, to leave the end marker on its own line.
    const size_t from = document.find('\n', begin);
    return document.substr(0, from + 1) + block + document.substr(end);
}

std::string ManualPage(const std::string& manTemplate, const std::vector<TOptionDoc>& options,
                       const std::string& version) {
    std::string page = manTemplate;
    // The newline is part of the token, so the whole line gives way to the list, which brings its
    // own line ends. A template without @PROJECT_VERSION@ is accepted as it is.
    if (page.find("@OPTIONS@\n") == std::string::npos)
        throw Exception("the manual page template has no @OPTIONS@ line");
    ReplaceAll(page, "@OPTIONS@\n", OptionsRoff(options));
    ReplaceAll(page, "@PROJECT_VERSION@", version);
    return page;
}
